local l, n, s = {}, 100000, 0
local i = 0
while i < n do l[#l + 1] = i * 0.5; i = i + 1 end
i = 0
while i < n do s = s + l[i + 1]; i = i + 1 end
i = 0
while i < n do l[i + 1] = -i; i = i + 2 end
i = 0
while i < n do s = s + l[i + 1]; i = i + 1 end
keep = l
return s + #l
