-- Runs a script the way the script environment runs a module file: its whole text loaded as one text chunk
-- named as the file, then called.
--   lua5.2 reference.lua <file> <chunk name>
local path, name = ...
local f = assert(io.open(path, "rb"))
local text = f:read("*a")
f:close()
assert(load(text, name, "t"))()
