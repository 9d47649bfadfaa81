-- Runs a script as the script environment runs a module file (a protected call from native code, so the
-- chunk itself has no name) and prints every line event of it the way a line trace shows it: the
-- function's name ("?" when it has none), the source and the line.
--   lua5.2 trace_reference.lua <file> <chunk name>
local path, name = ...
local f = assert(io.open(path, "rb"))
local text = f:read("*a")
f:close()
local chunk = assert(load(text, name, "t"))
debug.sethook(function(_, line)
    local info = debug.getinfo(2, "Sn")
    if info.source == name then
        io.write(string.format("%s()  %s : %u\n", info.name or "?", info.source, line))
    end
end, "l")
assert(pcall(chunk))
debug.sethook()
