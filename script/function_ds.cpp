/*
 * Gathers the built-ins of every container kind into one table, with ds_set_precision first and
 * then each family's entries in a fixed order, and resets the state those kinds keep. The table is
 * built on the first call and shared after that.
 */
#include "script/function_ds.h"

#include <vector>

#include "script/builtin_args.h"
#include "script/ds_grid.h"
#include "script/ds_list.h"
#include "script/ds_map.h"
#include "script/ds_priority.h"
#include "script/ds_queue.h"
#include "script/ds_stack.h"

namespace kestrin {

namespace {

ROUTINE(ds_set_precision) {
    // No value is set in r.
    SetDsPrecision(a[0].val());
}

constexpr RFunctionSpec kPrecision[] = {{"ds_set_precision", ds_set_precision, 1}};

std::vector<RFunctionSpec> BuildTable() {
    std::vector<RFunctionSpec> table;
    for (std::span<const RFunctionSpec> family :
         {std::span<const RFunctionSpec>(kPrecision), StackFunctions(), QueueFunctions(), ListFunctions(),
          MapFunctions(), PriorityFunctions(), GridFunctions()})
        table.insert(table.end(), family.begin(), family.end());
    return table;
}

} // namespace

std::span<const RFunctionSpec> DataStructureFunctions() {
    // A function-local static is built once, on the first call, and lives to program exit, so the
    // returned span stays valid.
    static const std::vector<RFunctionSpec> table = BuildTable();
    return table;
}

void ResetDataStructures() {
    CDS_Stack::Table().Reset();
    CDS_Queue::Table().Reset();
    CDS_List::Table().Reset();
    CDS_Map::Table().Reset();
    CDS_Priority::Table().Reset();
    CDS_Grid::Table().Reset();
    // Restores the precision only after the containers are gone.
    SetDsPrecision(kDefaultDsPrecision);
}

} // namespace kestrin
