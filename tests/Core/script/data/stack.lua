-- The reference for the script environment's error report: runs a text as one chunk under the chunk name
-- and, where it fails, prints the error line and every level from the one that raised the error down to the
-- chunk itself, with their locals, in the report's format.
--   lua5.2 stack.lua <file> <chunk name>
local path, name = ...
local f = assert(io.open(path, "rb"))
local text = f:read("*a")
f:close()
local chunk = assert(load(text, name, "t"))
local dash = "  --------------------------------------------------------------------------------\n"

local function value_text(v)
    local t = type(v)
    if t == "nil" then return "nil" end
    if t == "boolean" then return tostring(v) end
    if t == "number" then return string.format("%f", v) end
    if t == "string" then return '"' .. v .. '"' end
    if t == "table" then return "{}" end
    if t == "function" then return "(func)" end
    return "pointer"
end

local function handler(message)
    io.write("error executing expression (runtime error)\n  at ", tostring(message), "\n")
    io.write(dash)
    local level = 2
    while true do
        local info = debug.getinfo(level, "Sln")
        if not info then break end
        io.write(string.format("  [%-4s,%-6s] %s : %i  in %s()\n", info.what, info.namewhat, info.source,
                               info.currentline, info.name or "?"))
        local n = 1
        while true do
            local local_name, value = debug.getlocal(level, n)
            if not local_name then break end
            if local_name:sub(1, 1) ~= "(" then
                io.write("    ", local_name, " = ", value_text(value), "\n")
            end
            n = n + 1
        end
        io.write(dash)
        if info.what == "main" then break end
        level = level + 1
    end
    return message
end

xpcall(chunk, handler)
