-- Colours as tables {r, g, b, a}; a is 1 unless given.
function Color4f(r, g, b, a)
    return { r = r, g = g, b = b, a = a or 1 }
end
