/*
 * Stores a map's pairs sorted by CompareValues, with equal keys in the order they were added, in
 * one of two stores. DsPlainPairs keeps parallel key and value vectors; DsBlockedPairs splits them
 * into blocks, with starts_ holding each block's first position. DsMapOf searches either store by
 * binary search through a Reader. For stores with kOrderedSearch, Add only queues pairs and
 * AddPending later merges them, in one pass when the batch is large. While the blocked store's
 * keys are ordered (no NaN, neighbours exactly equal or well apart), lookups can use a lazily
 * built dense-run or hash index, which every Insert and Erase drops.
 */
#include "script/ds_map.h"
#include "script/builtin_args.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <iterator>
#include <utility>

#include "base/bit_cast.h"

namespace kestrin {

// Both vectors take the pair at the same position, so the i-th key and the i-th value stay a pair.
void DsPlainPairs::Insert(size_t i, DsValue key, DsValue value) {
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(i), std::move(key));
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(i), std::move(value));
}

void DsPlainPairs::Erase(size_t i) {
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i));
}

void DsPlainPairs::Clear() {
    keys_.clear();
    values_.clear();
}

void DsPlainPairs::Assign(std::vector<DsValue>&& keys, std::vector<DsValue>&& values) {
    keys_ = std::move(keys);
    values_ = std::move(values);
}

size_t DsBlockedPairs::BlockOf(size_t i) const {
    // The last block starting at or before i, without branches: the probes of a search jump
    // about unpredictably.
    const size_t* base = starts_.data();
    size_t n = starts_.size();
    // Each step keeps the half whose start is at or before i. With starts_ {0, 64, 128} and i =
    // 100, base first moves to 64 and then stays, returning block 1. This relies on starts_ being
    // non-empty.
    while (n > 1) {
        const size_t half = n / 2;
        base = base[half] <= i ? base + half : base;
        n -= half;
    }
    return static_cast<size_t>(base - starts_.data());
}

const DsBlockedPairs::PairIndex* DsBlockedPairs::CountSearch() const {
    // There is no index below two blocks. Otherwise each call counts one search, and the index is
    // built only once searches exceed size_ / kSearchesPerIndex, so a rarely searched map never
    // pays for it. The short-circuit means single-block maps do not count searches.
    if (blocks_.size() < 2 || ++index_.searches <= size_ / kSearchesPerIndex) return nullptr;
    // The scan costs no more than the index itself; a map whose disorder was deleted regains
    // its fast searches here.
    CheckOrdered();
    // The value pointers point into the blocks, so any Insert or Erase must drop the index. Once
    // values is non-empty, OrderedHit uses the index directly without counting.
    index_.values.reserve(size_);
    for (const Block& block : blocks_)
        for (const DsValue& value : block.values) index_.values.push_back(&value);
    if (ordered_ && DenseRun()) return &index_;
    // Texts keep their byte pointer and their DsValue, reals their number; a null text marks a
    // real key.
    index_.keys.reserve(size_);
    for (const Block& block : blocks_)
        for (const DsValue& key : block.keys) {
            PairIndex::Key entry{};
            if (key.IsReal()) {
                entry.real = key.val();
            } else {
                entry.bytes = key.str().data();
                entry.text = &key;
            }
            index_.keys.push_back(entry);
        }
    // An unordered map gets keys but no hash, so OrderedHit finds nothing and callers go on to
    // OrderedFirst.
    if (ordered_) MakeHash();
    return &index_;
}

bool DsBlockedPairs::DenseRun() const {
    constexpr double kExactLimit = 4503599627370496.0; // 2^52: whole numbers and sums stay exact
    const DsValue& head = blocks_[0].keys[0];
    if (!head.IsReal()) return false;
    const double first = head.val();
    // The run must start at a whole number whose end stays under 2^52, so adding 1.0 never rounds.
    // Keys 5, 6, 7 pass with first 5; keys 5, 7 fail at 7.
    if (!(first == std::floor(first) && std::fabs(first) < kExactLimit &&
          std::fabs(first) + static_cast<double>(size_) < kExactLimit))
        return false;
    double expected = first;
    for (const Block& block : blocks_)
        for (const DsValue& key : block.keys) {
            if (!key.IsReal() || key.val() != expected) return false;
            expected += 1.0;
        }
    index_.dense = true;
    index_.first = first;
    return true;
}

namespace {

constexpr uint64_t kHashFactor = 0x9E3779B97F4A7C15ull;

// Equal reals (+0 and -0 too) and equal texts hash alike; the high bits of the product are
// the slot, so integers, whose low bits are all zero, still spread.
uint64_t RealHash(double v) {
    return (v == 0.0 ? uint64_t{0} : BitCast<uint64_t>(v)) * kHashFactor;
}
uint64_t TextHash(std::string_view text) {
    return (std::hash<std::string_view>{}(text) | 1) * kHashFactor;
}

} // namespace

void DsBlockedPairs::MakeHash() const {
    // The table gets at least twice the key count and at least 16 slots, as a power of two, so it
    // stays at most half full and probing always ends at an empty slot. For example, 100 keys get
    // 256 slots and a shift of 56, taking the top 8 bits of the hash.
    const size_t slots = std::bit_ceil(std::max<size_t>(2 * size_, 16));
    index_.hash.assign(slots, 0);
    index_.shift = 64 - std::countr_zero(slots);
    for (size_t i = 0; i < index_.keys.size(); ++i) {
        const PairIndex::Key& key = index_.keys[i];
        // Only the first of equal keys, which every search of them finds.
        if (i > 0 && SameKey(index_.keys[i - 1], key)) continue;
        const uint64_t h = key.text ? TextHash(key.text->str()) : RealHash(key.real);
        size_t at = static_cast<size_t>(h >> index_.shift);
        while (index_.hash[at] != 0) at = (at + 1) & (slots - 1);
        // Slots hold the key's position plus one, leaving 0 to mean empty.
        index_.hash[at] = static_cast<uint32_t>(i + 1);
    }
}

int64_t DsBlockedPairs::OrderedHit(const RValue& k) const {
    // Until an index exists, each search goes through CountSearch, which may build one.
    const PairIndex* index = index_.values.empty() ? CountSearch() : &index_;
    if (index == nullptr) return -1;
    if (index->dense) {
        // A NaN, a fraction, a text or a number outside the run matches no key.
        if (!k.IsReal()) return -1;
        // d is the key's offset in the run: first 5 and k 7.5 give d 2.5, which truncates to 2 and
        // fails the whole-number check. The last line then rechecks that first plus the offset
        // gives k exactly.
        const double d = k.val() - index->first;
        if (!(d >= 0.0 && d < static_cast<double>(index->values.size()))) return -1;
        const auto at = static_cast<size_t>(d);
        if (static_cast<double>(at) != d) return -1;
        return index->first + static_cast<double>(at) == k.val() ? static_cast<int64_t>(at) : -1;
    }
    if (index->hash.empty()) return -1;
    const size_t mask = index->hash.size() - 1;
    if (k.IsReal()) {
        const double v = k.val();
        // Linear probing starts from the top bits of the hash and runs until a match or an empty
        // slot. Only real keys equal by == match, so +0 finds -0 as well.
        for (size_t at = static_cast<size_t>(RealHash(v) >> index->shift);; at = (at + 1) & mask) {
            const uint32_t e = index->hash[at];
            if (e == 0) return -1;
            const PairIndex::Key& key = index->keys[e - 1];
            if (key.text == nullptr && key.real == v) return e - 1;
        }
    }
    const std::string_view text = k.str();
    // Texts probe the same way; a hit returns the first of equal keys, the only one MakeHash
    // placed.
    for (size_t at = static_cast<size_t>(TextHash(text) >> index->shift);; at = (at + 1) & mask) {
        const uint32_t e = index->hash[at];
        if (e == 0) return -1;
        const PairIndex::Key& key = index->keys[e - 1];
        // The same bytes are the same buffer, so the same text (or both empty).
        if (key.text != nullptr && (key.bytes == text.data() || key.text->str() == text)) return e - 1;
    }
}

size_t DsBlockedPairs::OrderedFirst(const RValue& k, bool above) const {
    // past is the search's cut: with above false it marks the first key comparing >= k, with above
    // true the first key > k.
    const auto past = [&](const DsValue& key) {
        const int c = CompareValues(key, k);
        return above ? c > 0 : c >= 0;
    };
    // First find the leftmost block whose last key is past k, then the leftmost such key inside
    // it. If no block qualifies, the answer is the end, size_.
    size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (past(blocks_[mid].keys.back()))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo == blocks_.size()) return size_;
    const std::vector<DsValue>& keys = blocks_[lo].keys;
    size_t a = 0, b = keys.size();
    while (a < b) {
        const size_t mid = (a + b) / 2;
        if (past(keys[mid]))
            b = mid;
        else
            a = mid + 1;
    }
    // The block's start turns the offset into a position across the whole map.
    return starts_[lo] + a;
}

namespace {

// Sorts (key, arrival) pairs as std::sort of the pairs would: by number, equal numbers (+0 and
// -0 too) by arrival. Whole numbers in a range under twice the batch (ids, counters: the usual
// way a map is filled) are placed by counting, in linear time; the counts are transient and
// take at most 8 bytes per pair.
void SortBatchReals(std::vector<std::pair<double, uint32_t>>& reals) {
    if (reals.size() < 2) return;
    constexpr double kExactLimit = 4503599627370496.0; // 2^52
    double lo = reals[0].first, hi = lo;
    bool whole = true;
    for (const auto& [v, arrival] : reals) {
        whole =
            whole && v > -kExactLimit && v < kExactLimit && v == static_cast<double>(static_cast<int64_t>(v));
        if (!whole) break;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Counting needs exact whole numbers (checked below 2^52 before the cast to int64_t) and a
    // span under twice the count. Otherwise the pairs get an ordinary sort.
    if (!whole || hi - lo >= 2.0 * static_cast<double>(reals.size())) {
        std::sort(reals.begin(), reals.end());
        return;
    }
    // Slot by distance from the least; the pairs come in arrival order, so each slot keeps it.
    std::vector<uint32_t> next(static_cast<size_t>(hi - lo) + 2, 0);
    // Counts go one slot to the right so the running sums below become each value's first place.
    // For values 3, 1, 3, 2 with lo 1, the counts are [0, 1, 1, 2], which sum to [0, 1, 2, 4] and
    // place 1, 2, 3, 3, with the two 3s in arrival order.
    for (const auto& pair : reals) ++next[static_cast<size_t>(pair.first - lo) + 1];
    for (size_t s = 1; s < next.size(); ++s) next[s] += next[s - 1];
    std::vector<std::pair<double, uint32_t>> sorted(reals.size());
    for (const auto& pair : reals) sorted[next[static_cast<size_t>(pair.first - lo)]++] = pair;
    reals = std::move(sorted);
}

} // namespace

bool DsBlockedPairs::AddOrdered(const std::vector<RValue>& keys, const std::vector<RValue>& values) {
    // The true order of keys without NaN: the reals sorted by number (equal ones by when
    // they were added), then the texts.
    std::vector<std::pair<double, uint32_t>> reals;
    std::vector<uint32_t> order;
    // Texts go to order and reals go to reals with their arrival; any NaN key refuses the whole
    // batch before anything is built.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i].IsReal())
            order.push_back(static_cast<uint32_t>(i));
        else if (std::isnan(keys[i].val()))
            return false;
        else
            reals.emplace_back(keys[i].val(), static_cast<uint32_t>(i));
    }
    // This is the exact order the merge uses: reals before texts, reals by value, texts by
    // CompareTexts.
    const auto below = [](const auto& a, const auto& b) {
        if (a.IsReal() != b.IsReal()) return a.IsReal();
        return a.IsReal() ? a.val() < b.val() : ds_detail::CompareTexts(a.str(), b.str()) < 0;
    };
    // Equal keys stay in the order they were added, as one by one puts them.
    // ASCII texts compare in UTF-16 as their bytes do, without decoding. (A wrong order would
    // not go unseen: the merge below checks every neighbour and then declines the batch.)
    const bool ascii = std::all_of(order.begin(), order.end(), [&](uint32_t i) {
        const std::string_view text = keys[i].str();
        return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    });
    if (ascii)
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return keys[a].str() < keys[b].str(); });
    else
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return ds_detail::CompareTexts(keys[a].str(), keys[b].str()) < 0;
        });
    SortBatchReals(reals);
    // The sorted reals fill the front of order, ahead of the already sorted texts.
    order.insert(order.begin(), reals.size(), 0);
    for (size_t i = 0; i < reals.size(); ++i) order[i] = reals[i].second;
    // Straight into full blocks (a batch comes when a map is being filled, more often than
    // changed after), with no merged arrays between: at 50,000 pairs those were two fresh
    // 800 KiB allocations, faulted in page by page.
    std::vector<Block> merged;
    std::vector<size_t> starts;
    // Each block is filled to kBlockLimit, except the last, which may be partly full.
    merged.reserve((size_ + keys.size()) / kBlockLimit + 1);
    starts.reserve(merged.capacity());
    size_t count = 0, next = 0;
    bool separated = true;
    const DsValue* last = nullptr;
    const auto put = [&](DsValue key, DsValue value) {
        // Every neighbour in the merged result is checked. One that is not Separated clears
        // separated, and from then on the pass adds nothing.
        if (last != nullptr && !Separated(*last, key)) separated = false;
        if (count % kBlockLimit == 0) {
            merged.emplace_back();
            starts.push_back(count);
        }
        Block& block = merged.back();
        block.keys.push_back(std::move(key));
        block.values.push_back(std::move(value));
        last = &block.keys.back();
        ++count;
    };
    // The batch is read in sorted order, which jumps about the arrays of a large batch: the
    // pairs a few steps ahead are fetched early (about a quarter of the time of a batch of
    // 50,000 ids went in waiting for them).
    constexpr size_t kAhead = 16;
    const auto take = [&]() {
        if (next + kAhead < order.size()) {
            __builtin_prefetch(&keys[order[next + kAhead]]);
            __builtin_prefetch(&values[order[next + kAhead]]);
        }
        put(DsValue(keys[order[next]]), DsValue(values[order[next]]));
    };
    // Before each existing pair, the batch pairs strictly below its key go in, so a batch key
    // equal to an existing one lands after it, where AddNow would put it.
    ForEach([&](const DsValue& key, const DsValue& value) {
        for (; separated && next < order.size() && below(keys[order[next]], key); ++next) take();
        if (separated) put(key, value);
    });
    for (; separated && next < order.size(); ++next) take();
    // On failure the map is untouched, and AddPending then adds the batch one pair at a time.
    if (!separated) return false;
    blocks_ = std::move(merged);
    starts_ = std::move(starts);
    size_ = count;
    // The new blocks invalidate the index's pointers. The map is ordered by construction and tied
    // to the current precision.
    index_.Drop();
    ordered_ = true;
    orderedPrecision_ = ds_detail::precision;
    return true;
}

bool DsBlockedPairs::Separated(const DsValue& before, const DsValue& after) {
    // Texts follow reals. Two texts must be equal or rising by CompareTexts, and a real after a
    // text fails.
    if (!before.IsReal())
        return !after.IsReal() &&
               (before.str() == after.str() || ds_detail::CompareTexts(before.str(), after.str()) < 0);
    if (!after.IsReal()) return true;
    // Three times the precision, not two: the differences the comparison takes are rounded.
    // NaN gives a NaN difference and fails.
    return after.val() == before.val() || after.val() - before.val() > 3 * ds_detail::precision;
}

bool DsBlockedPairs::SameKey(const PairIndex::Key& a, const PairIndex::Key& b) {
    // A null text marks a real; reals compare by ==, texts by their bytes.
    if ((a.text == nullptr) != (b.text == nullptr)) return false;
    return a.text == nullptr ? a.real == b.real : a.text->str() == b.text->str();
}

size_t DsBlockedPairs::OrderedLast(size_t hit) const {
    if (index_.dense) return hit; // no two keys alike
    while (hit + 1 < index_.keys.size() && SameKey(index_.keys[hit + 1], index_.keys[hit])) ++hit;
    return hit;
}

void DsBlockedPairs::CheckOrdered() const {
    // Records the precision it judged under. A zero or negative precision never counts as ordered,
    // and the scan stops at the first fault.
    orderedPrecision_ = ds_detail::precision;
    ordered_ = ds_detail::precision > 0;
    const DsValue* previous = nullptr;
    for (const Block& block : blocks_) {
        for (const DsValue& key : block.keys) {
            if (!ordered_) return;
            if (key.IsReal() && std::isnan(key.val())) ordered_ = false;
            if (previous != nullptr && !Separated(*previous, key)) ordered_ = false;
            previous = &key;
        }
    }
}

size_t DsBlockedPairs::Reader::Find(size_t at) {
    // Caches the block holding position at, its range [begin_, end_) and its key array, and
    // returns the offset of at inside that block.
    block_ = pairs_.BlockOf(at);
    begin_ = pairs_.starts_[block_];
    end_ = begin_ + pairs_.blocks_[block_].Size();
    keys_ = pairs_.blocks_[block_].keys.data();
    return at - begin_;
}

void DsBlockedPairs::Insert(size_t i, DsValue key, DsValue value) {
    if (blocks_.empty()) {
        blocks_.emplace_back();
        starts_.push_back(0);
    }
    // The end of the map goes to the last block, a block's first position to that block.
    const size_t b = i == size_ ? blocks_.size() - 1 : BlockOf(i);
    Block& block = blocks_[b];
    // Ordering is only tracked while the precision matches the one it was judged under. A new key
    // can clear ordered_ but never set it; that is left to CheckOrdered.
    if (ordered_ && orderedPrecision_ == ds_detail::precision) {
        const auto at = i - starts_[b];
        // The neighbours: the key before (maybe the previous block's last) and the one at i.
        const DsValue* before =
            at > 0 ? &block.keys[at - 1] : (b > 0 ? &blocks_[b - 1].keys.back() : nullptr);
        const DsValue* after = at < block.Size() ? &block.keys[at] : nullptr;
        if ((key.IsReal() && std::isnan(key.val())) || (before && !Separated(*before, key)) ||
            (after && !Separated(key, *after)))
            ordered_ = false;
    }
    const auto at = static_cast<std::ptrdiff_t>(i - starts_[b]);
    DsValue::InsertAt(block.keys, static_cast<size_t>(at), std::move(key));
    DsValue::InsertAt(block.values, static_cast<size_t>(at), std::move(value));
    ++size_;
    index_.Drop();
    // Later blocks start one position further on; a block grown past kBlockLimit splits in two.
    for (size_t k = b + 1; k < starts_.size(); ++k) ++starts_[k];
    if (block.Size() > kBlockLimit) Split(b);
}

void DsBlockedPairs::Split(size_t b) {
    Block tail;
    {
        Block& block = blocks_[b];
        // The block keeps the first half and the tail takes the rest: of 9 pairs, 4 stay and 5
        // move.
        const auto keep = static_cast<std::ptrdiff_t>(block.Size() / 2);
        std::move(block.keys.begin() + keep, block.keys.end(), std::back_inserter(tail.keys));
        std::move(block.values.begin() + keep, block.values.end(), std::back_inserter(tail.values));
        block.keys.erase(block.keys.begin() + keep, block.keys.end());
        block.values.erase(block.values.begin() + keep, block.values.end());
    }
    const auto after = static_cast<std::ptrdiff_t>(b + 1);
    // The tail starts right after what stayed, and goes in after block b.
    starts_.insert(starts_.begin() + after, starts_[b] + blocks_[b].Size());
    blocks_.insert(blocks_.begin() + after, std::move(tail));
}

void DsBlockedPairs::Erase(size_t i) {
    const size_t b = BlockOf(i);
    Block& block = blocks_[b];
    const auto at = static_cast<std::ptrdiff_t>(i - starts_[b]);
    DsValue::EraseAt(block.keys, static_cast<size_t>(at));
    DsValue::EraseAt(block.values, static_cast<size_t>(at));
    --size_;
    index_.Drop();
    // Later blocks start one position earlier; a block shrunk below a quarter of kBlockLimit is
    // joined with a neighbour.
    for (size_t k = b + 1; k < starts_.size(); ++k) --starts_[k];
    if (block.Size() < kBlockLimit / 4) Join(b);
}

void DsBlockedPairs::Join(size_t b) {
    const auto remove = [&](size_t k) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(k));
        starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(k));
    };
    // An empty block holds no positions, so dropping it and its start leaves the other starts
    // right.
    if (blocks_[b].Size() == 0) {
        remove(b);
        return;
    }
    // Into the left block, so that the starts of both stay right.
    size_t left = b, right = b + 1;
    // The right neighbour is tried first, then the left. If neither fits within kBlockLimit, the
    // small block stays as it is.
    if (right == blocks_.size() || blocks_[b].Size() + blocks_[right].Size() > kBlockLimit) {
        if (b == 0 || blocks_[b - 1].Size() + blocks_[b].Size() > kBlockLimit) return;
        left = b - 1;
        right = b;
    }
    Block& into = blocks_[left];
    Block& from = blocks_[right];
    std::move(from.keys.begin(), from.keys.end(), std::back_inserter(into.keys));
    std::move(from.values.begin(), from.values.end(), std::back_inserter(into.values));
    remove(right);
}

void DsBlockedPairs::Clear() {
    blocks_.clear();
    starts_.clear();
    size_ = 0;
    index_.Drop();
    // NaN equals no precision, so Insert stops tracking order until CheckOrdered judges it again.
    orderedPrecision_ = std::numeric_limits<double>::quiet_NaN();
}

void DsBlockedPairs::Assign(std::vector<DsValue>&& keys, std::vector<DsValue>&& values, size_t fill) {
    Clear();
    for (size_t i = 0; i < keys.size(); ++i) {
        // Every fill pairs begin a new block, so fill must not be zero. Ordering is not judged
        // here and is left to CheckOrdered.
        if (i % fill == 0) {
            blocks_.emplace_back();
            starts_.push_back(i);
        }
        blocks_.back().keys.push_back(std::move(keys[i]));
        blocks_.back().values.push_back(std::move(values[i]));
    }
    size_ = keys.size();
    orderedPrecision_ = std::numeric_limits<double>::quiet_NaN();
}

template <class Store> int64_t DsMapOf<Store>::Lower(const RValue& k) const {
    // With an ordered store, this returns an exact hit, else the first key comparing >= k, which
    // also catches keys that CompareValues, but not ==, calls equal. It returns -1 when every key
    // is below k.
    if constexpr (kOrderedSearch) {
        if (pairs_.Ordered()) {
            const int64_t hit = pairs_.OrderedHit(k);
            if (hit >= 0) return hit;
            const size_t a = pairs_.OrderedFirst(k, false);
            return a == pairs_.Size() ? -1 : static_cast<int64_t>(a);
        }
    }
    Reader key(pairs_);
    return LowerIndex(key, k);
}

template <class Store> int64_t DsMapOf<Store>::LowerIndex(Reader& key, const RValue& k) const {
    int64_t lo = 0, hi = static_cast<int64_t>(pairs_.Size()) - 1;
    // Binary search narrows the range to eight candidates, then a scan finds the first key >= k;
    // -1 when there is none.
    while (hi - lo > 7) {
        const int64_t mid = (lo + hi) / 2;
        if (key.Compare(mid, k) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int64_t a = lo; a <= hi; ++a)
        if (key.Compare(a, k) >= 0) return a;
    return -1;
}

template <class Store> int64_t DsMapOf<Store>::Upper(const RValue& k) const {
    if constexpr (kOrderedSearch) {
        if (pairs_.Ordered()) {
            const int64_t hit = pairs_.OrderedHit(k);
            // On a hit, the last of the equal run; otherwise one before the first key > k, which
            // is -1 when no key is <= k.
            if (hit >= 0) return static_cast<int64_t>(pairs_.OrderedLast(static_cast<size_t>(hit)));
            return static_cast<int64_t>(pairs_.OrderedFirst(k, true)) - 1;
        }
    }
    Reader key(pairs_);
    int64_t lo = 0, hi = static_cast<int64_t>(pairs_.Size()) - 1;
    // Mirrors LowerIndex: finds the last key <= k, scanning the final eight candidates from the
    // top.
    while (hi - lo > 7) {
        const int64_t mid = (lo + hi) / 2;
        if (key.Compare(mid, k) > 0)
            hi = mid - 1;
        else
            lo = mid;
    }
    for (int64_t a = hi; a >= lo; --a)
        if (key.Compare(a, k) <= 0) return a;
    return -1;
}

template <class Store> int64_t DsMapOf<Store>::Match(Reader& pairs, const RValue& key) const {
    const int64_t a = LowerIndex(pairs, key);
    // A match is the first key >= key that also compares equal.
    return a >= 0 && pairs.Compare(a, key) == 0 ? a : -1;
}

template <class Store> void DsMapOf<Store>::AddNow(const RValue& key, const RValue& value) const {
    // The pair goes after the last key <= key, so equal keys keep the order they were added: keys
    // 1, 2, 2, 5 take a new 2 at position 3.
    pairs_.Insert(static_cast<size_t>(Upper(key) + 1), DsValue(key), DsValue(value));
}

template <class Store> void DsMapOf<Store>::Add(const RValue& key, const RValue& value) {
    if constexpr (kOrderedSearch) {
        // The pair is only queued here; it reaches the store in AddPending.
        pendingKeys_.push_back(key);
        pendingValues_.push_back(value);
    } else {
        AddNow(key, value);
    }
}

template <class Store> void DsMapOf<Store>::AddPending() const {
    // The queues are moved out and cleared before adding, so they end empty whatever the
    // moved-from state.
    const std::vector<RValue> keys = std::move(pendingKeys_), values = std::move(pendingValues_);
    pendingKeys_.clear();
    pendingValues_.clear();
    if constexpr (kOrderedSearch) {
        // In one pass when the batch is large beside the map: the pass costs the whole map.
        if (keys.size() >= 8 && keys.size() * 16 >= pairs_.Size() && pairs_.Ordered() &&
            pairs_.AddOrdered(keys, values))
            return;
    }
    // With a map of 1000 pairs, the one pass starts at 63 pending pairs (63 × 16 = 1008), not at
    // 62. Smaller batches, an unordered map or a refused merge are added pair by pair here.
    for (size_t i = 0; i < keys.size(); ++i) AddNow(keys[i], values[i]);
}

template <class Store> void DsMapOf<Store>::Replace(const RValue& key, const RValue& value) {
    Settle();
    // Only the first pair with that key is changed; no match does nothing.
    const int64_t a = Match(key);
    if (a >= 0) pairs_.Value(static_cast<size_t>(a)) = DsValue(value);
}

template <class Store> void DsMapOf<Store>::Delete(const RValue& key) {
    Settle();
    // Removes a single pair, the first with that key, even when several share it.
    const int64_t a = Match(key);
    if (a >= 0) pairs_.Erase(static_cast<size_t>(a));
}

template <class Store> int64_t DsMapOf<Store>::Match(const RValue& key) const {
    if constexpr (kOrderedSearch) {
        if (pairs_.Ordered()) {
            const int64_t hit = pairs_.OrderedHit(key);
            if (hit >= 0) return hit;
            const size_t a = pairs_.OrderedFirst(key, false);
            // The lower bound, when present, must still compare equal to be a match.
            return a < pairs_.Size() && CompareValues(pairs_.Key(a), key) == 0 ? static_cast<int64_t>(a) : -1;
        }
    }
    Reader pairs(pairs_);
    return Match(pairs, key);
}

template <class Store> RValue DsMapOf<Store>::Find(const RValue& key) const {
    Settle();
    if constexpr (kOrderedSearch) {
        if (pairs_.Ordered()) {
            const int64_t a = Match(key);
            return a >= 0 ? pairs_.IndexedValue(static_cast<size_t>(a)).Value() : RValue();
        }
    }
    // Unordered stores search and read the value through the same Reader.
    Reader pairs(pairs_);
    const int64_t a = Match(pairs, key);
    return a >= 0 ? pairs.Value(a).Value() : RValue();
}

template <class Store> RValue DsMapOf<Store>::FindPrevious(const RValue& key) const {
    Settle();
    int64_t a = Lower(key);
    // Takes the pair before the first key >= key, or the last pair when every key is below. Keys
    // 1, 3, 5 give 3 for 4, 5 for 9 and nothing for 1.
    a = a == -1 ? static_cast<int64_t>(Size()) - 1 : a - 1;
    return a >= 0 ? pairs_.KeyValue(static_cast<size_t>(a)) : RValue();
}

template <class Store> RValue DsMapOf<Store>::FindNext(const RValue& key) const {
    Settle();
    // Takes the pair after the last key <= key: keys 1, 3, 5 give 5 for 3 and nothing for 5.
    const int64_t a = Upper(key) + 1;
    return a < static_cast<int64_t>(Size()) ? pairs_.KeyValue(static_cast<size_t>(a)) : RValue();
}

template <class Store> std::string DsMapOf<Store>::WriteToString() const {
    Settle();
    CStream stream;
    stream.WriteInteger(kHeader);
    stream.WriteInteger(static_cast<int32_t>(Size()));
    // All keys come first, then all values, in map order; ReadFields reads them back in that
    // layout.
    pairs_.ForEach([&](const DsValue& key, const DsValue&) { key.SaveToStream(stream); });
    pairs_.ForEach([&](const DsValue&, const DsValue& value) { value.SaveToStream(stream); });
    return StoredText(stream);
}

template <class Store> void DsMapOf<Store>::ReadFields(CStream& stream) {
    const int32_t count = stream.ReadInteger();
    // Keys and values both follow: the count must fit twice.
    if (count >= 0) stream.CheckCount(2 * static_cast<int64_t>(count), kStoredValueMinBytes);
    std::vector<DsValue> keys, values;
    ReadStoredValues(stream, count, keys);
    ReadStoredValues(stream, count, values);
    // The pairs go to the store in the order read, without sorting.
    pairs_.Assign(std::move(keys), std::move(values));
}

// Both stores are instantiated here, where the member definitions are.
template class DsMapOf<DsPlainPairs>;
template class DsMapOf<DsBlockedPairs>;

DsTable<CDS_Map>& CDS_Map::Table() {
    static DsTable<CDS_Map> table;
    return table;
}

namespace {

using Map = CDS_Map;

ROUTINE(ds_map_add) {
    if (Map* m = DsFind<Map>(a[0])) m->Add(a[1], a[2]);
}
ROUTINE(ds_map_replace) {
    if (Map* m = DsFind<Map>(a[0])) m->Replace(a[1], a[2]);
}
ROUTINE(ds_map_delete) {
    if (Map* m = DsFind<Map>(a[0])) m->Delete(a[1]);
}
ROUTINE(ds_map_exists) {
    // The result of Exists becomes the real 1 or 0.
    if (const Map* m = DsFind<Map>(a[0])) r.SetReal(m->Exists(a[1]) ? 1.0 : 0.0);
}
ROUTINE(ds_map_find_value) {
    if (const Map* m = DsFind<Map>(a[0])) r = m->Find(a[1]);
}
ROUTINE(ds_map_find_previous) {
    if (const Map* m = DsFind<Map>(a[0])) r = m->FindPrevious(a[1]);
}
ROUTINE(ds_map_find_next) {
    if (const Map* m = DsFind<Map>(a[0])) r = m->FindNext(a[1]);
}
ROUTINE(ds_map_find_first) {
    if (const Map* m = DsFind<Map>(a[0])) r = m->FindFirst();
}
ROUTINE(ds_map_find_last) {
    if (const Map* m = DsFind<Map>(a[0])) r = m->FindLast();
}

// Each entry names a built-in, its routine and the number of arguments it reads.
constexpr RFunctionSpec kFunctions[] = {
    {"ds_map_create", DsCreate<Map>, 0},
    {"ds_map_destroy", DsDestroy<Map>, 1},
    {"ds_map_clear", DsClear<Map>, 1},
    {"ds_map_copy", DsCopy<Map>, 2},
    {"ds_map_size", DsSize<Map>, 1},
    {"ds_map_empty", DsEmpty<Map>, 1},
    {"ds_map_add", ds_map_add, 3},
    {"ds_map_replace", ds_map_replace, 3},
    {"ds_map_delete", ds_map_delete, 2},
    {"ds_map_exists", ds_map_exists, 2},
    {"ds_map_find_value", ds_map_find_value, 2},
    {"ds_map_find_previous", ds_map_find_previous, 2},
    {"ds_map_find_next", ds_map_find_next, 2},
    {"ds_map_find_first", ds_map_find_first, 1},
    {"ds_map_find_last", ds_map_find_last, 1},
    {"ds_map_write", DsWrite<Map>, 1},
    {"ds_map_read", DsRead<Map>, 2},
};

} // namespace

std::span<const RFunctionSpec> MapFunctions() {
    return kFunctions;
}

} // namespace kestrin
