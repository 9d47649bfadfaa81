-- Copies, releases, proxies and dumps of script values.

-- A deep copy of a table: every value copied recursively, the keys shared. Other values as they are.
function copy_of(value)
    if type(value) ~= "table" then
        return value
    end
    local copy = {}
    for k, v in pairs(value) do
        copy[k] = copy_of(v)
    end
    return copy
end

-- Releases every key of a table; nothing else has anything to release.
function release(value)
    if type(value) == "table" then
        for k in pairs(value) do
            release(k)
        end
    end
end

-- The native object a shadow stands for.
function proxy(value)
    if type(value) == "table" then
        return value._cpp_this
    end
    return nil
end

-- Prints a value through Log, four spaces per indent; a table key by key, its table values between
-- braces one indent deeper. The global table "_G" ends the dump of the table that holds it.
function DUMP(value, indent)
    indent = indent or 0
    local pad = string.rep("    ", indent)
    if type(value) ~= "table" then
        Log("%s%s\n", pad, tostring(value))
        return
    end
    for k, v in pairs(value) do
        if k == "_G" then
            return
        end
        if type(v) == "table" then
            Log("%s%s =\n", pad, tostring(k))
            Log("%s{\n", pad)
            DUMP(v, indent + 1)
            Log("%s}\n", pad)
        else
            Log("%s%s = %s\n", pad, tostring(k), tostring(v))
        end
    end
end
