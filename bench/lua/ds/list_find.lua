local l, n, s = {}, 5000, 0
local i = 0
while i < n do l[#l + 1] = (i * 7919) % n + 0.25; i = i + 1 end
local function find(t, v)
    for k = 1, #t do
        if t[k] == v then return k - 1 end
    end
    return -1
end
i = 0
while i < 400 do s = s + find(l, (i * 13) % n + 0.25); i = i + 1 end
keep = l
return s
