-- A binary heap of {priority, value} pairs, as a Lua program keeps a priority queue.
local heap, size = {}, 0
local function add(v, p)
    size = size + 1
    local k = size
    heap[k] = {p, v}
    while k > 1 do
        local parent = k // 2
        if heap[parent][1] <= heap[k][1] then break end
        heap[parent], heap[k] = heap[k], heap[parent]
        k = parent
    end
end
local function deleteMin()
    local top = heap[1]
    heap[1] = heap[size]
    heap[size] = nil
    size = size - 1
    local k = 1
    while true do
        local c = k * 2
        if c > size then break end
        if c < size and heap[c + 1][1] < heap[c][1] then c = c + 1 end
        if heap[k][1] <= heap[c][1] then break end
        heap[k], heap[c] = heap[c], heap[k]
        k = c
    end
    return top[2]
end
local n, s = 3000, 0
local i = 0
while i < n do add(i, (i * 7919) % n + 0.5); i = i + 1 end
i = 0
while i < n do
    s = s + deleteMin() * (i % 3)
    if i % 3 == 0 then add(i + n, i + 0.75) end
    i = i + 1
end
keep = heap
return s + size
