-- Runs one case of bench/lua/ds/ given by name, best of `repeats`, and prints
-- "<name> <milliseconds> <KiB held> <result>": the KiB are what the tables the case keeps
-- (in the global `keep`) still hold after a full collection, beside the result.
local name, repeats = arg[1], tonumber(arg[2] or "3")
local dir = arg[0]:match("^(.*)/[^/]*$") or "."
local chunk = assert(loadfile(dir .. "/ds/" .. name .. ".lua"))
local best, kib, result = math.huge, 0, nil
for _ = 1, repeats do
    keep = nil
    collectgarbage()
    local before = collectgarbage("count")
    local start = os.clock()
    result = chunk()
    local t = os.clock() - start
    if t < best then best = t end
    collectgarbage()
    kib = collectgarbage("count") - before
end
print(name, best * 1000, kib, string.format("%.17g", result))
