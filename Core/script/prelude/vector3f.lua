-- 3D vectors as tables {x, y, z}.
_Vector3f = {}
_Vector3f.__index = _Vector3f
_Vector3f.__add = function(a, b)
    return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z)
end
_Vector3f.__sub = function(a, b)
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z)
end
function _Vector3f:scale_to(s)
    self.x = self.x * s
    self.y = self.y * s
    self.z = self.z * s
end

function Vector3f(x, y, z)
    return setmetatable({ x = x, y = y, z = z }, _Vector3f)
end

function Dot3f(a, b)
    return a.x * b.x + a.y * b.y + a.z * b.z
end

function Distance3f(a, b)
    local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
    return math.sqrt(dx * dx + dy * dy + dz * dz)
end

-- dst - src, of length 1 unless it is (nearly) zero.
function Direction3f(dst, src)
    local d = Vector3f(dst.x - src.x, dst.y - src.y, dst.z - src.z)
    local length = math.sqrt(Dot3f(d, d))
    if length > 0.000001 then
        d:scale_to(1 / length)
    end
    return d
end
