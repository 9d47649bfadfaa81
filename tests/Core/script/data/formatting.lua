-- Number and string formatting.
print(1, 2.5, -0.125, 1e100, 2^53, 1/3, 10 / 2, -7 % 3, 7 % -3, math.huge, -math.huge)
print(string.format("%d|%5.2f|%-6s|%x|%X|%o|%e|%g|%q", 42, 3.14159, "ab", 255, 255, 8, 12345.678, 0.0001, "a\"b\n\0c"))
print(string.format("%10.3s|%+d|%05d|%c%c%c", "abcdef", 7, -42, 76, 117, 97))
print(("x"):rep(3, ","), ("hello"):upper(), ("Hello World"):lower(), #"four")
print(("  trim me  "):match("^%s*(.-)%s*$"), ("a,b,,c"):gsub(",", ";"))
print(("key=value; other=thing"):find("(%w+)=(%w+)"))
local pairs_found = {}
for k, v in string.gmatch("a=1, b=2, c=3", "(%w+)=(%w+)") do pairs_found[#pairs_found + 1] = k .. ":" .. v end
print(table.concat(pairs_found, " "))
local words = {"pear", "apple", "fig", "banana"}
table.sort(words)
print(table.concat(words, " "), #words, select("#", table.unpack(words)))
table.sort(words, function(a, b) return #a < #b end)
print(words[1], words[#words])
print(tostring(nil), tostring(true), tonumber("0x1F"), tonumber("  12  "), tonumber("z", 36), tonumber("1e2"))
print(string.byte("ABC", 1, -1), string.char(72, 105), ("%d items"):format(3))
print(math.floor(-2.5), math.ceil(-2.5), math.max(3, 9, 1), math.min(3, 9, 1), math.fmod(7, 3), math.abs(-4))
