local w, n, s = {}, 50000, 0
local i = 0
while i < 100 do w[i] = "job" .. i; i = i + 1 end
local q = {first = 1, last = 0}
local function enqueue(v) local l = q.last + 1; q.last = l; q[l] = v end
local function dequeue()
    local f = q.first
    local v = q[f]
    q[f] = nil
    q.first = f + 1
    return v
end
local r = 0
while r < 3 do
    i = 0
    while i < n do enqueue(w[i % 100]); i = i + 1 end
    i = 0
    while i < n do s = s + #dequeue(); i = i + 1 end
    r = r + 1
end
i = 0
while i < n do enqueue(w[i % 100]); i = i + 1 end
keep = {q, w}
return s
