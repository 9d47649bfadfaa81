-- Small value types: integer points, rectangles, 2D vectors, sizes, lists and colour specs.

function Vector2i(x, y)
    return { x = x, y = y }
end

cRect2D = {}
cRect2D.__index = cRect2D
function cRect2D.Construct(l, t, r, b)
    return setmetatable({ top = t, left = l, right = r, bottom = b }, cRect2D)
end
function cRect2D:width()
    return self.right - self.left
end
function cRect2D:height()
    return self.bottom - self.top
end
Rect2D = cRect2D.Construct

-- Reports the message and the call stack from the caller upwards; returns the message, so that it serves
-- as the message handler of a protected call. It keeps the one debug function it needs: the scripts that run
-- after the prelude have no debug library.
local getinfo = debug.getinfo
function __trace_call_stack(msg)
    Error("script", "%s\n", msg)
    local level = 2
    while true do
        local info = getinfo(level, "nSl")
        if not info then
            break
        end
        Log("[%s,%s]  %s in %s, line %i\n", info.what or "<what>", info.namewhat or "<name-what>",
            info.name or "<name>", info.source or "<no-source>", info.currentline or 0)
        level = level + 1
    end
    return msg
end

-- A value type of two number fields: Construct and field-wise + and -.
local function pair_type(first, second)
    local class = {}
    class.__index = class
    function class.Construct(a, b)
        return setmetatable({ [first] = a, [second] = b }, class)
    end
    class.__add = function(p, q)
        return class.Construct(p[first] + q[first], p[second] + q[second])
    end
    class.__sub = function(p, q)
        return class.Construct(p[first] - q[first], p[second] - q[second])
    end
    return class
end

if not cVector2f then
    cVector2f = pair_type("x", "y")
end
Vector2f = cVector2f.Construct

-- A list with indexes from 0: v[i] is the item at i.
cVector = {}
cVector.__index = function(v, key)
    local method = cVector[key]
    if method ~= nil then
        return method
    end
    return rawget(v, "_item")[key]
end
function cVector.Construct()
    return setmetatable({ _size = 0, _item = {} }, cVector)
end
function cVector:push_back(item)
    self._item[self._size] = item
    self._size = self._size + 1
end
function cVector:find(item)
    for i = 0, self._size - 1 do
        if self._item[i] == item then
            return i
        end
    end
    return nil
end
-- Removes the item at i (a whole number below the size), shifting the rest down; the item removed.
function cVector:erase(i)
    if type(i) ~= "number" or i < 0 or i >= self._size or i ~= math.floor(i) then
        return nil
    end
    local item = self._item[i]
    for j = i, self._size - 2 do
        self._item[j] = self._item[j + 1]
    end
    self._item[self._size - 1] = nil
    self._size = self._size - 1
    return item
end
function cVector:release(i)
    if type(i) == "number" and i >= 0 and i < self._size and i == math.floor(i) then
        release(self:erase(i))
    end
end
function cVector:clear()
    self._item = {}
    self._size = 0
end
function cVector:size()
    return self._size
end
function cVector.Destruct(v)
    for i = 0, v._size - 1 do
        release(v._item[i])
    end
    release(v)
end
Vector = cVector.Construct

if not cSize2i then
    cSize2i = pair_type("width", "height")
end
Size2i = cSize2i.Construct

-- The number of two hexadecimal digits, nil when they are not.
function __hex(digits)
    if type(digits) ~= "string" or not digits:match("^%x%x$") then
        return nil
    end
    return tonumber(digits, 16)
end

-- The channels of "#" followed by count digit pairs, or nil.
local function channels(spec, count)
    if type(spec) ~= "string" or spec:sub(1, 1) ~= "#" or #spec ~= 1 + 2 * count then
        return nil
    end
    local values = {}
    for i = 1, count do
        values[i] = __hex(spec:sub(2 * i, 2 * i + 1))
        if not values[i] then
            return nil
        end
    end
    return values
end

-- "#RRGGBB" as R + G * 256 + B * 65536.
function rgb(spec)
    local c = channels(spec, 3)
    if not c then
        Error("ScriptEnv", "invalid RGB spec (%s)\n", tostring(spec))
        return 0
    end
    return c[1] + c[2] * 256 + c[3] * 65536
end

-- "#RRGGBBAA" as R + G * 256 + B * 65536 + A * 16777216.
function rgba(spec)
    local c = channels(spec, 4)
    if not c then
        Error("ScriptEnv", "invalid RGBA spec (%s)\n", tostring(spec))
        return 0
    end
    return c[1] + c[2] * 256 + c[3] * 65536 + c[4] * 16777216
end
