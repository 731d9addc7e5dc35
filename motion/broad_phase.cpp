#include "motion/broad_phase.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "world/instance.h"
#include "world/room.h"

namespace kestrin {

namespace {

// Boxes spanning more cells than this live in one list that every query walks, so a huge
// scaled sprite costs one entry instead of thousands.
constexpr int64_t kMaxCellsPerEntry = 16;
// The grid never holds more cells than this, whatever the room's size.
constexpr int64_t kMaxCells = int64_t{1} << 18;
constexpr int kMinShift = 3, kMaxShift = 16;
// Up to this many entries outside the grid (huge or far), the sweep over all pairs asks a query
// for each of them; beyond, it asks one query per instance instead.
constexpr size_t kMaxSweptOutsiders = 64;

enum class Where : uint8_t { None, Grid, Big, Far };

// What a query reads of an entry, two to a cache line; the entry's slot is its room rank.
struct Entry {
    RBox box;
    uint32_t stamp = 0;
    uint32_t list_rank = 0;     // the instance's list order, fixed until the lists are rebuilt
    int32_t list_object = -1;   // the per-object list holding the instance, and its place there
    int32_t list_pos = -1;
};

// Where an entry's box belongs: the grid's cells (inclusive), or outside them.
struct Filing {
    Where where = Where::None;
    int32_t c0 = 0, r0 = 0, c1 = -1, r1 = -1;
};

// Where an entry is filed, which only filing reads. An entry whose box changed is filed anew
// when the cells are next read (`stale`): sweeps over object pairs read the boxes alone, so
// a room whose only searches are its collision events never pays for filing.
struct Placement {
    CInstance* instance = nullptr;
    Filing filed;
    bool stale = false;
};

// A cell holds up to three slots in place; a fuller one keeps them all in a spill list of its
// own, whose number takes the first place. Most cells hold one or two, so a query reads one
// small cell instead of a list header and the list elsewhere.
constexpr int32_t kInlineSlots = 3;
struct Cell {
    int32_t count = 0;
    int32_t slots[kInlineSlots] = {};
};

// Without early outs: the sweep's tests go either way about equally often.
bool BoxesMeet(const RBox& a, const RBox& b) {
    return (a.right >= b.left) & (a.left <= b.right) & (a.bottom >= b.top) & (a.top <= b.bottom);
}

bool Meets(const RBox& b, const QueryRegion& q) {
    return q.everything || (b.right >= q.left && b.left <= q.right && b.bottom >= q.top && b.top <= q.bottom);
}

// Orders the few candidates of a query by a key no two of them share; insertion for the
// usual handful, the library's sort beyond.
template <typename Key> void SortByKey(int32_t* begin, int32_t* end, Key key) {
    if (end - begin > 16) {
        std::sort(begin, end, [&](int32_t a, int32_t b) { return key(a) < key(b); });
        return;
    }
    for (int32_t* i = begin + (begin != end); i < end; ++i) {
        const int32_t item = *i;
        const auto k = key(item);
        int32_t* j = i;
        for (; j > begin && key(*(j - 1)) > k; --j) *j = *(j - 1);
        *j = item;
    }
}

template <typename Key> void SortByKey(std::vector<int32_t>& items, Key key) {
    SortByKey(items.data(), items.data() + items.size(), key);
}

class Index {
public:
    // Boxes changed while nobody listened leave the entries stale: the first query after the
    // listener is put in place starts afresh.
    void Listen() {
        if (listening_) return;
        SetBoxChangeListener(OnBoxChangedThunk);
        listening_ = true;
        room_ = nullptr;
    }

    void Query(const CRoom& room, const QueryRegion& q, CandidateOrder order, std::vector<CInstance*>& out) {
        Gather(room, q, [](const Entry&) { return true; });
        if (order == CandidateOrder::Room) SortByKey(found_, [](int32_t slot) { return slot; });
        if (order == CandidateOrder::Lists)
            SortByKey(found_, [&](int32_t slot) { return entries_[static_cast<size_t>(slot)].list_rank; });
        out.clear();
        out.reserve(found_.size());
        for (int32_t slot : found_) out.push_back(placements_[static_cast<size_t>(slot)].instance);
    }

    void QueryList(const CRoom& room, const QueryRegion& q, int32_t object, std::vector<int32_t>& out) {
        Gather(room, q, [object](const Entry& e) { return e.list_object == object; });
        out.clear();
        for (int32_t slot : found_) out.push_back(entries_[static_cast<size_t>(slot)].list_pos);
        SortByKey(out, [](int32_t pos) { return pos; });
    }

    // Every list position k of object a: the positions in b's list of the instances whose box
    // meets the k-th one's, ascending, at first[k]..first[k+1].
    bool ListPairs(const CRoom& room, int32_t a, int32_t b, std::vector<uint32_t>& first,
                   std::vector<int32_t>& positions) {
        Listen();
        Sync(room);
        ++stats_.queries;
        const int32_t countA = room.Obj_Number(a);
        order_.assign(static_cast<size_t>(std::max(countA, 0)), -1);
        int32_t listed = 0;
        for (size_t slot = 0; slot < entries_.size(); ++slot) {
            const Entry& e = entries_[slot];
            if (e.list_object != a) continue;
            if (e.list_pos < 0 || e.list_pos >= countA || order_[static_cast<size_t>(e.list_pos)] >= 0) return false;
            order_[static_cast<size_t>(e.list_pos)] = static_cast<int32_t>(slot);
            ++listed;
        }
        if (listed != countA) return false;
        first.assign(static_cast<size_t>(countA) + 1, 0);
        positions.clear();
        // A sweep reads every entry and cell; a few instances of a ask one query each, and so
        // do all when many boxes lie outside the grid.
        if (static_cast<size_t>(countA) * 8 < entries_.size() + cells_.size() / 4 || !SweepPairs(a, b)) {
            PairsByQueries(b, first, positions);
            return true;
        }
        // The pairs by a's position (counting), then each one's positions ascending.
        for (const auto& [x, y] : pairs_) ++first[static_cast<size_t>(x) + 1];
        for (size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
        positions.resize(pairs_.size());
        fill_.assign(first.begin(), first.end() - 1);
        for (const auto& [x, y] : pairs_) positions[fill_[static_cast<size_t>(x)]++] = y;
        for (size_t k = 0; k + 1 < first.size(); ++k)
            SortByKey(positions.data() + first[k], positions.data() + first[k + 1], [](int32_t pos) { return pos; });
        return true;
    }

    uint64_t Version(const CRoom& room) {
        Listen();
        Sync(room);
        return version_;
    }

    void BoxChanged(CInstance& instance) {
        if (!room_ || rebuilt_ != ListChanges().rebuilt || reordered_ != ListChanges().reordered) return;
        const int32_t slot = instance.i_broadslot;
        if (slot < 0 || static_cast<size_t>(slot) >= entries_.size()) return;
        if (placements_[static_cast<size_t>(slot)].instance != &instance) return;
        entries_[static_cast<size_t>(slot)].box = instance.i_bbox;
        MarkStale(slot);
    }

    BroadPhaseStats Stats() const {
        BroadPhaseStats s = stats_;
        s.cell_size = int64_t{1} << shift_;
        return s;
    }

private:
    static void Prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(address);
#else
        (void)address;
#endif
    }

    static QueryRegion RegionOfEntryBox(const RBox& b) { return QueryRegion{b.left, b.top, b.right, b.bottom, false}; }

    // The grid cells a query of the region walks, when it walks cells.
    template <typename Visit> void ForCells(const QueryRegion& q, Visit visit) const {
        const int64_t c0 = Column(q.left), c1 = Column(q.right), r0 = Row(q.top), r1 = Row(q.bottom);
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerEntry) return;
        for (int64_t r = r0; r <= r1; ++r)
            for (int64_t c = c0; c <= c1; ++c) visit(cells_[static_cast<size_t>(r * nx_ + c)]);
    }

    // Each pair of an instance of a's list and one of b's list whose boxes meet, once, as
    // (a's position, b's position) in pairs_. The entries in the grid of either list are
    // copied out, sorted by the cell of their top left corner; a box can only meet boxes whose
    // corner lies in the cells from the widest box's width (height) before its own corner to
    // its far end, a few runs of that array, read in memory order; so are the few boxes outside the grid,
    // tried also against each other. No cell is read, so none needs filing. False, with
    // nothing answered, when too many boxes lie outside the grid.
    bool SweepPairs(int32_t a, int32_t b) {
        pairs_.clear();
        const size_t cellCount = cells_.size();
        corners_.assign(cellCount + 1, 0);
        // The widest and tallest box in the grid, less one: a box meeting `box` starts at most
        // that far before it.
        int64_t spanX = 0, spanY = 0;
        size_t swept = 0;
        outsiders_.clear();
        corner_of_.resize(entries_.size());
        for (size_t slot = 0; slot < entries_.size(); ++slot) {
            const Entry& e = entries_[slot];
            if (e.list_object != a && e.list_object != b) continue;
            const Filing f = FilingOf(e.box);
            if (f.where != Where::Grid) {
                outsiders_.push_back(static_cast<int32_t>(slot));
                corner_of_[slot] = -1;
                continue;
            }
            spanX = std::max(spanX, int64_t{e.box.right} - e.box.left);
            spanY = std::max(spanY, int64_t{e.box.bottom} - e.box.top);
            corner_of_[slot] = static_cast<int32_t>(f.r0 * nx_ + f.c0);
            ++corners_[static_cast<size_t>(corner_of_[slot]) + 1];
            ++swept;
        }
        if (outsiders_.size() > kMaxSweptOutsiders) return false;
        for (size_t n = 1; n <= cellCount; ++n) corners_[n] += corners_[n - 1];
        sorted_.resize(swept);
        fill_.assign(corners_.begin(), corners_.end() - 1);
        for (size_t slot = 0; slot < entries_.size(); ++slot) {
            const Entry& e = entries_[slot];
            if ((e.list_object != a && e.list_object != b) || corner_of_[slot] < 0) continue;
            sorted_[fill_[static_cast<size_t>(corner_of_[slot])]++] = e;
        }
        // The grid entries whose corner lies where a box meeting `box` can start, run by run.
        auto forMeeting = [&](const RBox& box, auto visit) {
            const int64_t c0 = Column(box.left - spanX), c1 = Column(box.right);
            const int64_t r0 = Row(box.top - spanY), r1 = Row(box.bottom);
            for (int64_t r = r0; r <= r1; ++r) {
                const uint32_t from = corners_[static_cast<size_t>(r * nx_ + c0)];
                const uint32_t to = corners_[static_cast<size_t>(r * nx_ + c1) + 1];
                for (uint32_t n = from; n < to; ++n)
                    if (BoxesMeet(box, sorted_[n].box)) visit(sorted_[n]);
            }
        };
        for (const Entry& x : sorted_) {
            if (x.list_object != a) continue;
            forMeeting(x.box, [&](const Entry& y) {
                if (y.list_object == b) pairs_.emplace_back(x.list_pos, y.list_pos);
            });
        }
        // Pairs with a box outside the grid, found from that box's side: with the grid's, in
        // both roles, and with the other outsiders as the first of the pair.
        for (const int32_t g : outsiders_) {
            const Entry& outsider = entries_[static_cast<size_t>(g)];
            forMeeting(outsider.box, [&](const Entry& e) {
                if (outsider.list_object == a && e.list_object == b) pairs_.emplace_back(outsider.list_pos, e.list_pos);
                if (e.list_object == a && outsider.list_object == b) pairs_.emplace_back(e.list_pos, outsider.list_pos);
            });
            if (outsider.list_object != a) continue;
            for (const int32_t h : outsiders_) {
                const Entry& other = entries_[static_cast<size_t>(h)];
                if (other.list_object == b && BoxesMeet(outsider.box, other.box))
                    pairs_.emplace_back(outsider.list_pos, other.list_pos);
            }
        }
        return true;
    }

    // The same answer by one query per instance of a, fetching boxes and cells ahead.
    void PairsByQueries(int32_t b, std::vector<uint32_t>& first, std::vector<int32_t>& positions) {
        Flush();
        constexpr size_t kAheadCells = 8, kAheadEntries = 4;
        const size_t count = order_.size();
        auto boxOf = [&](size_t k) -> const RBox& { return entries_[static_cast<size_t>(order_[k])].box; };
        for (size_t k = 0; k < count; ++k) {
            if (k + 2 * kAheadCells < count) Prefetch(&entries_[static_cast<size_t>(order_[k + 2 * kAheadCells])]);
            if (k + kAheadCells < count)
                ForCells(RegionOfEntryBox(boxOf(k + kAheadCells)), [](const Cell& cell) { Prefetch(&cell); });
            if (k + kAheadEntries < count)
                ForCells(RegionOfEntryBox(boxOf(k + kAheadEntries)), [&](const Cell& cell) {
                    const int32_t* slots = SlotsOf(cell);
                    for (int32_t n = 0; n < cell.count; ++n) Prefetch(&entries_[static_cast<size_t>(slots[n])]);
                });
            GatherSynced(RegionOfEntryBox(boxOf(k)), [b](const Entry& e) { return e.list_object == b; });
            const size_t from = positions.size();
            for (int32_t slot : found_) positions.push_back(entries_[static_cast<size_t>(slot)].list_pos);
            SortByKey(positions.data() + from, positions.data() + positions.size(), [](int32_t pos) { return pos; });
            first[k + 1] = static_cast<uint32_t>(positions.size());
        }
    }

    // Fills found_ with the slots of the entries whose box meets the region and that `accept`
    // takes, each once, in no particular order.
    template <typename Accept> void Gather(const CRoom& room, const QueryRegion& q, Accept accept) {
        Listen();
        Sync(room);
        ++stats_.queries;
        GatherSynced(q, accept);
    }

    template <typename Accept> void GatherSynced(const QueryRegion& q, Accept accept) {
        Flush();
        found_.clear();
        if (++stamp_ == 0) {
            for (Entry& e : entries_) e.stamp = 0;
            stamp_ = 1;
        }
        auto consider = [&](int32_t slot) {
            Entry& e = entries_[static_cast<size_t>(slot)];
            if (e.stamp == stamp_) return;
            e.stamp = stamp_;
            if (Meets(e.box, q) && accept(e)) found_.push_back(slot);
        };
        const int64_t c0 = Column(q.left), c1 = Column(q.right), r0 = Row(q.top), r1 = Row(q.bottom);
        const int64_t cellCount = q.everything ? INT64_MAX : (c1 - c0 + 1) * (r1 - r0 + 1);
        if (q.everything || cellCount > static_cast<int64_t>(entries_.size())) {
            for (size_t slot = 0; slot < entries_.size(); ++slot) consider(static_cast<int32_t>(slot));
            return;
        }
        for (int64_t r = r0; r <= r1; ++r)
            for (int64_t c = c0; c <= c1; ++c) {
                const Cell& cell = cells_[static_cast<size_t>(r * nx_ + c)];
                const int32_t* slots = SlotsOf(cell);
                for (int32_t n = 0; n < cell.count; ++n) consider(slots[n]);
            }
        for (int32_t slot : big_) consider(slot);
        if (!Inside(q))
            for (int32_t slot : far_) consider(slot);
    }

    void Sync(const CRoom& room) {
        const RoomListChanges& changes = ListChanges();
        if (&room != room_ || changes.rebuilt != rebuilt_ || changes.reordered != reordered_ ||
            room.r_instance.size() < entries_.size()) {
            Rebuild(room);
            return;
        }
        // Instances appended since: the active list only grows at its end between rebuilds.
        for (size_t n = entries_.size(); n < room.r_instance.size(); ++n) Add(room.r_instance[n].get());
    }

    void Rebuild(const CRoom& room) {
        ++stats_.rebuilds;
        ++version_;
        room_ = &room;
        rebuilt_ = ListChanges().rebuilt;
        reordered_ = ListChanges().reordered;
        entries_.clear();
        placements_.clear();
        stale_.clear();
        big_.clear();
        far_.clear();
        spills_.clear();
        free_spills_.clear();

        // Cells about as large as the typical box, so that most boxes touch one to four.
        const int64_t width = std::clamp<int64_t>(room.r_width, 1, int64_t{1} << 24);
        const int64_t height = std::clamp<int64_t>(room.r_height, 1, int64_t{1} << 24);
        int64_t sum = 0, counted = 0;
        for (const auto& instance : room.r_instance) {
            const RBox& b = instance->i_bbox;
            if (b.right < -width || b.left > 2 * width || b.bottom < -height || b.top > 2 * height) continue;
            sum += std::min<int64_t>(int64_t{b.right} - b.left + 1, width) +
                   std::min<int64_t>(int64_t{b.bottom} - b.top + 1, height);
            ++counted;
        }
        const int64_t typical = counted ? std::max<int64_t>(1, sum / (2 * counted)) : 32;
        shift_ = std::clamp(static_cast<int>(std::bit_width(static_cast<uint64_t>(typical))), kMinShift,
                            kMaxShift);
        for (;;) {
            const int64_t cell = int64_t{1} << shift_;
            x0_ = -2 * cell;
            y0_ = -2 * cell;
            nx_ = (width + 4 * cell + cell - 1) >> shift_;
            ny_ = (height + 4 * cell + cell - 1) >> shift_;
            if (nx_ * ny_ <= kMaxCells || shift_ >= 30) break;
            ++shift_;
        }
        cells_.assign(static_cast<size_t>(nx_ * ny_), Cell{});
        entries_.reserve(room.r_instance.size());
        placements_.reserve(room.r_instance.size());
        for (const auto& instance : room.r_instance) Add(instance.get());
    }

    void Add(CInstance* instance) {
        const auto slot = static_cast<int32_t>(entries_.size());
        Entry& e = entries_.emplace_back();
        e.list_rank = instance->i_listorder;
        e.list_object = instance->i_listpos >= 0 ? instance->i_listobject : -1;
        e.list_pos = instance->i_listpos;
        e.box = instance->i_bbox;
        placements_.emplace_back().instance = instance;
        instance->i_broadslot = slot;
        MarkStale(slot);
    }

    void MarkStale(int32_t slot) {
        ++version_;
        Placement& p = placements_[static_cast<size_t>(slot)];
        if (p.stale) return;
        p.stale = true;
        stale_.push_back(slot);
    }

    // Files every entry whose box changed since it was last filed.
    void Flush() {
        for (const int32_t slot : stale_) {
            placements_[static_cast<size_t>(slot)].stale = false;
            Place(slot);
        }
        stale_.clear();
    }

    Filing FilingOf(const RBox& b) const {
        Filing f;
        if (b.right < x0_ || b.left >= x0_ + (nx_ << shift_) || b.bottom < y0_ || b.top >= y0_ + (ny_ << shift_)) {
            f.where = Where::Far;
            return f;
        }
        f.c0 = static_cast<int32_t>(Column(b.left));
        f.c1 = static_cast<int32_t>(Column(b.right));
        f.r0 = static_cast<int32_t>(Row(b.top));
        f.r1 = static_cast<int32_t>(Row(b.bottom));
        f.where = (int64_t{f.c1} - f.c0 + 1) * (int64_t{f.r1} - f.r0 + 1) > kMaxCellsPerEntry ? Where::Big : Where::Grid;
        return f;
    }

    // Files an entry's box in the cells (or the lists outside them) where it now belongs.
    void Place(int32_t slot) {
        const Entry& e = entries_[static_cast<size_t>(slot)];
        Placement& p = placements_[static_cast<size_t>(slot)];
        const Filing f = FilingOf(e.box);
        const bool same = f.where == p.filed.where &&
                          (f.where != Where::Grid ||
                           (f.c0 == p.filed.c0 && f.c1 == p.filed.c1 && f.r0 == p.filed.r0 && f.r1 == p.filed.r1));
        if (same) return;
        Remove(slot);
        p.filed = f;
        if (f.where == Where::Far) {
            far_.push_back(slot);
        } else if (f.where == Where::Big) {
            big_.push_back(slot);
        } else {
            for (int64_t r = f.r0; r <= f.r1; ++r)
                for (int64_t c = f.c0; c <= f.c1; ++c) Insert(cells_[static_cast<size_t>(r * nx_ + c)], slot);
        }
    }

    void Remove(int32_t slot) {
        const Filing& p = placements_[static_cast<size_t>(slot)].filed;
        auto drop = [slot](std::vector<int32_t>& list) {
            const auto it = std::find(list.begin(), list.end(), slot);
            if (it == list.end()) return;
            *it = list.back();
            list.pop_back();
        };
        if (p.where == Where::Far) {
            drop(far_);
        } else if (p.where == Where::Big) {
            drop(big_);
        } else if (p.where == Where::Grid) {
            for (int64_t r = p.r0; r <= p.r1; ++r)
                for (int64_t c = p.c0; c <= p.c1; ++c) Erase(cells_[static_cast<size_t>(r * nx_ + c)], slot);
        }
    }

    const int32_t* SlotsOf(const Cell& cell) const {
        return cell.count <= kInlineSlots ? cell.slots : spills_[static_cast<size_t>(cell.slots[0])].data();
    }

    void Insert(Cell& cell, int32_t slot) {
        if (cell.count < kInlineSlots) {
            cell.slots[cell.count++] = slot;
            return;
        }
        if (cell.count == kInlineSlots) {
            int32_t spill;
            if (free_spills_.empty()) {
                spill = static_cast<int32_t>(spills_.size());
                spills_.emplace_back();
            } else {
                spill = free_spills_.back();
                free_spills_.pop_back();
            }
            std::vector<int32_t>& list = spills_[static_cast<size_t>(spill)];
            list.assign(cell.slots, cell.slots + kInlineSlots);
            cell.slots[0] = spill;
        }
        spills_[static_cast<size_t>(cell.slots[0])].push_back(slot);
        ++cell.count;
    }

    void Erase(Cell& cell, int32_t slot) {
        if (cell.count <= kInlineSlots) {
            for (int32_t n = 0; n < cell.count; ++n)
                if (cell.slots[n] == slot) {
                    cell.slots[n] = cell.slots[--cell.count];
                    return;
                }
            return;
        }
        const int32_t spill = cell.slots[0];
        std::vector<int32_t>& list = spills_[static_cast<size_t>(spill)];
        const auto it = std::find(list.begin(), list.end(), slot);
        if (it == list.end()) return;
        *it = list.back();
        list.pop_back();
        if (--cell.count > kInlineSlots) return;
        std::copy(list.begin(), list.end(), cell.slots);
        list.clear();
        free_spills_.push_back(spill);
    }

    int64_t Column(int64_t x) const { return std::clamp<int64_t>((x - x0_) >> shift_, 0, nx_ - 1); }
    int64_t Row(int64_t y) const { return std::clamp<int64_t>((y - y0_) >> shift_, 0, ny_ - 1); }
    bool Inside(const QueryRegion& q) const {
        return q.left >= x0_ && q.right < x0_ + (nx_ << shift_) && q.top >= y0_ &&
               q.bottom < y0_ + (ny_ << shift_);
    }

    static void OnBoxChangedThunk(CInstance& instance);

    bool listening_ = false;
    const CRoom* room_ = nullptr;
    uint64_t rebuilt_ = 0, reordered_ = 0;
    std::vector<Entry> entries_;
    std::vector<Placement> placements_;
    std::vector<Cell> cells_;
    std::vector<std::vector<int32_t>> spills_;
    std::vector<int32_t> free_spills_;
    std::vector<int32_t> big_, far_, found_, order_, outsiders_, stale_, corner_of_;
    std::vector<std::pair<int32_t, int32_t>> pairs_;
    std::vector<uint32_t> fill_, corners_;
    std::vector<Entry> sorted_;
    uint64_t version_ = 1; // 0 stands for no index
    int shift_ = 5;
    int64_t x0_ = 0, y0_ = 0, nx_ = 1, ny_ = 1;
    uint32_t stamp_ = 0;
    BroadPhaseStats stats_;
};

Index& TheIndex() {
    static Index index;
    return index;
}

bool& Enabled() {
    static bool enabled = true;
    return enabled;
}

void Index::OnBoxChangedThunk(CInstance& instance) {
    TheIndex().BoxChanged(instance);
}

int64_t FloorClamped(double v) {
    constexpr double kLimit = 4e18;
    if (v <= -kLimit) return -(int64_t{1} << 62);
    if (v >= kLimit) return int64_t{1} << 62;
    return static_cast<int64_t>(std::floor(v));
}

} // namespace

void SetBroadPhaseEnabled(bool enabled) {
    Enabled() = enabled;
}

bool BroadPhaseEnabled() {
    return Enabled();
}

void InstallBroadPhase() {
    TheIndex().Listen();
}

QueryRegion RegionOf(double x1, double y1, double x2, double y2) {
    QueryRegion q;
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) {
        q.everything = true;
        return q;
    }
    q.left = FloorClamped(std::min(x1, x2));
    q.right = FloorClamped(std::max(x1, x2));
    q.top = FloorClamped(std::min(y1, y2));
    q.bottom = FloorClamped(std::max(y1, y2));
    return q;
}

void BroadPhaseQuery(const CRoom& room, const QueryRegion& region, CandidateOrder order,
                     std::vector<CInstance*>& out) {
    TheIndex().Query(room, region, order, out);
}

void BroadPhaseListPositions(const CRoom& room, const QueryRegion& region, int32_t object,
                             std::vector<int32_t>& out) {
    TheIndex().QueryList(room, region, object, out);
}

bool BroadPhaseListPairs(const CRoom& room, int32_t a, int32_t b, std::vector<uint32_t>& first,
                         std::vector<int32_t>& positions) {
    return TheIndex().ListPairs(room, a, b, first, positions);
}

uint64_t BroadPhaseVersion(const CRoom& room) {
    return TheIndex().Version(room);
}

BroadPhaseStats CurrentBroadPhaseStats() {
    return TheIndex().Stats();
}

} // namespace kestrin
