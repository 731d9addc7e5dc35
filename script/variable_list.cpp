#include "script/variable_list.h"

#include <stdexcept>

#include "base/stream.h"

namespace kestrin {

namespace {

bool g_unknownAsZero = false;

// The smallest stored sizes, used to check counts against the bytes left.
constexpr size_t kStoredValueMin = 4 + 8 + 4;
constexpr size_t kStoredVariableMin = 4 + kStoredValueMin + 4;

} // namespace

bool UnknownVariablesReadAsZero() {
    return g_unknownAsZero;
}
void SetUnknownVariablesReadAsZero(bool on) {
    g_unknownAsZero = on;
}

RValue& RVariable::GrowTo(size_t row, size_t column) {
    // Callers check element numbers first; a negative or oversized one here is a bug, and
    // must not become a wild write.
    if (row >= kArrayDimension || column >= kArrayDimension)
        throw std::out_of_range("array element out of range");
    if (row >= value.size()) value.resize(row + 1);
    std::vector<RValue>& r = value[row];
    if (column >= r.size()) r.resize(column + 1);
    return r[column];
}

void CVariableList::Clear() {
    v_vars.clear();
    buckets_.clear();
}

void CVariableList::Assign(const CVariableList& other) {
    v_vars = other.v_vars;
    buckets_ = other.buckets_;
}

RVariable& CVariableList::Append(int32_t var_ind) {
    const auto slot = static_cast<int32_t>(v_vars.size());
    if (v_vars.size() < kScannedVariables) {
        RVariable& v = v_vars.emplace_back();
        v.ind = var_ind;
        return v;
    }
    if ((v_vars.size() + 1) * 2 > buckets_.size()) {
        size_t capacity = buckets_.empty() ? 16 : buckets_.size() * 2;
        while ((v_vars.size() + 1) * 2 > capacity) capacity *= 2;
        Rehash(capacity);
    }
    RVariable& v = v_vars.emplace_back();
    v.ind = var_ind;
    const uint32_t mask = static_cast<uint32_t>(buckets_.size() - 1);
    uint32_t i = Hash(var_ind) & mask;
    while (buckets_[i].key != kEmpty) i = (i + 1) & mask;
    buckets_[i] = {var_ind, slot};
    return v;
}

void CVariableList::Rehash(size_t capacity) {
    buckets_.assign(capacity, Bucket{kEmpty, -1});
    const uint32_t mask = static_cast<uint32_t>(capacity - 1);
    for (size_t s = 0; s < v_vars.size(); ++s) {
        uint32_t i = Hash(v_vars[s].ind) & mask;
        while (buckets_[i].key != kEmpty) i = (i + 1) & mask;
        buckets_[i] = {v_vars[s].ind, static_cast<int32_t>(s)};
    }
}

bool CVariableList::ReadMissing(RValue& val) {
    if (!g_unknownAsZero) return false;
    val.SetReal(0.0);
    return true;
}

void CVariableList::Init(int32_t var_ind) {
    if (Lookup(var_ind) < 0) Append(var_ind);
}

void CVariableList::SaveToStream(CStream& stream) const {
    stream.WriteInteger(kVariableListVersion);
    stream.WriteInteger(v_numb());
    for (const RVariable& v : v_vars) {
        stream.WriteInteger(v.ind);
        v.simplevalue.SaveToStream(stream);
        stream.WriteInteger(static_cast<int32_t>(v.value.size()));
        for (const std::vector<RValue>& row : v.value) {
            stream.WriteInteger(static_cast<int32_t>(row.size()));
            for (const RValue& element : row) element.SaveToStream(stream);
        }
    }
}

// The record's variables into `loaded`, in order, through either reader (the stream's own
// reads or a cursor over its bytes) and its way of reading one value; then indexed once.
template <typename Reader, typename LoadValue>
void CVariableList::ReadRecord(CVariableList& loaded, Reader& in, LoadValue load) {
    const size_t count = in.CheckCount(in.ReadInteger(), kStoredVariableMin);
    // Sized once (the count is bounded by the bytes present above), then indexed in one pass,
    // rather than looked up and appended one by one.
    loaded.v_vars.reserve(count);
    for (size_t n = 0; n < count; ++n) {
        const int32_t ind = in.ReadInteger();
        // User variables, and built-in indices stored through `global.` or `local.`.
        if (ind < 0) throw StreamError("invalid variable index in variable list");
        RVariable& v = loaded.v_vars.emplace_back();
        v.ind = ind;
        load(v.simplevalue, in);
        const int32_t rows = in.ReadInteger();
        if (rows > kArrayDimension) throw StreamError("too many rows in variable list");
        v.value.resize(in.CheckCount(rows, 4));
        for (std::vector<RValue>& row : v.value) {
            const int32_t elements = in.ReadInteger();
            if (elements > kArrayDimension) throw StreamError("too many elements in variable list row");
            row.resize(in.CheckCount(elements, kStoredValueMin));
            for (RValue& element : row) load(element, in);
        }
    }
    loaded.IndexLoaded();
}

void CVariableList::LoadFromStream(CStream& stream) {
    Clear();
    if (stream.ReadInteger() != kVariableListVersion) return;
    CVariableList loaded;
    ReadRecord(loaded, stream, [](RValue& value, CStream& in) { value.LoadFromStream(in); });
    *this = std::move(loaded);
}

namespace {

// RValue::LoadFromStream from the bytes in place: the text goes straight into the value's
// buffer, without a string in between.
void LoadValueInPlace(RValue& value, StreamCursor& in) {
    const int32_t kind = in.ReadInteger();
    const double number = in.ReadReal();
    const std::string_view raw = in.ReadStringBytes();
    if (kind == kKindString) {
        if (IsValidUtf8(raw)) [[likely]] {
            if (raw.size() > kMaxTextBytes) throw StreamError("text too long");
            value.SetString(raw);
        } else {
            const std::string text = SanitizeUtf8(raw);
            if (text.size() > kMaxTextBytes) throw StreamError("text too long");
            value.SetString(text);
        }
        return;
    }
    // The text of a real is dropped, but a file whose text would be too long is refused as
    // the plain read refuses it; sanitizing at most triples the bytes.
    if (raw.size() > kMaxTextBytes / 3 && SanitizeUtf8(raw).size() > kMaxTextBytes)
        throw StreamError("text too long");
    if (kind != kKindReal) throw StreamError("invalid value kind");
    value.SetReal(number);
}

} // namespace

void CVariableList::LoadInPlace(StreamCursor& in) {
    Clear();
    if (in.ReadInteger() != kVariableListVersion) return;
    CVariableList loaded;
    ReadRecord(loaded, in, LoadValueInPlace);
    *this = std::move(loaded);
}

void CVariableList::IndexLoaded() {
    if (IndexWithoutRepeats()) return;
    // A repeated index (never written by the runner) overwrites the earlier variable, which
    // keeps every index unique in the list: the plain way, one by one.
    std::vector<RVariable> read = std::move(v_vars);
    Clear();
    for (RVariable& v : read) Variable(v.ind) = std::move(v);
}

bool CVariableList::IndexWithoutRepeats() {
    if (v_vars.size() <= kScannedVariables) {
        buckets_.clear();
        for (size_t s = 1; s < v_vars.size(); ++s)
            for (size_t t = 0; t < s; ++t)
                if (v_vars[t].ind == v_vars[s].ind) return false;
        return true;
    }
    // Sized as Append would have grown it.
    size_t capacity = 16;
    while ((v_vars.size() + 1) * 2 > capacity) capacity *= 2;
    buckets_.assign(capacity, Bucket{kEmpty, -1});
    const uint32_t mask = static_cast<uint32_t>(capacity - 1);
    for (size_t s = 0; s < v_vars.size(); ++s) {
        uint32_t i = Hash(v_vars[s].ind) & mask;
        for (; buckets_[i].key != kEmpty; i = (i + 1) & mask)
            if (buckets_[i].key == v_vars[s].ind) return false;
        buckets_[i] = {v_vars[s].ind, static_cast<int32_t>(s)};
    }
    return true;
}

} // namespace kestrin
