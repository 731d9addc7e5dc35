#pragma once
// CDS_Priority: (value, priority) pairs in no order; every minimum or maximum is a scan, and
// removal moves the last pair into the gap. Beside the arrays, while the priorities are
// separated (DsPriorityIndex), two heaps give the same answers as the scans.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/ds_common.h"

namespace kestrin {

// Heaps of positions that answer what the scans answer, for priorities that are separated:
// no NaN and no two different reals within three times the precision (which is not 0). Then
// the comparison is a true order in which equal priorities are identical reals or equal
// texts, and the scan's choice, the first position among the smallest (largest) priorities,
// is the top of a heap ordered by priority and then position.
class DsPriorityIndex {
public:
    // Indexes all of `p`; false, leaving the index empty, when they are not separated.
    bool Build(const std::vector<DsValue>& p);
    bool Built() const { return built_; }
    void Drop();
    // The last position of `p` was added; false (the index dropped) when it broke separation.
    bool Added(const std::vector<DsValue>& p);
    // Position m is about to go: the last pair then moves into it.
    void Removing(const std::vector<DsValue>& p, size_t m);
    // After the move of Removing: the pair that was last now sits at m.
    void Moved(const std::vector<DsValue>& p, size_t from, size_t m);
    // The priority at m is about to change to `priority`; false (dropped) when it breaks
    // separation. Call Changed after storing it.
    bool Changing(const std::vector<DsValue>& p, size_t m, const RValue& priority);
    void Changed(const std::vector<DsValue>& p, size_t m);
    // The top position of the heap of the smallest (sign -1) or largest (sign 1), or -1.
    int64_t Top(int sign) const;
    // The precision the separation was found for.
    double Precision() const { return precision_; }

private:
    struct Heap {
        std::vector<uint32_t> slots; // positions
        std::vector<uint32_t> where; // slot of each position
        int sign;
    };
    // Whether position a goes above b in the heap.
    static bool Above(const std::vector<DsValue>& p, const Heap& h, uint32_t a, uint32_t b);
    static void Up(const std::vector<DsValue>& p, Heap& h, size_t slot);
    static void Down(const std::vector<DsValue>& p, Heap& h, size_t slot);
    static void Place(Heap& h, size_t slot, uint32_t position);
    // Counts a real priority in, false when it is NaN or near another one.
    bool CountIn(double v);
    void CountOut(double v);

    bool built_ = false;
    double precision_ = 0;
    Heap min_{{}, {}, -1}, max_{{}, {}, 1};
    std::map<double, uint32_t> reals_; // each real priority, with how many hold it
};

class CDS_Priority {
public:
    // `indexed` false keeps only the scans: the reference the index is tested against.
    explicit CDS_Priority(bool indexed = true) : indexed_(indexed) {}

    static constexpr int32_t kHeader = 501;
    static DsTable<CDS_Priority>& Table();

    void Assign(const CDS_Priority& data) {
        i_val = data.i_val;
        i_priority = data.i_priority;
        Changed();
    }
    void Clear();
    size_t Size() const { return i_val.size(); }
    void Add(const RValue& value, const RValue& priority);
    void Change(const RValue& value, const RValue& priority);
    RValue Find(const RValue& value) const;
    void Delete(const RValue& value);
    RValue DeleteMin() { return Take(Extreme(-1)); }
    RValue FindMin() const { return ValueAt(Extreme(-1)); }
    RValue DeleteMax() { return Take(Extreme(1)); }
    RValue FindMax() const { return ValueAt(Extreme(1)); }

    // Whether the heaps answer the next minimum or maximum (for tests).
    bool Indexed() const { return Index() != nullptr; }

    std::string WriteToString() const;
    DsReadStatus ReadFromString(std::string_view text) {
        const bool indexed = indexed_;
        const DsReadStatus status = ReadStoredText(*this, text);
        indexed_ = indexed;
        Changed();
        return status;
    }
    void ReadFields(CStream& stream);

    // Always of equal length.
    std::vector<DsValue> i_val;
    std::vector<DsValue> i_priority;

private:
    // The first pair in array order with the smallest (sign -1) or largest (sign 1) priority,
    // or -1 when empty.
    int64_t Extreme(int sign) const;
    int64_t Scan(int sign) const;
    // After the arrays changed wholesale.
    void Changed() {
        index_.Drop();
        changes_ = 0;
        failed_ = false;
    }
    // After a change broke the separation.
    void Failed() {
        changes_ = 0;
        failed_ = true;
    }
    // Queues smaller than this scan.
    static constexpr size_t kIndexFrom = 32;
    // The index when it is there or was made now; null to scan.
    DsPriorityIndex* Index() const;
    int64_t Match(const RValue& value) const;
    RValue ValueAt(int64_t m) const { return m >= 0 ? i_val[static_cast<size_t>(m)].Value() : RValue(); }
    RValue Take(int64_t m);

    bool indexed_;
    mutable DsPriorityIndex index_;
    // Changes since the index last failed to build; it is tried again after Size() of them.
    mutable size_t changes_ = 0;
    mutable bool failed_ = false;
};

std::span<const RFunctionSpec> PriorityFunctions();

} // namespace kestrin
