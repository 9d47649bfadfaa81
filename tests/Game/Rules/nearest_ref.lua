-- The enemy spawn points nearest to a point, by a brute-force search of a marker file's "enemy" markers (in file
-- order, numbered from 0): lua5.2 nearest_ref.lua <markers.tc> <x> <y> <z> <radius> prints "<count>" and then the
-- indexes of the points strictly within the radius, nearest first, at most 16 (equal distances in index order).
local path, x, y, z, radius = arg[1], tonumber(arg[2]), tonumber(arg[3]), tonumber(arg[4]), tonumber(arg[5])
local file = assert(io.open(path, "r"))
local text = file:read("*a")
file:close()
local points = {}
for line in text:gmatch("[^\n]+") do
    if line:find('name = "enemy"', 1, true) then
        local px, py, pz = line:match('position = "([-%d.e]+) ([-%d.e]+) ([-%d.e]+)"')
        points[#points + 1] = {index = #points, d = (px - x) ^ 2 + (py - y) ^ 2 + (pz - z) ^ 2}
    end
end
local within = {}
for _, p in ipairs(points) do
    if p.d < radius * radius then
        within[#within + 1] = p
    end
end
table.sort(within, function(a, b) return a.d < b.d or (a.d == b.d and a.index < b.index) end)
local n = math.min(#within, 16)
local out = {tostring(n)}
for i = 1, n do
    out[#out + 1] = tostring(within[i].index)
end
print(table.concat(out, " "))
