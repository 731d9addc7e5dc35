local n, s = 100, 0
local g = {}
for x = 0, n - 1 do
    local c = {}
    for y = 0, n - 1 do c[y] = (x + y) % 7 end
    g[x] = c
end
local function addRegion(x1, y1, x2, y2, v)
    for x = x1, x2 do
        local c = g[x]
        for y = y1, y2 do c[y] = c[y] + v end
    end
end
local function sumRegion(x1, y1, x2, y2)
    local t = 0
    for x = x1, x2 do
        local c = g[x]
        for y = y1, y2 do t = t + c[y] end
    end
    return t
end
local i = 0
while i < 4000 do
    local x, y = (i * 37) % 90, (i * 53) % 90
    addRegion(x, y, x + 9, y + 9, 1)
    s = s + sumRegion(y, x, y + 9, x + 9)
    i = i + 1
end
keep = g
return s
