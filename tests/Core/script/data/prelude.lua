-- The prelude's behaviour, case by case: each case gives its result as text and the text expected. Log and
-- Error are replaced while a case runs, so that what the prelude logs is part of its result. Prints one
-- line per case and a summary; the same under the script environment and under lua5.2.

-- A value as text: tables with their keys sorted, numbers rounded to 6 decimals.
local function show(v)
    if type(v) == "number" then
        return string.format("%.6f", v)
    elseif type(v) == "table" then
        local keys = {}
        for k in pairs(v) do keys[#keys + 1] = k end
        table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
        local parts = {}
        for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. "=" .. show(v[k]) end
        return "{" .. table.concat(parts, ",") .. "}"
    end
    return tostring(v)
end

-- Runs f with Log and Error recording their formatted texts; the result text and the log.
local function logged(f)
    local lines = {}
    local saved_log, saved_error = Log, Error
    Log = function(format, ...) lines[#lines + 1] = string.format(format, ...) end
    Error = function(channel, format, ...) lines[#lines + 1] = "E:" .. channel .. ":" .. string.format(format, ...) end
    local ok, result = pcall(f)
    Log, Error = saved_log, saved_error
    if not ok then return "raised " .. tostring(result) end
    return show(result) .. " | " .. table.concat(lines)
end

local shared_key = {}

local cases = {
    { "ScriptEnv table", function() return type(ScriptEnv.load_module) .. type(ScriptEnv.ensure_module_loaded) end,
      "functionfunction" },
    { "copy_of is deep", function()
        local t = { a = { b = 1 }, k = 2 }
        local c = copy_of(t)
        c.a.b = 5
        return { same = c.a == t.a, orig = t.a.b, copy = c.a.b, k = c.k }
    end, "{copy=5.000000,k=2.000000,orig=1.000000,same=false}" },
    { "copy_of shares keys", function()
        local c = copy_of({ [shared_key] = { 1 } })
        return c[shared_key] ~= nil and c[shared_key][1] == 1
    end, "true" },
    { "copy_of of other values", function() return show(copy_of(5)) .. copy_of("s") .. tostring(copy_of(nil)) end,
      "5.000000snil" },
    { "release leaves tables as they are", function()
        local t = { [{}] = 1, x = { y = 2 } }
        release(t)
        release(7)
        return t.x.y
    end, "2.000000" },
    { "proxy", function() return { a = proxy({ _cpp_this = 7 }), b = tostring(proxy(3)), c = tostring(proxy({})) } end,
      "{a=7.000000,b=nil,c=nil}" },
    { "DUMP of a value", function() return logged(function() DUMP(5) DUMP("s", 2) end) end,
      "nil | 5\n        s\n" },
    { "DUMP of nested tables", function() return logged(function() DUMP({ a = { b = true } }, 1) end) end,
      "nil |     a =\n    {\n        b = true\n    }\n" },
    { "DUMP stops at _G", function() return logged(function() DUMP({ x = { _G = _G } }) end) end,
      "nil | x =\n{\n}\n" },
    { "invalid values", function() return { InvalidIndex, InvalidHash } end, "{1=-1.000000,2=0.000000}" },
    { "Vector2i", function() return Vector2i(1, 2) end, "{x=1.000000,y=2.000000}" },
    { "Rect2D", function()
        local r = Rect2D(1, 2, 11, 22)
        return { w = r:width(), h = r:height(), l = r.left, t = r.top, same = Rect2D == cRect2D.Construct }
    end, "{h=20.000000,l=1.000000,same=true,t=2.000000,w=10.000000}" },
    { "__trace_call_stack", function()
        return logged(function()
            local result = __trace_call_stack("boom")
            return result
        end):match("^boom | E:script:boom\n%[") ~= nil
    end, "true" },
    { "Vector2f", function()
        local a, b = Vector2f(1, 2), Vector2f(3, 5)
        return { sum = a + b, diff = b - a }
    end, "{diff={x=2.000000,y=3.000000},sum={x=4.000000,y=7.000000}}" },
    { "Size2i", function()
        local a, b = Size2i(3, 4), Size2i(1, 1)
        return { sum = a + b, diff = a - b }
    end, "{diff={height=3.000000,width=2.000000},sum={height=5.000000,width=4.000000}}" },
    { "cVector push_back, index and find", function()
        local v = Vector()
        v:push_back("a") v:push_back("b") v:push_back("c")
        return { n = v:size(), first = v[0], last = v[2], b = v:find("b"), z = tostring(v:find("z")) }
    end, "{b=1.000000,first=a,last=c,n=3.000000,z=nil}" },
    { "cVector erase and release shift down", function()
        local v = Vector()
        for _, x in ipairs({ "a", "b", "c", "d" }) do v:push_back(x) end
        v:erase(0)
        v:release(1)
        v:erase(5)
        v:erase(-1)
        return { n = v:size(), v0 = v[0], v1 = v[1], v2 = tostring(v[2]) }
    end, "{n=2.000000,v0=b,v1=d,v2=nil}" },
    { "cVector clear and Destruct", function()
        local v = Vector()
        v:push_back({})
        cVector.Destruct(v)
        v:clear()
        return { n = v:size(), first = tostring(v[0]) }
    end, "{first=nil,n=0.000000}" },
    -- The expected numbers: int("FF", 16) + int("80", 16) * 256 + ... (Python).
    { "rgb", function() return { rgb("#FF8000"), rgb("#ff8000"), rgb("#0A0B0C") } end,
      "{1=33023.000000,2=33023.000000,3=789258.000000}" },
    { "rgba", function() return rgba("#01020304") end, "67305985.000000" },
    { "rgb of a seven-character text without #", function() return logged(function() return rgb("FF80000") end) end,
      "0.000000 | E:ScriptEnv:invalid RGB spec (FF80000)\n" },
    { "rgb errors", function()
        return logged(function() return rgb("#FF80") + rgb("#GG0000") + rgba("#FF8000") + rgb(12) end)
    end, "0.000000 | E:ScriptEnv:invalid RGB spec (#FF80)\nE:ScriptEnv:invalid RGB spec (#GG0000)\n" ..
         "E:ScriptEnv:invalid RGBA spec (#FF8000)\nE:ScriptEnv:invalid RGB spec (12)\n" },
    { "Vector3f arithmetic", function()
        local a, b = Vector3f(1, 2, 3), Vector3f(4, 6, 8)
        local s = Vector3f(1, 2, 3)
        s:scale_to(2)
        return { sum = a + b, diff = b - a, scaled = s, dot = Dot3f(a, b), dist = Distance3f(a, b) }
    end, "{diff={x=3.000000,y=4.000000,z=5.000000},dist=7.071068,dot=40.000000," ..
         "scaled={x=2.000000,y=4.000000,z=6.000000},sum={x=5.000000,y=8.000000,z=11.000000}}" },
    { "Direction3f", function() return Direction3f(Vector3f(4, 4, 1), Vector3f(1, 0, 1)) end,
      "{x=0.600000,y=0.800000,z=0.000000}" },
    { "Direction3f of a zero vector", function() return Direction3f(Vector3f(1, 2, 3), Vector3f(1, 2, 3)) end,
      "{x=0.000000,y=0.000000,z=0.000000}" },
    { "Color4f", function() return { Color4f(1, 0.5, 0), Color4f(1, 1, 1, 0.25).a } end,
      "{1={a=1.000000,b=0.000000,g=0.500000,r=1.000000},2=0.250000}" },
}

local failed = 0
for _, case in ipairs(cases) do
    local ok, result = pcall(case[2])
    result = ok and show(result) or ("raised " .. tostring(result))
    if result == case[3] then
        print("ok " .. case[1])
    else
        failed = failed + 1
        print("FAIL " .. case[1] .. ": got [" .. result .. "] expected [" .. case[3] .. "]")
    end
end
print(string.format("%d cases, %d failed", #cases, failed))
