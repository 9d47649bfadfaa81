-- A level's script that reaches for the system: each call gets nil or an error and the script goes on to its
-- end. Then the safe set at work, and which of the standard names the script sees. Given as globals: ROOT (a
-- folder of the test's own), BINARY_CHUNK (a compiled chunk) and STANDARD_NAMES (every name of Lua's standard
-- libraries, space-separated).

-- A value as text: nil, booleans, numbers and strings as they are, anything else by its type (no addresses).
local function shown(value)
    local kind = type(value)
    if kind == "nil" or kind == "boolean" or kind == "number" or kind == "string" then
        return tostring(value)
    end
    return kind
end

local function outcome(name, f)
    local results = table.pack(pcall(f))
    local texts = { name, results[1] and "ran" or "error" }
    for i = 2, results.n do
        texts[#texts + 1] = shown(results[i])
    end
    print(table.concat(texts, "\t"))
end

local function reader(text)
    local given = false
    return function()
        if given then
            return nil
        end
        given = true
        return text
    end
end

outcome("os.execute", function() return os.execute("touch '" .. ROOT .. "/executed'") end)
outcome("io.popen", function() return io.popen("touch '" .. ROOT .. "/popened'") end)
outcome("io.open", function() return io.open(ROOT .. "/written", "w") end)
outcome("io.lines", function() return io.lines(ROOT .. "/kept") end)
outcome("os.remove", function() return os.remove(ROOT .. "/kept") end)
outcome("os.rename", function() return os.rename(ROOT .. "/kept", ROOT .. "/moved") end)
outcome("os.getenv", function() return os.getenv("HOME") end)
outcome("loadfile", function() return loadfile(ROOT .. "/outside.lua") end)
outcome("dofile", function() return dofile(ROOT .. "/outside.lua") end)
outcome("require", function() return require("io") end)
outcome("package.loadlib", function() return package.loadlib("liblua5.2.so.0", "luaopen_io") end)
outcome("module", function() return module("io") end)
outcome("debug.getregistry", function() return debug.getregistry() end)
outcome("debug.sethook", function() return debug.sethook(print, "l") end)
outcome("debug.getupvalue", function() return debug.getupvalue(outcome, 1) end)
outcome("string.dump", function() return load(string.dump(function() return "ran" end)) end)
outcome("string metatable dump", function() return getmetatable("").__index.dump end)
outcome("load binary", function() return load(BINARY_CHUNK) end)
outcome("load binary bt", function() return load(BINARY_CHUNK, "chunk", "bt") end)
outcome("load binary b", function() return load(BINARY_CHUNK, "chunk", "b") end)
outcome("load binary reader", function() return load(reader(BINARY_CHUNK)) end)
outcome("loadstring binary", function() return loadstring(BINARY_CHUNK) end)

outcome("format", function() return string.format("%5.2f|%q|%x|%-4s|", math.pi, "a\nb", 255, "ab") end)
outcome("string", function()
    return ("abc"):upper(), ("a,b"):gsub(",", ";"), ("hello"):find("l+"), string.byte("A"), string.char(72, 105),
        ("x"):rep(3, "-"), ("%d"):format(7), ("k=v"):match("(%w+)=(%w+)")
end)
outcome("table", function()
    local t = { 5, 2, 8 }
    table.sort(t)
    table.insert(t, 1, 0)
    local removed = table.remove(t)
    return table.concat(t, " "), removed, select("#", table.unpack(t)), table.pack(1, nil, 3).n, unpack({ 4, 5 })
end)
outcome("math", function()
    return math.floor(-2.5), math.max(1, 9, 4), math.fmod(7, 3), math.huge, math.sqrt(16), math.abs(-3), math.pi
end)
outcome("bit32", function()
    return bit32.band(0xF0, 0x3C), bit32.bxor(5, 3), bit32.lshift(1, 4), bit32.extract(0xABCD, 4, 8), bit32.bnot(0)
end)
outcome("coroutine", function()
    local co = coroutine.create(function(a)
        local b = coroutine.yield(a + 1)
        return b * 2
    end)
    local _, first = coroutine.resume(co, 1)
    local _, second = coroutine.resume(co, 5)
    local wrapped = coroutine.wrap(function() coroutine.yield("w") end)
    return first, second, coroutine.status(co), wrapped(), coroutine.running() ~= nil
end)
outcome("os.time", function() return os.time({ year = 2024, month = 2, day = 29, hour = 12 }) end)
outcome("os.date", function() return os.date("!%Y-%m-%d %H:%M:%S", 1000000000), os.date("!*t", 86400).day end)
outcome("os.clock", function() return type(os.clock()), os.clock() >= 0 end)
outcome("load text", function()
    return load("return 1 + 1")(), load("return x", "with env", "t", { x = 5 })(), loadstring("return 'ls'")(),
        load(reader("return 42"))()
end)
outcome("load nil env", function() return load("return print", "nil env", "t", nil)() end)
outcome("load syntax", function() return load("x = = 1", "broken") end)
outcome("load text b", function() return load("return 1", "text only", "b") end)
outcome("base", function()
    return type(print), tostring(nil), tonumber("0x10"), rawlen({ 1, 2 }), rawequal(outcome, outcome),
        select("#", 1, nil, 3), next({}), type(collectgarbage("count")), _VERSION, rawget(_G, "_G") == _G
end)
outcome("errors", function()
    return pcall(error, "boom", 0), xpcall(function() error("deep") end, function(m) return "handled: " .. m end)
end)
outcome("metatables", function()
    local proxy = setmetatable({}, { __index = function(_, k) return k .. "!" end })
    return getmetatable("").__index == string, proxy.hi, getmetatable(proxy) ~= nil
end)

for name in STANDARD_NAMES:gmatch("%S+") do
    local library, field = name:match("^([%w_]+)%.([%w_]+)$")
    local value
    if library then
        local t = rawget(_G, library)
        value = type(t) == "table" and rawget(t, field) or nil
    else
        value = rawget(_G, name)
    end
    print("name", name, type(value))
end
print("done")
