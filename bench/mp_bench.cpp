// Grid planning on a 256 x 256 grid with 30% of its cells forbidden at random (fixed seed):
// searches between the same random pairs of free cells through the mp_grid_path built-in
// (route into a path resource) and through CGrid::FindPath, next to a plain breadth-first
// search written here over a copy of the same cells (its own distance array cleared for
// every search, a parent array, the route traced back into a list of points), with and
// without diagonals, measured in this run (best of three, processor time).

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/bench_world.h"
#include "game/compose.h"
#include "motion/mp_grid.h"
#include "motion/path.h"
#include "script/registry.h"
#include "script/value.h"

using namespace kestrin;
using namespace kestrin::bench;

namespace {

// The grid is kSide by kSide cells of kCell pixels each, so the searches cover 4096 by 4096
// pixels.
constexpr int32_t kSide = 256;
constexpr int32_t kCell = 16;
// The same kSearches queries are drawn once and reused for both diagonal settings and for all
// three ways of searching.
constexpr int32_t kSearches = 200;
constexpr int kRepeats = 3;

// Start and goal are pixel positions, not cells: cell (2, 5) with the offsets used in main gives
// xs = 2 * 16 + 3 = 35 and ys = 5 * 16 + 5 = 85.
struct Query {
    int32_t xs, ys, xg, yg;
};

// The same rules as the grid's search (neighbour order, diagonals that cut no corner and
// whose side cells were not reached), written the plain way.
class PlainSearch {
public:
    // The buffers are sized once to the cell count, so Find allocates nothing. The queue cannot
    // overflow because a cell is queued only after its distance is set, and open() refuses any
    // cell with a distance.
    explicit PlainSearch(std::vector<uint8_t> blocked) : blocked_(std::move(blocked)) {
        dist_.resize(blocked_.size());
        parent_.resize(blocked_.size());
        queue_.resize(blocked_.size());
    }

    // Returns false with points empty when the start or goal cell is blocked or unreachable. On
    // success, points run from the start pixel through the centres of the cells between, to the
    // goal pixel.
    bool Find(const Query& q, bool diag, std::vector<std::pair<double, double>>& points) {
        const int32_t s = Index(q.xs, q.ys), g = Index(q.xg, q.yg);
        points.clear();
        if (blocked_[size_t(s)] || blocked_[size_t(g)]) return false;
        // The distances are cleared on every search and this is part of the timed work; -1 marks a
        // cell not yet reached.
        std::fill(dist_.begin(), dist_.end(), -1);
        size_t head = 0, tail = 0;
        dist_[size_t(s)] = 0;
        queue_[tail++] = s;
        bool found = false;
        // The search stops when the goal is taken from the queue, not when it is queued.
        while (head < tail) {
            const int32_t k = queue_[head++];
            if (k == g) {
                found = true;
                break;
            }
            // i is the x cell and j the y cell, so k ± kSide steps along x and k ± 1 steps along
            // y.
            const int32_t i = k / kSide, j = k % kSide;
            const auto open = [&](int32_t a, int32_t b) {
                return a >= 0 && a < kSide && b >= 0 && b < kSide && !blocked_[size_t(a * kSide + b)] &&
                       dist_[size_t(a * kSide + b)] < 0;
            };
            // All eight flags are taken before any visit. The side cells visited just below
            // therefore still count as open for the diagonal tests.
            const bool l = open(i - 1, j), r = open(i + 1, j), u = open(i, j - 1), d = open(i, j + 1);
            const bool ld = open(i - 1, j + 1), lu = open(i - 1, j - 1), rd = open(i + 1, j + 1),
                       ru = open(i + 1, j - 1);
            // The distance is set before the cell is queued, so later open() calls treat it as
            // reached. parent_ keeps the predecessor for the trace back.
            const auto visit = [&](int32_t n) {
                dist_[size_t(n)] = dist_[size_t(k)] + 1;
                parent_[size_t(n)] = k;
                queue_[tail++] = n;
            };
            // This order settles ties between routes of equal length, and so fixes the point
            // counts that main compares.
            if (l) visit(k - kSide);
            if (r) visit(k + kSide);
            if (u) visit(k - 1);
            if (d) visit(k + 1);
            if (diag) {
                // A diagonal needs both of its side cells. For example, k - kSide + 1 is x - 1, y
                // + 1, so it needs l and d.
                if (ld && l && d) visit(k - kSide + 1);
                if (lu && l && u) visit(k - kSide - 1);
                if (rd && r && d) visit(k + kSide + 1);
                if (ru && r && u) visit(k + kSide - 1);
            }
        }
        if (!found) return false;
        // A route over n cells gives n points: the goal pixel, the n - 2 cell centres between, and
        // the start pixel. Cell (2, 5) has its centre at (40, 88). When start and goal share a
        // cell, the g != s test skips the loop and two points remain.
        points.emplace_back(q.xg, q.yg);
        for (int32_t k = parent_[size_t(g)]; k != s && g != s; k = parent_[size_t(k)])
            points.emplace_back((k / kSide) * kCell + kCell / 2, (k % kSide) * kCell + kCell / 2);
        points.emplace_back(q.xs, q.ys);
        std::reverse(points.begin(), points.end());
        return true;
    }

private:
    // Pixel x and y must lie in [0, kSide * kCell) for the index to stay in range.
    static int32_t Index(int32_t x, int32_t y) { return (x / kCell) * kSide + y / kCell; }

    std::vector<uint8_t> blocked_;
    std::vector<int32_t> dist_, parent_, queue_;
};

// Gives the smallest of kRepeats timings of one call to search.
template <typename Search> double Best(Search&& search) {
    double best = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
        const double start = CpuMilliseconds();
        search();
        best = std::min(best, CpuMilliseconds() - start);
    }
    return best;
}

} // namespace

int main() {
    ComposeGame();
    // The fixed seed gives the same forbidden cells and queries on every run.
    std::mt19937 random(20261210);
    std::uniform_int_distribution<int32_t> percent(0, 99), cell(0, kSide - 1);

    const int32_t id = Grid_Create(0, 0, kSide, kSide, kCell, kCell);
    CGrid& grid = *Grid_Get(id);
    // blocked mirrors the grid's forbidden cells in the same i * kSide + j layout that
    // PlainSearch::Index uses, so both searches see the same cells.
    std::vector<uint8_t> blocked(size_t(kSide * kSide));
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j)
            if (percent(random) < 30) {
                grid.AddCell(i, j);
                blocked[size_t(i * kSide + j)] = 1;
            }
    std::vector<Query> queries;
    // Pairs are drawn until kSearches have both cells free. The offsets 3, 5, 7 and 11 put the
    // points inside their cells, off centre.
    while (int32_t(queries.size()) < kSearches) {
        const int32_t a = cell(random), b = cell(random), c = cell(random), d = cell(random);
        if (blocked[size_t(a * kSide + b)] || blocked[size_t(c * kSide + d)]) continue;
        queries.push_back({a * kCell + 3, b * kCell + 5, c * kCell + 7, d * kCell + 11});
    }

    // This one path resource receives the routes from FindPath, and from the built-in through
    // pathIndex.
    const int32_t pathIndex = Path_AddNew(std::make_unique<CPath>());
    CPath& path = *Path_Get(pathIndex);
    const BuiltinRoutine builtin = FunctionRoutine(FindFunction("mp_grid_path"));
    PlainSearch plain(blocked);
    std::vector<std::pair<double, double>> points;

    std::printf("grid planning on %dx%d cells, 30%% forbidden, %d searches (ratio = ours / plain BFS)\n",
                kSide, kSide, kSearches);
    for (const bool diag : {false, true}) {
        // An untimed first pass checks agreement. A mismatch is counted when only one search finds
        // a route, or when both do with different point counts.
        long ourPoints = 0, plainPoints = 0, found = 0, mismatches = 0;
        for (const Query& q : queries) {
            const bool a = grid.FindPath(path, q.xs, q.ys, q.xg, q.yg, diag);
            const bool b = plain.Find(q, diag, points);
            found += a;
            if (a) ourPoints += path.Count();
            if (b) plainPoints += long(points.size());
            if (a != b || (a && size_t(path.Count()) != points.size())) ++mismatches;
        }
        // The built-in gets seven arguments: grid id, path index, start x and y, goal x and y, and
        // the diagonal flag as 1 or 0.
        std::array<RValue, kMaxArguments> args;
        const double viaBuiltin = Best([&] {
            for (const Query& q : queries) {
                args[0] = RValue(double(id));
                args[1] = RValue(double(pathIndex));
                args[2] = RValue(double(q.xs));
                args[3] = RValue(double(q.ys));
                args[4] = RValue(double(q.xg));
                args[5] = RValue(double(q.yg));
                args[6] = RValue(diag ? 1.0 : 0.0);
                RValue result;
                builtin(nullptr, nullptr, 7, args.data(), result);
            }
        });
        const double viaGrid = Best([&] {
            for (const Query& q : queries) (void)grid.FindPath(path, q.xs, q.ys, q.xg, q.yg, diag);
        });
        const double viaPlain = Best([&] {
            for (const Query& q : queries) (void)plain.Find(q, diag, points);
        });
        // Best gives milliseconds for all kSearches searches, so per turns that into microseconds
        // per search: 5 ms for 200 searches is 25 us.
        const double per = 1000.0 / kSearches;
        std::printf("  %-13s found %ld/%d, route points %ld (plain %ld), mismatches %ld\n",
                    diag ? "diagonals" : "no diagonals", found, kSearches, ourPoints, plainPoints,
                    mismatches);
        std::printf(
            "    mp_grid_path %8.1f us   FindPath %8.1f us   plain BFS %8.1f us   ratio %5.2f (built-in "
            "%5.2f)\n",
            viaBuiltin * per, viaGrid * per, viaPlain * per, viaGrid / viaPlain, viaBuiltin / viaPlain);
    }
    // ru_maxrss is the whole process's peak, in KiB on Linux.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("grid cells %zu KiB; peak resident memory: %ld KiB\n",
                grid.Cells().capacity() * sizeof(int32_t) / 1024, usage.ru_maxrss);
    return 0;
}
