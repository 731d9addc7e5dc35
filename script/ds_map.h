#pragma once
// CDS_Map: pairs kept in ascending key order, equal keys in the order they were added.
// Searches halve the range of positions until at most eight keys are left, then scan. The
// comparison is no order (nearly equal keys chain) and a read text may hold keys in any order,
// so what a search finds depends on the positions it probes: the map works by position, and
// its pairs sit in blocks so that an insertion or removal moves one block, not the whole map.
// A map whose keys ascend (DsBlockedPairs::Ordered) is searched by block and by a key hash
// instead, with the same answers, and takes a batch of additions in one pass.

#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "script/ds_common.h"

namespace kestrin {

// Pairs by position in two arrays: the plain store, kept as the reference that the blocked
// one is tested against.
class DsPlainPairs {
public:
    size_t Size() const { return keys_.size(); }
    const DsValue& Key(size_t i) const { return keys_[i]; }
    RValue KeyValue(size_t i) const { return keys_[i].Value(); }
    const DsValue& Value(size_t i) const { return values_[i]; }
    DsValue& Value(size_t i) { return values_[i]; }
    void Insert(size_t i, DsValue key, DsValue value);
    void Erase(size_t i);
    void Clear();
    // Takes arrays of equal length.
    void Assign(std::vector<DsValue>&& keys, std::vector<DsValue>&& values);
    template <class Visit> void ForEach(Visit visit) const {
        for (size_t i = 0; i < keys_.size(); ++i) visit(keys_[i], values_[i]);
    }

    // The pairs by position, as a search reads them.
    class Reader {
    public:
        explicit Reader(const DsPlainPairs& pairs) : pairs_(pairs) {}
        int Compare(int64_t i, const RValue& k) {
            return CompareValues(pairs_.keys_[static_cast<size_t>(i)], k);
        }
        const DsValue& Value(int64_t i) { return pairs_.values_[static_cast<size_t>(i)]; }

    private:
        const DsPlainPairs& pairs_;
    };

private:
    std::vector<DsValue> keys_;
    std::vector<DsValue> values_;
};

// Pairs by position in blocks of at most kBlockLimit, none empty, with the position of each
// block's first pair. A block keeps its keys apart from its values, for the searches.
class DsBlockedPairs {
public:
    static constexpr size_t kBlockLimit = 256;

    size_t Size() const { return size_; }
    const DsValue& Key(size_t i) const {
        const size_t b = BlockOf(i);
        return blocks_[b].keys[i - starts_[b]];
    }
    const DsValue& Value(size_t i) const {
        const size_t b = BlockOf(i);
        return blocks_[b].values[i - starts_[b]];
    }
    DsValue& Value(size_t i) {
        const size_t b = BlockOf(i);
        return blocks_[b].values[i - starts_[b]];
    }
    // Value(i), from the flat index when there is one.
    const DsValue& IndexedValue(size_t i) const {
        return index_.values.empty() ? Value(i) : *index_.values[i];
    }
    // Key(i).Value(), from the flat index when there is one.
    RValue KeyValue(size_t i) const {
        if (index_.values.empty()) return Key(i).Value();
        if (index_.dense) return RValue(index_.first + static_cast<double>(i));
        const PairIndex::Key& key = index_.keys[i];
        return key.text ? key.text->Value() : RValue(key.real);
    }
    void Insert(size_t i, DsValue key, DsValue value);
    void Erase(size_t i);
    void Clear();
    // Blocks of `fill` pairs: half full by default, so that the next insertions do not split
    // at once.
    void Assign(std::vector<DsValue>&& keys, std::vector<DsValue>&& values, size_t fill = kBlockLimit / 2);
    template <class Visit> void ForEach(Visit visit) const {
        for (const Block& block : blocks_)
            for (size_t k = 0; k < block.keys.size(); ++k) visit(block.keys[k], block.values[k]);
    }
    size_t BlockCount() const { return blocks_.size(); }

    // Whether the keys ascend: reals before texts, no NaN, neighbouring reals identical or
    // more than three times the precision apart (and the precision not 0), texts identical or
    // in UTF-16 order. Then the comparison of the keys with any one value only rises with the
    // position, so every search finds what the halving search finds, and the keys equal to a
    // value are one run of identical keys. Kept up by Insert and Erase, found again by a scan
    // after a change of precision, a read or a copy, and when the flat index is made.
    bool Ordered() const {
        if (orderedPrecision_ != ds_detail::precision) [[unlikely]]
            CheckOrdered();
        return ordered_;
    }
    // While Ordered(): the first position whose key compares >= k (> k when `above`), or
    // Size() when there is none; a block by its last key, then a position in it.
    size_t OrderedFirst(const RValue& k, bool above) const;
    // While Ordered(): adds the pairs in one pass and answers true when the map stays ordered
    // with all of them, since adding them one by one, in any order, then puts each where its
    // order says. Answers false, changing nothing, otherwise.
    bool AddOrdered(const std::vector<RValue>& keys, const std::vector<RValue>& values);
    // While Ordered(): the first position of the keys exactly equal to k (the reals +0 and -0
    // alike, texts byte for byte) from the key hash, which a settled map has beside its flat
    // index, or by subtraction when its keys are consecutive whole numbers; -1 when there is
    // neither or no such key (the caller then searches).
    int64_t OrderedHit(const RValue& k) const;
    // The last position of the run of equal keys that starts at a hit.
    size_t OrderedLast(size_t hit) const;
    // Whether the flat index holds consecutive whole numbers, found by subtraction.
    bool DenseKeys() const { return !index_.values.empty() && index_.dense; }

private:
    struct PairIndex;

public:
    // The pairs by position for one search, which must not outlive it (the map does not change
    // meanwhile). Keys come from the flat index when the map has one; otherwise the halving
    // probes close in on one block, so the block of the last probe is tried first.
    class Reader {
    public:
        explicit Reader(const DsBlockedPairs& pairs) : pairs_(pairs), flat_(pairs.FlatIndex()) {}
        // CompareValues of the key at i and k.
        int Compare(int64_t i, const RValue& k) {
            if (flat_ != nullptr) {
                // A run of consecutive keys keeps none (the precision may have changed since).
                if (flat_->dense)
                    return k.IsReal() ? CompareReals(flat_->first + static_cast<double>(i), k.val()) : -1;
                const PairIndex::Key& key = flat_->keys[static_cast<size_t>(i)];
                if (key.text != nullptr) return CompareValues(*key.text, k);
                // A string is above every real.
                return k.IsReal() ? CompareReals(key.real, k.val()) : -1;
            }
            const size_t offset = Seek(i);
            return CompareValues(keys_[offset], k);
        }
        const DsValue& Value(int64_t i) {
            if (flat_ != nullptr) return *flat_->values[static_cast<size_t>(i)];
            const size_t offset = Seek(i);
            return pairs_.blocks_[block_].values[offset];
        }

    private:
        // Makes block_ the block of position i; its offset there.
        size_t Seek(int64_t i) {
            const auto at = static_cast<size_t>(i);
            if (at - begin_ < end_ - begin_) return at - begin_;
            return Find(at);
        }
        size_t Find(size_t at);
        const DsBlockedPairs& pairs_;
        const PairIndex* flat_;
        // The block last found, its positions and its keys.
        size_t block_ = 0, begin_ = 0, end_ = 0;
        const DsValue* keys_ = nullptr;
    };

private:
    struct Block {
        Block() {
            keys.reserve(kBlockLimit + 1);
            values.reserve(kBlockLimit + 1);
        }
        size_t Size() const { return keys.size(); }
        std::vector<DsValue> keys, values;
    };
    // Every pair by position, made once a map spanning several blocks has been searched more
    // than Size() / kSearchesPerIndex times since it last changed: a settled map is then
    // searched as one array, and a map that keeps changing pays for an index at most once
    // per that many searches. Any change of keys or blocks drops it; a copy starts without.
    static constexpr size_t kSearchesPerIndex = 32;
    struct PairIndex {
        PairIndex() = default;
        PairIndex(const PairIndex&) {}
        PairIndex& operator=(const PairIndex&) {
            Drop();
            return *this;
        }
        void Drop() {
            keys.clear();
            values.clear();
            hash.clear();
            dense = false;
            searches = 0;
        }
        // A real key is kept here itself, so that searches among reals read one array; a text
        // key keeps where its bytes are, so that a search for the very text the map holds (a
        // shared buffer) matches without reading the key's value or bytes.
        struct Key {
            union {
                double real;
                const char* bytes; // text->str().data()
            };
            const DsValue* text; // the key when it is no real
        };
        std::vector<Key> keys;
        std::vector<const DsValue*> values;
        // Positions + 1 by the hash of their keys (0: empty), open addressing; made with the
        // index only while the keys are ordered.
        std::vector<uint32_t> hash;
        int shift = 64;
        // The keys are the whole numbers first, first + 1, ... (exact, below 2^52), so a key's
        // position is its distance from the first and there is neither hash nor `keys`: maps
        // by id or count are searched without a probe into memory far from the last one, and
        // their index holds only the values' places.
        bool dense = false;
        double first = 0.0;
        size_t searches = 0;
    };
    void MakeHash() const;
    // Whether the keys are the consecutive whole numbers of a dense index, which then holds
    // no keys (found by subtraction), and makes it so.
    bool DenseRun() const;
    void CheckOrdered() const;
    // Whether a key may stand right after `before` in an ordered map.
    static bool Separated(const DsValue& before, const DsValue& after);
    static bool SameKey(const PairIndex::Key& a, const PairIndex::Key& b);
    // The index, counting a search, or null while there is none.
    const PairIndex* FlatIndex() const { return index_.values.empty() ? CountSearch() : &index_; }
    const PairIndex* CountSearch() const;

    // The block holding position i (< Size()).
    size_t BlockOf(size_t i) const;
    void Split(size_t b);
    // After a removal left block b small: joins it to a neighbour when both fit in one.
    void Join(size_t b);

    std::vector<Block> blocks_;
    std::vector<size_t> starts_;
    size_t size_ = 0;
    mutable PairIndex index_;
    mutable bool ordered_ = true;
    // The precision ordered_ was found for; NaN forces a scan.
    mutable double orderedPrecision_ = std::numeric_limits<double>::quiet_NaN();
};

// The map's operations over a store of pairs. The blocked store takes additions in a batch:
// they wait in insertion order until anything else reads or changes the map, which first adds
// them (DsMapOf::Settle).
template <class Store> class DsMapOf {
public:
    static constexpr int32_t kHeader = 401;

    void Assign(const DsMapOf& data) {
        data.Settle();
        *this = data;
    }
    void Clear() {
        pairs_.Clear();
        pendingKeys_.clear();
        pendingValues_.clear();
    }
    size_t Size() const { return pairs_.Size() + pendingKeys_.size(); }
    void Add(const RValue& key, const RValue& value);
    void Replace(const RValue& key, const RValue& value);
    void Delete(const RValue& key);
    bool Exists(const RValue& key) const {
        Settle();
        return Match(key) >= 0;
    }
    RValue Find(const RValue& key) const;
    RValue FindPrevious(const RValue& key) const;
    RValue FindNext(const RValue& key) const;
    RValue FindFirst() const {
        Settle();
        return Size() == 0 ? RValue() : pairs_.KeyValue(0);
    }
    RValue FindLast() const {
        Settle();
        return Size() == 0 ? RValue() : pairs_.KeyValue(Size() - 1);
    }

    // The first position whose key is >= k, and the last whose key is <= k; -1 when none.
    int64_t LowerIndex(const RValue& k) const {
        Settle();
        return Lower(k);
    }
    int64_t UpperIndex(const RValue& k) const {
        Settle();
        return Upper(k);
    }

    // The pair at a position (< Size()).
    const DsValue& KeyAt(size_t i) const {
        Settle();
        return pairs_.Key(i);
    }
    const DsValue& ValueAt(size_t i) const {
        Settle();
        return pairs_.Value(i);
    }

    std::string WriteToString() const;
    DsReadStatus ReadFromString(std::string_view text) {
        Settle(); // a damaged text leaves the map as it was, additions and all
        return ReadStoredText(*this, text);
    }
    void ReadFields(CStream& stream);

protected:
    // Adds the waiting additions.
    void Settle() const {
        if (!pendingKeys_.empty()) [[unlikely]]
            AddPending();
    }
    // Mutable for Settle: the pairs as seen from outside do not change.
    mutable Store pairs_;

private:
    using Reader = typename Store::Reader;
    void AddPending() const;
    // One addition, where Add puts it.
    void AddNow(const RValue& key, const RValue& value) const;
    int64_t Lower(const RValue& k) const;
    int64_t Upper(const RValue& k) const;
    int64_t LowerIndex(Reader& key, const RValue& k) const;
    // The position of the first pair whose key equals key, or -1.
    int64_t Match(Reader& pairs, const RValue& key) const;
    int64_t Match(const RValue& key) const;
    // The blocked store searches an ordered map its own way (DsBlockedPairs::Ordered); the
    // plain one is the reference and always halves.
    static constexpr bool kOrderedSearch = std::is_same_v<Store, DsBlockedPairs>;
    // Additions not yet in the pairs, in order (blocked store only).
    mutable std::vector<RValue> pendingKeys_, pendingValues_;
};

extern template class DsMapOf<DsPlainPairs>;
extern template class DsMapOf<DsBlockedPairs>;

// The reference map on plain arrays.
using DsPlainMap = DsMapOf<DsPlainPairs>;

class CDS_Map : public DsMapOf<DsBlockedPairs> {
public:
    static DsTable<CDS_Map>& Table();
    const DsBlockedPairs& Pairs() const {
        Settle();
        return pairs_;
    }
};

std::span<const RFunctionSpec> MapFunctions();

} // namespace kestrin
