local m, n, s = {}, 50000, 0
local i = 0
while i < n do m[(i * 7919) % n] = i; i = i + 1 end
i = 0
while i < n do s = s + m[i]; i = i + 1 end
i = 0
while i < n do if m[i] ~= nil then s = s + 1 end; i = i + 1 end
i = 0
while i < n do m[i] = 1; i = i + 2 end
i = 0
while i < n do s = s + m[i]; i = i + 1 end
keep = m
return s
