/*
 * Keeps a priority queue of (value, priority) pairs in two parallel arrays, registers its script
 * routines, and beside the arrays keeps an index of two heaps of array positions, one ordered for
 * the minimum and one for the maximum. Every edit to the arrays is reported to a built index
 * through call pairs: Added after an append, Removing before and Moved after a swap-removal, and
 * Changing before and Changed after a priority is stored. CDS_Priority::Index builds the index
 * lazily and gives it up when priorities are not separated. After a failed build it retries only
 * once enough changes have passed.
 */
#include "script/ds_priority.h"

#include <cmath>
#include <iterator>

#include "script/builtin_args.h"

namespace kestrin {

// A function-local static, so one table is shared by every caller and created on first use.
DsTable<CDS_Priority>& CDS_Priority::Table() {
    static DsTable<CDS_Priority> table;
    return table;
}

bool DsPriorityIndex::CountIn(double v) {
    if (std::isnan(v)) return false;
    const auto [at, added] = reals_.try_emplace(v, 0);
    ++at->second;
    // An identical real is accepted, since equal priorities are then broken by position.
    if (!added) return true;
    // Three times the precision: the differences the comparison takes are rounded.
    const double gap = 3 * precision_;
    // Written as a negated greater-than so that a NaN difference also fails.
    if (at != reals_.begin() && !(v - std::prev(at)->first > gap)) return false;
    if (std::next(at) != reals_.end() && !(std::next(at)->first - v > gap)) return false;
    return true;
}

// A real that is not counted is ignored, and a count reaching zero removes its entry.
void DsPriorityIndex::CountOut(double v) {
    const auto at = reals_.find(v);
    if (at != reals_.end() && --at->second == 0) reals_.erase(at);
}

void DsPriorityIndex::Drop() {
    built_ = false;
    reals_.clear();
    for (Heap* h : {&min_, &max_}) {
        h->slots.clear();
        h->where.clear();
    }
}

// The precision is read afresh on each build, so Index can rebuild when it changes.
bool DsPriorityIndex::Build(const std::vector<DsValue>& p) {
    Drop();
    precision_ = ds_detail::precision;
    // Also rejects a NaN precision.
    if (!(precision_ > 0)) return false;
    for (const DsValue& v : p)
        if (v.IsReal() && !CountIn(v.val())) {
            Drop();
            return false;
        }
    for (Heap* h : {&min_, &max_}) {
        h->slots.resize(p.size());
        h->where.resize(p.size());
        // Starts from the identity layout: slot i holds position i.
        for (size_t i = 0; i < p.size(); ++i) Place(*h, i, static_cast<uint32_t>(i));
        // Sifts down every parent from the last one to the root; with 5 pairs, i runs 1 then 0.
        for (size_t i = p.size() / 2; i-- > 0;) Down(p, *h, i);
    }
    built_ = true;
    return true;
}

// A sign of -1 puts smaller priorities above, and 1 puts larger ones above. Equal priorities put
// the smaller position above, which matches the scan's first-in-array choice.
bool DsPriorityIndex::Above(const std::vector<DsValue>& p, const Heap& h, uint32_t a, uint32_t b) {
    const int c = CompareValues(p[a], p[b]);
    return c != 0 ? c == h.sign : a < b;
}

// Keeps where as the inverse of slots, so each position's slot can be found without a search.
void DsPriorityIndex::Place(Heap& h, size_t slot, uint32_t position) {
    h.slots[slot] = position;
    h.where[position] = static_cast<uint32_t>(slot);
}

// Holds the moving position aside, shifts each parent that it goes above down one level, then
// places the position once.
void DsPriorityIndex::Up(const std::vector<DsValue>& p, Heap& h, size_t slot) {
    const uint32_t position = h.slots[slot];
    while (slot > 0) {
        const size_t parent = (slot - 1) / 2;
        if (!Above(p, h, position, h.slots[parent])) break;
        Place(h, slot, h.slots[parent]);
        slot = parent;
    }
    Place(h, slot, position);
}

void DsPriorityIndex::Down(const std::vector<DsValue>& p, Heap& h, size_t slot) {
    const uint32_t position = h.slots[slot];
    const size_t n = h.slots.size();
    for (;;) {
        size_t child = 2 * slot + 1;
        if (child >= n) break;
        // Follows whichever child goes above its sibling, so the parent still goes above both
        // children after the swap.
        if (child + 1 < n && Above(p, h, h.slots[child + 1], h.slots[child])) ++child;
        if (!Above(p, h, h.slots[child], position)) break;
        Place(h, slot, h.slots[child]);
        slot = child;
    }
    Place(h, slot, position);
}

// Must be called after the new priority is appended to p.
bool DsPriorityIndex::Added(const std::vector<DsValue>& p) {
    const DsValue& v = p.back();
    if (v.IsReal() && !CountIn(v.val())) {
        Drop();
        return false;
    }
    const auto position = static_cast<uint32_t>(p.size() - 1);
    for (Heap* h : {&min_, &max_}) {
        h->slots.push_back(position);
        // The new position's slot is its own last slot, since slots and where grow together.
        h->where.push_back(static_cast<uint32_t>(h->slots.size() - 1));
        Up(p, *h, h->slots.size() - 1);
    }
    return true;
}

// Runs before the arrays change, so p[m] is still the leaving priority. The entry for m in where
// stays until Moved pops it.
void DsPriorityIndex::Removing(const std::vector<DsValue>& p, size_t m) {
    if (p[m].IsReal()) CountOut(p[m].val());
    for (Heap* h : {&min_, &max_}) {
        const size_t slot = h->where[m];
        const size_t last = h->slots.size() - 1;
        if (slot != last) {
            // The position in the heap's last slot, which need not be the last array position.
            const uint32_t moved = h->slots[last];
            Place(*h, slot, moved);
            h->slots.pop_back();
            // The pair put in the gap may belong above or below it.
            Up(p, *h, slot);
            // Reads where again, because Up may already have moved the pair.
            Down(p, *h, h->where[moved]);
        } else {
            h->slots.pop_back();
        }
    }
}

// from is the old last array position and m is where its pair now sits. When they are equal, the
// removed pair was the last one and its slot is already gone.
void DsPriorityIndex::Moved(const std::vector<DsValue>& p, size_t from, size_t m) {
    for (Heap* h : {&min_, &max_}) {
        if (from == m) {
            h->where.pop_back();
            continue;
        }
        const size_t slot = h->where[from];
        Place(*h, slot, static_cast<uint32_t>(m));
        h->where.pop_back();
        // Same priority at a lower position: it can only rise.
        Up(p, *h, slot);
    }
}

// p[m] must still hold the old priority here, so that the right real is counted out.
bool DsPriorityIndex::Changing(const std::vector<DsValue>& p, size_t m, const RValue& priority) {
    if (p[m].IsReal()) CountOut(p[m].val());
    if (priority.IsReal() && !CountIn(priority.val())) {
        Drop();
        return false;
    }
    return true;
}

// Only one of Up and Down can move the pair; Down reads where again after Up.
void DsPriorityIndex::Changed(const std::vector<DsValue>& p, size_t m) {
    for (Heap* h : {&min_, &max_}) {
        const size_t slot = h->where[m];
        Up(p, *h, slot);
        Down(p, *h, h->where[m]);
    }
}

// Any non-negative sign selects the maximum heap.
int64_t DsPriorityIndex::Top(int sign) const {
    const Heap& h = sign < 0 ? min_ : max_;
    return h.slots.empty() ? -1 : h.slots[0];
}

// Changed drops the index and clears the failure state, so the next query may build again.
void CDS_Priority::Clear() {
    i_val.clear();
    i_priority.clear();
    Changed();
}

// Changes are counted even without an index, because they feed the retry rule in Index.
void CDS_Priority::Add(const RValue& value, const RValue& priority) {
    i_val.emplace_back(value);
    i_priority.emplace_back(priority);
    ++changes_;
    if (index_.Built() && !index_.Added(i_priority)) Failed();
}

// Const for callers but builds into mutable state, so a query can build the index.
DsPriorityIndex* CDS_Priority::Index() const {
    if (!indexed_ || i_priority.size() < kIndexFrom) return nullptr;
    // A changed precision invalidates the separation check, so it falls through to a rebuild.
    if (index_.Built() && index_.Precision() == ds_detail::precision) return &index_;
    // Priorities that were not separated are looked at again once as many changes as there
    // are pairs have passed, so that the failed builds cost no more than the scans.
    if (failed_ && changes_ < i_priority.size()) return nullptr;
    // For example, with 100 pairs after a failure, the 100th later change allows this rebuild.
    changes_ = 0;
    failed_ = !index_.Build(i_priority);
    return failed_ ? nullptr : &index_;
}

// A linear scan that finds the first equal value in array order; later duplicates are never
// reached.
int64_t CDS_Priority::Match(const RValue& value) const {
    for (size_t b = 0; b < i_val.size(); ++b)
        if (CompareValues(i_val[b], value) == 0) return static_cast<int64_t>(b);
    return -1;
}

void CDS_Priority::Change(const RValue& value, const RValue& priority) {
    const int64_t m = Match(value);
    if (m < 0) return;
    const auto at = static_cast<size_t>(m);
    ++changes_;
    const bool built = index_.Built();
    // The order is fixed: Changing needs the old priority still stored, and Changed needs the new
    // one.
    const bool keep = built && index_.Changing(i_priority, at, priority);
    // Changing has already dropped the index; this starts the wait before the next rebuild.
    if (built && !keep) Failed();
    i_priority[at] = DsValue(priority);
    if (keep) index_.Changed(i_priority, at);
}

RValue CDS_Priority::Find(const RValue& value) const {
    const int64_t m = Match(value);
    return m >= 0 ? i_priority[static_cast<size_t>(m)].Value() : RValue();
}

// An unmatched value gives -1, which Take ignores.
void CDS_Priority::Delete(const RValue& value) {
    (void)Take(Match(value));
}

// May build the index first; the heap top and the scan agree whenever the index exists.
int64_t CDS_Priority::Extreme(int sign) const {
    if (const DsPriorityIndex* index = Index()) return index->Top(sign);
    return Scan(sign);
}

// The strict comparison keeps the earliest of equal priorities. For example, with [3, 1, 1] and
// sign -1, m becomes 1 and stays 1.
int64_t CDS_Priority::Scan(int sign) const {
    if (i_priority.empty()) return -1;
    size_t m = 0;
    for (size_t b = 1; b < i_priority.size(); ++b)
        if (CompareValues(i_priority[b], i_priority[m]) * sign > 0) m = b;
    return static_cast<int64_t>(m);
}

// Removing must see the arrays before the swap-removal and Moved after it. Every caller passes -1
// or a valid position, so the arrays are non-empty here.
RValue CDS_Priority::Take(int64_t m) {
    if (m < 0) return RValue();
    const size_t at = static_cast<size_t>(m);
    const size_t last = i_val.size() - 1;
    ++changes_;
    if (index_.Built()) index_.Removing(i_priority, at);
    // Copied out before the last pair is moved over it.
    RValue value = i_val[at].Value();
    if (at != last) {
        i_val[at] = std::move(i_val.back());
        i_priority[at] = std::move(i_priority.back());
    }
    i_val.pop_back();
    i_priority.pop_back();
    if (index_.Built()) index_.Moved(i_priority, last, at);
    return value;
}

// Writes the header, the count, every priority, then every value; ReadFields reads back in the
// same order.
std::string CDS_Priority::WriteToString() const {
    CStream stream;
    stream.WriteInteger(kHeader);
    stream.WriteInteger(static_cast<int32_t>(i_val.size()));
    WriteStoredValues(stream, i_priority.data(), i_priority.size());
    WriteStoredValues(stream, i_val.data(), i_val.size());
    return StoredText(stream);
}

void CDS_Priority::ReadFields(CStream& stream) {
    const int32_t count = stream.ReadInteger();
    // Priorities and values both follow: the count must fit twice.
    if (count >= 0) stream.CheckCount(2 * static_cast<int64_t>(count), kStoredValueMinBytes);
    ReadStoredValues(stream, count, i_priority);
    ReadStoredValues(stream, count, i_val);
}

namespace {

using Priority = CDS_Priority;

// An id that finds no queue does nothing and leaves the result unset.
ROUTINE(ds_priority_add) {
    if (Priority* p = DsFind<Priority>(a[0])) p->Add(a[1], a[2]);
}
ROUTINE(ds_priority_change_priority) {
    if (Priority* p = DsFind<Priority>(a[0])) p->Change(a[1], a[2]);
}
ROUTINE(ds_priority_find_priority) {
    if (const Priority* p = DsFind<Priority>(a[0])) r = p->Find(a[1]);
}
ROUTINE(ds_priority_delete_value) {
    if (Priority* p = DsFind<Priority>(a[0])) p->Delete(a[1]);
}
ROUTINE(ds_priority_delete_min) {
    if (Priority* p = DsFind<Priority>(a[0])) r = p->DeleteMin();
}
ROUTINE(ds_priority_find_min) {
    if (const Priority* p = DsFind<Priority>(a[0])) r = p->FindMin();
}
ROUTINE(ds_priority_delete_max) {
    if (Priority* p = DsFind<Priority>(a[0])) r = p->DeleteMax();
}
ROUTINE(ds_priority_find_max) {
    if (const Priority* p = DsFind<Priority>(a[0])) r = p->FindMax();
}

// Each entry's number matches the argument count its routine reads; ds_priority_add, for example,
// reads a[0] to a[2] and is given 3.
constexpr RFunctionSpec kFunctions[] = {
    {"ds_priority_create", DsCreate<Priority>, 0},
    {"ds_priority_destroy", DsDestroy<Priority>, 1},
    {"ds_priority_clear", DsClear<Priority>, 1},
    {"ds_priority_copy", DsCopy<Priority>, 2},
    {"ds_priority_size", DsSize<Priority>, 1},
    {"ds_priority_empty", DsEmpty<Priority>, 1},
    {"ds_priority_add", ds_priority_add, 3},
    {"ds_priority_change_priority", ds_priority_change_priority, 3},
    {"ds_priority_find_priority", ds_priority_find_priority, 2},
    {"ds_priority_delete_value", ds_priority_delete_value, 2},
    {"ds_priority_delete_min", ds_priority_delete_min, 1},
    {"ds_priority_find_min", ds_priority_find_min, 1},
    {"ds_priority_delete_max", ds_priority_delete_max, 1},
    {"ds_priority_find_max", ds_priority_find_max, 1},
    {"ds_priority_write", DsWrite<Priority>, 1},
    {"ds_priority_read", DsRead<Priority>, 2},
};

} // namespace

std::span<const RFunctionSpec> PriorityFunctions() {
    return kFunctions;
}

} // namespace kestrin
