-- The reference for where a bounded call stops: runs the text as one chunk under the chunk name with a count hook
-- that raises an error at the level it interrupts, from then on at every instruction (so that a loop that catches
-- the error ends too), and prints the place of the last raise, the one that ends the chunk, as Lua names it
-- ("source:line").
--   lua5.2 bound.lua <file> <chunk name>
local path, name = ...
local f = assert(io.open(path, "rb"))
local text = f:read("*a")
f:close()
local chunk = assert(load(text, name, "t"))
local place
local function stop()
    local info = debug.getinfo(2, "Sl")
    if info.source ~= name then
        return
    end
    place = info.short_src .. ":" .. info.currentline
    debug.sethook(stop, "", 1)
    error("stop", 0)
end
debug.sethook(stop, "", 10000)
local ok = pcall(chunk)
debug.sethook()
assert(not ok and place)
io.write(place)
