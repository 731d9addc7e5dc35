/*
 * Reads and writes an object record in its stored layout: version, scalar fields, last event type,
 * then for each type 0..lasttype a run of event numbers ended by -1. Each event is a version and
 * its actions, and each action is a version and its fields. Loading rejects a wrong object or
 * action version, a last type of kEventTypeCount or more, an event number below -1 and an argument
 * count outside 0..8. Saving writes the same layout back.
 */
#include "world/object_record.h"

#include "base/stream.h"

namespace kestrin {

bool ActionRecord::LoadFromStream(CStream& in) {
    // The version is checked first, so an action of another version reads no fields.
    if (in.ReadInteger() != kActionVersion) return false;
    if (!ReadFields<ActionRecord>(in, *this, kActionFields, kActionVersion)) return false;
    // The count is checked only after every field is read, so a bad count still consumes the
    // action's bytes.
    return argumentcount >= 0 && argumentcount <= kMaxActionArguments;
}

void ActionRecord::SaveToStream(CStream& out) const {
    out.WriteInteger(kActionVersion);
    WriteFields<ActionRecord>(out, *this, kActionFields, kActionVersion);
}

bool ReadEventRecord(CStream& in, EventRecord& event) {
    event.version = in.ReadInteger();
    event.actions.clear();
    if (event.version != kEventVersion) return true;
    // Each action takes well over 4 bytes, so the check bounds the allocation.
    event.actions.resize(in.CheckCount(in.ReadInteger(), 4));
    for (ActionRecord& action : event.actions)
        if (!action.LoadFromStream(in)) return false;
    return true;
}

void WriteEventRecord(CStream& out, const EventRecord& event) {
    out.WriteInteger(event.version);
    if (event.version != kEventVersion) return;
    out.WriteInteger(static_cast<int32_t>(event.actions.size()));
    for (const ActionRecord& action : event.actions) action.SaveToStream(out);
}

bool ObjectRecord::LoadFromStream(CStream& in) {
    version = in.ReadInteger();
    if (version != kObjectVersion) return false;
    if (!ReadFields<ObjectRecord>(in, *this, kObjectFields, version)) return false;
    // Only the upper end is checked: a negative lasttype makes the loop below run no times, so no
    // events are read.
    lasttype = in.ReadInteger();
    if (lasttype >= kEventTypeCount) return false;
    for (auto& list : events) list.clear();
    for (int32_t type = 0; type <= lasttype; ++type) {
        for (;;) {
            int32_t number = in.ReadInteger();
            // Example: the integers 3, event, 7, event, -1 give two events numbered 3 and 7 for
            // this type.
            if (number == -1) break;
            if (number < -1) return false;
            // A repeated number is appended as a separate entry, not merged.
            EventRecord& event = events[static_cast<size_t>(type)].emplace_back();
            event.number = number;
            if (!ReadEventRecord(in, event)) return false;
        }
    }
    return true;
}

void ObjectRecord::SaveToStream(CStream& out) const {
    out.WriteInteger(version);
    WriteFields<ObjectRecord>(out, *this, kObjectFields, version);
    out.WriteInteger(lasttype);
    // The bound keeps an oversized lasttype from indexing past the array, while the value is still
    // written as it is.
    for (int32_t type = 0; type <= lasttype && type < kEventTypeCount; ++type) {
        for (const EventRecord& event : events[static_cast<size_t>(type)]) {
            out.WriteInteger(event.number);
            WriteEventRecord(out, event);
        }
        // The -1 ends each type's run, as the reader expects.
        out.WriteInteger(-1);
    }
}

} // namespace kestrin
