-- The reference of a level's script under the standard safe set: the lua5.2 interpreter runs the script in an
-- environment built here from the set's rule, by what it keeps: the base library without dofile, loadfile,
-- require and module, load and loadstring taking text only (every "b" out of the mode), string without dump,
-- table, math, bit32, coroutine, and os.time, os.clock and os.date. The first line printed is every name of the
-- interpreter's own standard libraries ("print", "string.format", ...), then what the script prints.
-- Arguments: the script's path, its chunk name, ROOT and the path of a compiled chunk (BINARY_CHUNK).
local path, chunk_name, root, binary_path = ...

local names = {}
for key, value in pairs(_G) do
    if type(key) == "string" then
        names[#names + 1] = key
        if type(value) == "table" and key ~= "_G" then
            for field in pairs(value) do
                if type(field) == "string" then
                    names[#names + 1] = key .. "." .. field
                end
            end
        end
    end
end
table.sort(names)
print(table.concat(names, " "))

local function read(file)
    local f = assert(io.open(file, "rb"))
    local text = f:read("*a")
    f:close()
    return text
end
local text = read(path)
local binary = read(binary_path)

local env = {}
for _, name in ipairs({ "assert", "collectgarbage", "error", "getmetatable", "ipairs", "next", "pairs", "pcall",
    "print", "rawequal", "rawget", "rawlen", "rawset", "select", "setmetatable", "tonumber", "tostring", "type",
    "unpack", "xpcall", "_VERSION" }) do
    env[name] = _G[name]
end
-- The libraries themselves: the string metatable's __index is the string table, which loses dump for all.
string.dump = nil
env.string, env.table, env.math, env.bit32, env.coroutine = string, table, math, bit32, coroutine
env.os = { time = os.time, clock = os.clock, date = os.date }
local raw_load = load
env.load = function(chunk, name, mode, ...)
    local text_mode = (string.gsub(mode or "bt", "b", ""))
    if select("#", ...) > 0 then
        return raw_load(chunk, name, text_mode, (...))
    end
    return raw_load(chunk, name, text_mode)
end
env.loadstring = env.load
env._G = env
env.ROOT, env.BINARY_CHUNK, env.STANDARD_NAMES = root, binary, table.concat(names, " ")

assert(raw_load(text, chunk_name, "t", env))()
