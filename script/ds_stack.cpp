/*
 * Keeps a stack of values at the back of one vector and registers its script routines. Pop and Top
 * give an empty RValue on an empty stack. The text form is the header, the count and then the
 * values, and ReadFields reads that count before the values.
 */
#include "script/ds_stack.h"
#include "script/builtin_args.h"

#include <array>

namespace kestrin {

DsTable<CDS_Stack>& CDS_Stack::Table() {
    static DsTable<CDS_Stack> table;
    return table;
}

// The top is copied out before pop_back destroys the stored value.
RValue CDS_Stack::Pop() {
    if (i_val.empty()) return RValue();
    RValue top = i_val.back().Value();
    i_val.pop_back();
    return top;
}

std::string CDS_Stack::WriteToString() const {
    CStream stream;
    stream.WriteInteger(kHeader);
    stream.WriteInteger(static_cast<int32_t>(i_val.size()));
    WriteStoredValues(stream, i_val.data(), i_val.size());
    return StoredText(stream);
}

// The count is the first field after the header; the values follow it.
void CDS_Stack::ReadFields(CStream& stream) {
    ReadStoredValues(stream, stream.ReadInteger(), i_val);
}

namespace {

using Stack = CDS_Stack;

ROUTINE(ds_stack_push) {
    if (Stack* s = DsFind<Stack>(a[0])) s->Push(a[1]);
}
ROUTINE(ds_stack_pop) {
    if (Stack* s = DsFind<Stack>(a[0])) r = s->Pop();
}
ROUTINE(ds_stack_top) {
    if (const Stack* s = DsFind<Stack>(a[0])) r = s->Top();
}

constexpr RFunctionSpec kFunctions[] = {
    {"ds_stack_create", DsCreate<Stack>, 0}, {"ds_stack_destroy", DsDestroy<Stack>, 1},
    {"ds_stack_clear", DsClear<Stack>, 1},   {"ds_stack_copy", DsCopy<Stack>, 2},
    {"ds_stack_size", DsSize<Stack>, 1},     {"ds_stack_empty", DsEmpty<Stack>, 1},
    {"ds_stack_push", ds_stack_push, 2},     {"ds_stack_pop", ds_stack_pop, 1},
    {"ds_stack_top", ds_stack_top, 1},       {"ds_stack_write", DsWrite<Stack>, 1},
    {"ds_stack_read", DsRead<Stack>, 2},
};

} // namespace

std::span<const RFunctionSpec> StackFunctions() {
    return kFunctions;
}

} // namespace kestrin
