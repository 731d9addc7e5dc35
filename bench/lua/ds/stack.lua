local st, n, s = {}, 50000, 0
local r = 0
while r < 3 do
    local i = 0
    while i < n do st[#st + 1] = i * 0.25; i = i + 1 end
    i = 0
    while i < n do
        local top = st[#st]
        st[#st] = nil
        s = s + top + top
        i = i + 1
    end
    r = r + 1
end
local i = 0
while i < n do st[#st + 1] = i; i = i + 1 end
keep = st
return s
