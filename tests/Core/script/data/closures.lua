-- Closures, upvalues and varargs.
local function counter(start)
    local n = start
    return function(step) n = n + (step or 1) return n end, function() return n end
end
local inc, get = counter(10)
inc() inc(5)
print(get(), inc(-3), get())
local fns = {}
for i = 1, 3 do fns[i] = function() return i * i end end
print(fns[1](), fns[2](), fns[3]())
local shared = {}
do
    local x = 0
    shared.add = function(v) x = x + v end
    shared.read = function() return x end
end
shared.add(4) shared.add(6)
print(shared.read())
local function count(...) return select("#", ...), ... end
print(count())
print(count(nil, nil))
print(count(1, "two", nil))
local function pack2(...) return {n = select("#", ...), ...} end
local p = pack2("a", nil, "c")
print(p.n, p[1], p[2], p[3])
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(20))
local compose = function(f, g) return function(...) return f(g(...)) end end
print(compose(function(x) return x * 2 end, function(a, b) return a + b end)(3, 4))
local memo = setmetatable({}, {__mode = "k"})
print(type(memo), getmetatable(memo).__mode)
