local m, w, n, s = {}, {}, 20000, 0
local i = 0
while i < n do w[i] = "key" .. ((i * 7919) % n); i = i + 1 end
i = 0
while i < n do m[w[i]] = i; i = i + 1 end
i = 0
while i < n do s = s + m[w[n - 1 - i]]; i = i + 1 end
i = 0
while i < n do if m[w[i]] ~= nil then s = s + 1 end; i = i + 1 end
i = 0
while i < n do s = s + m[w[i]]; i = i + 1 end
keep = {m, w}
return s
