local n, s = 200, 0
local g = {}
for x = 0, n - 1 do
    local c = {}
    for y = 0, n - 1 do c[y] = 0 end
    g[x] = c
end
local r = 0
while r < 3 do
    local x = 0
    while x < n do
        local y = 0
        while y < n do g[x][y] = x * y + r; y = y + 1 end
        x = x + 1
    end
    x = 0
    while x < n do
        local y = 0
        while y < n do s = s + g[x][y]; y = y + 1 end
        x = x + 1
    end
    r = r + 1
end
keep = g
return s
