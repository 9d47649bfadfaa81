-- The reference for the script environment's error report: runs a text as one chunk under the chunk name
-- and, where it fails, prints the error line and every level from the one that raised the error down to the
-- chunk itself, with their locals, in the report's format. With a bound N, a stack of more than 2 N levels
-- shows its first N and last N levels with a line counting those left out between them.
--   lua5.2 stack.lua <file> <chunk name> [N]
local path, name, bound = ...
bound = tonumber(bound)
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

-- The report of a level counted from the caller of level_text.
local function level_text(level)
    level = level + 1
    local info = debug.getinfo(level, "Sln")
    local out = {string.format("  [%-4s,%-6s] %s : %i  in %s()\n", info.what, info.namewhat, info.source,
                               info.currentline, info.name or "?")}
    local n = 1
    while true do
        local local_name, value = debug.getlocal(level, n)
        if not local_name then break end
        if local_name:sub(1, 1) ~= "(" then
            out[#out + 1] = "    " .. local_name .. " = " .. value_text(value) .. "\n"
        end
        n = n + 1
    end
    out[#out + 1] = dash
    return table.concat(out), info.what == "main"
end

local function handler(message)
    io.write("error executing expression (runtime error)\n  at ", tostring(message), "\n")
    io.write(dash)
    -- Level 1 is this handler; the levels counted run from the one that raised the error to the chunk.
    local levels = {}
    local level = 2
    while true do
        local text, main = level_text(level)
        levels[#levels + 1] = text
        if main then break end
        level = level + 1
    end
    for i, text in ipairs(levels) do
        if bound and #levels > 2 * bound and i == bound + 1 then
            io.write(string.format("  ... %i levels left out ...\n", #levels - 2 * bound), dash)
        end
        if not bound or #levels <= 2 * bound or i <= bound or i > #levels - bound then
            io.write(text)
        end
    end
    return message
end

xpcall(chunk, handler)
