/*
 * Implements CDS_List on a vector of DsValue and registers its ds_list_* built-ins. Each routine
 * looks the list up by the handle in its first argument through DsFind. When that finds no list,
 * the routine does nothing and leaves the result untouched. Positions outside the list are ignored
 * rather than faulted.
 */
#include "script/ds_list.h"

#include <utility>

#include "base/numeric.h"
#include "script/builtin_args.h"

namespace kestrin {

DsTable<CDS_List>& CDS_List::Table() {
    static DsTable<CDS_List> table;
    return table;
}

void CDS_List::Insert(int64_t ind, const RValue& value) {
    // Insert accepts the size itself as a position: on a list of 3, positions 0 to 3 work, and 3
    // appends.
    if (ind < 0 || static_cast<uint64_t>(ind) > i_val.size()) return;
    i_val.insert(i_val.begin() + ind, DsValue(value));
}

void CDS_List::Replace(int64_t ind, const RValue& value) {
    if (ind < 0 || static_cast<uint64_t>(ind) >= i_val.size()) return;
    i_val[static_cast<size_t>(ind)] = DsValue(value);
}

void CDS_List::Delete(int64_t ind) {
    if (ind < 0 || static_cast<uint64_t>(ind) >= i_val.size()) return;
    i_val.erase(i_val.begin() + ind);
}

int64_t CDS_List::Find(const RValue& value) const {
    for (size_t i = 0; i < i_val.size(); ++i)
        if (CompareValues(i_val[i], value) == 0) return static_cast<int64_t>(i);
    return -1;
}

RValue CDS_List::GetValue(int64_t ind) const {
    // An out-of-range position yields a default-constructed RValue.
    if (ind < 0 || static_cast<uint64_t>(ind) >= i_val.size()) return RValue();
    return i_val[static_cast<size_t>(ind)].Value();
}

void CDS_List::Shuffle() {
    const int64_t n = static_cast<int64_t>(i_val.size());
    // Eight random swaps per element; a draw may pick the same position twice, which swaps
    // nothing. An empty list runs no rounds, so DsDrawBelow is never asked for a value below 0.
    for (int64_t k = 8 * n; k > 0; --k) {
        const int64_t a = DsDrawBelow(n);
        const int64_t b = DsDrawBelow(n);
        std::swap(i_val[static_cast<size_t>(a)], i_val[static_cast<size_t>(b)]);
    }
}

std::string CDS_List::WriteToString() const {
    CStream stream;
    // Header, then count, then the values; ReadFields reads only the count and the values.
    stream.WriteInteger(kHeader);
    stream.WriteInteger(static_cast<int32_t>(i_val.size()));
    WriteStoredValues(stream, i_val.data(), i_val.size());
    return StoredText(stream);
}

void CDS_List::ReadFields(CStream& stream) {
    ReadStoredValues(stream, stream.ReadInteger(), i_val);
}

namespace {

using List = CDS_List;

ROUTINE(ds_list_add) {
    if (List* l = DsFind<List>(a[0])) l->Add(a[1]);
}
ROUTINE(ds_list_insert) {
    if (List* l = DsFind<List>(a[0])) l->Insert(DsInteger(a[1]), a[2]);
}
ROUTINE(ds_list_replace) {
    if (List* l = DsFind<List>(a[0])) l->Replace(DsInteger(a[1]), a[2]);
}
ROUTINE(ds_list_delete) {
    if (List* l = DsFind<List>(a[0])) l->Delete(DsInteger(a[1]));
}
ROUTINE(ds_list_find_index) {
    // A value that is not found comes back as the real -1.
    if (const List* l = DsFind<List>(a[0])) r.SetReal(static_cast<double>(l->Find(a[1])));
}
ROUTINE(ds_list_find_value) {
    if (const List* l = DsFind<List>(a[0])) r = l->GetValue(DsInteger(a[1]));
}
ROUTINE(ds_list_sort) {
    if (List* l = DsFind<List>(a[0]))
        l->Sort(IsTrue(a[1].val()) ? DsSortOrder::Ascending : DsSortOrder::Descending);
}
ROUTINE(ds_list_shuffle) {
    if (List* l = DsFind<List>(a[0])) l->Shuffle();
}

// Each entry names a built-in, its routine and the number of arguments it reads, which is one more
// than the highest a[] index the routine uses.
constexpr RFunctionSpec kFunctions[] = {
    {"ds_list_create", DsCreate<List>, 0},
    {"ds_list_destroy", DsDestroy<List>, 1},
    {"ds_list_clear", DsClear<List>, 1},
    {"ds_list_copy", DsCopy<List>, 2},
    {"ds_list_size", DsSize<List>, 1},
    {"ds_list_empty", DsEmpty<List>, 1},
    {"ds_list_add", ds_list_add, 2},
    {"ds_list_insert", ds_list_insert, 3},
    {"ds_list_replace", ds_list_replace, 3},
    {"ds_list_delete", ds_list_delete, 2},
    {"ds_list_find_index", ds_list_find_index, 2},
    {"ds_list_find_value", ds_list_find_value, 2},
    {"ds_list_sort", ds_list_sort, 2},
    {"ds_list_shuffle", ds_list_shuffle, 1},
    {"ds_list_write", DsWrite<List>, 1},
    {"ds_list_read", DsRead<List>, 2},
};

} // namespace

std::span<const RFunctionSpec> ListFunctions() {
    return kFunctions;
}

} // namespace kestrin
