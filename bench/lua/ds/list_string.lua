local l, w, n, s = {}, {}, 1000, 0
local i = 0
while i < n do w[i] = "item" .. i; i = i + 1 end
i = 0
while i < n do l[#l + 1] = w[(i * 7) % n]; i = i + 1 end
local function find(t, v)
    for k = 1, #t do
        if t[k] == v then return k - 1 end
    end
    return -1
end
i = 0
while i < n do s = s + find(l, w[i]); i = i + 1 end
i = 0
while i < n do s = s + #l[i + 1]; i = i + 1 end
keep = {l, w}
return s
