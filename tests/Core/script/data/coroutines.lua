-- Coroutines: generators, status, errors and yields across pcall.
local function range(n)
    return coroutine.wrap(function() for i = 1, n do coroutine.yield(i) end end)
end
local sum = 0
for i in range(10) do sum = sum + i end
print(sum)
local co = coroutine.create(function(a, b)
    print("start", a, b)
    local c = coroutine.yield(a + b)
    print("got", c)
    local d, e = coroutine.yield(c * 2)
    return d + e
end)
print(coroutine.status(co))
print(coroutine.resume(co, 1, 2))
print(coroutine.status(co))
print(coroutine.resume(co, 10))
print(coroutine.resume(co, 3, 4))
print(coroutine.status(co), coroutine.resume(co))
local failing = coroutine.create(function() coroutine.yield(1) error("inside") end)
print(coroutine.resume(failing))
print(coroutine.resume(failing))
print(coroutine.status(failing))
local across = coroutine.create(function()
    local ok, v = pcall(function() local x = coroutine.yield("paused") return x * 2 end)
    return ok, v
end)
print(coroutine.resume(across))
print(coroutine.resume(across, 21))
print(coroutine.isyieldable == nil, coroutine.running() ~= nil, select(2, coroutine.running()))
local producer = coroutine.wrap(function()
    for _, w in ipairs({"alpha", "beta", "gamma"}) do coroutine.yield(w:upper()) end
    return "end"
end)
print(producer(), producer(), producer(), producer())
print(pcall(producer))
