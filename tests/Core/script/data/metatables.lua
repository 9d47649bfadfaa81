-- Metatables: operators, indexing, calls and inheritance.
local V = {}
V.__index = V
local function vec(x, y) return setmetatable({x = x, y = y}, V) end
V.__add = function(a, b) return vec(a.x + b.x, a.y + b.y) end
V.__eq = function(a, b) return a.x == b.x and a.y == b.y end
V.__lt = function(a, b) return a:len2() < b:len2() end
V.__le = function(a, b) return a:len2() <= b:len2() end
V.__tostring = function(v) return "(" .. v.x .. ", " .. v.y .. ")" end
V.__concat = function(a, b) return tostring(a) .. tostring(b) end
V.__len = function(v) return 2 end
V.__call = function(v, s) return vec(v.x * s, v.y * s) end
V.__unm = function(v) return vec(-v.x, -v.y) end
function V:len2() return self.x * self.x + self.y * self.y end
local a, b = vec(1, 2), vec(3, 4)
print(tostring(a + b), a == vec(1, 2), a ~= b, a < b, b <= a, #a, tostring(a(3)), tostring(-a))
print(a .. b, a .. "!", rawequal(a, vec(1, 2)), rawlen(a))
local log = {}
local proxy = setmetatable({}, {
    __index = function(t, k) log[#log + 1] = "get " .. k return k .. "?" end,
    __newindex = function(t, k, v) log[#log + 1] = "set " .. k rawset(t, k, v) end,
})
print(proxy.missing)
proxy.present = 1
print(proxy.present, rawget(proxy, "missing"))
print(table.concat(log, ", "))
local Base = {}
Base.__index = Base
function Base.new(name) return setmetatable({name = name}, Base) end
function Base:greet() return "hello " .. self.name end
function Base:kind() return "base" end
local Derived = setmetatable({}, {__index = Base})
Derived.__index = Derived
function Derived.new(name) local o = Base.new(name) return setmetatable(o, Derived) end
function Derived:kind() return "derived/" .. Base.kind(self) end
local d = Derived.new("d")
print(d:greet(), d:kind(), getmetatable(d) == Derived)
local ro = setmetatable({}, {__metatable = "locked"})
print(getmetatable(ro), pcall(setmetatable, ro, {}))
local defaults = setmetatable({}, {__index = {width = 3, height = 4}})
print(defaults.width * defaults.height)
