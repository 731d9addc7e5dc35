local m, n, s = {}, 20000, 0
local i = 0
while i < n do m[(i * 7919) % n] = i; i = i + 1 end
local r = 0
while r < 5 do
    for _, v in pairs(m) do s = s + v end
    r = r + 1
end
keep = m
return s
