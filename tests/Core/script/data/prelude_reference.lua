-- Runs a script after the prelude, in the order the script environment runs its chunks, with stand-ins
-- for the natives the prelude calls.
--   lua5.2 prelude_reference.lua <prelude folder> <file> <chunk name>
local folder, path, name = ...
function Log(format, ...) io.write(string.format(format, ...)) end
function Error(channel, format, ...) io.write(channel .. ": " .. string.format(format, ...)) end
function ScriptEnv__load_module() end
function ScriptEnv__ensure_module_loaded() end
local function run(file, chunk)
    local f = assert(io.open(file, "rb"))
    local text = f:read("*a")
    f:close()
    assert(load(text, chunk, "t"))()
end
run(folder .. "/env.lua", "ScriptEnv shadow creating")
run(folder .. "/language.lua", "language helpers creating")
InvalidIndex = -1
InvalidHash  = 0
run(folder .. "/basetypes.lua", "basetype helpers creating")
run(folder .. "/vector3f.lua", "Vector3f")
run(folder .. "/color4f.lua", "Color4f")
run(path, name)
