// Object, room, time-line and trigger records over hostile bytes: the records themselves (what a
// loaded record saves must load again and save the same), the runtime classes built from them, and
// event lookups through whatever parent chains the bytes describe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/stream.h"
#include "world/game_data.h"
#include "world/object.h"
#include "world/room.h"
#include "world/timeline.h"
#include "world/trigger.h"

using namespace kestrin;

// Each block reads the whole input afresh as one record kind. A StreamError from cut-short bytes
// is an expected outcome and is swallowed, while std::abort marks a broken rule for the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    {
        CStream in(input);
        ObjectRecord record;
        try {
            // False means the bytes were refused, and nothing in the block runs then.
            if (record.LoadFromStream(in)) {
                // What a record saves loads back and saves to the same bytes.
                CStream out;
                record.SaveToStream(out);
                out.Seek(0);
                ObjectRecord again;
                if (!again.LoadFromStream(out)) std::abort();
                CStream second;
                again.SaveToStream(second);
                if (second.Bytes() != out.Bytes()) std::abort();
                // The table is emptied and then filled with three copies at indices 0 to 2, so a
                // parent field of 0, 1 or 2 points back into the table, possibly at the object
                // itself.
                Objects().Clear();
                for (int i = 0; i < 3; ++i) {
                    auto object = std::make_unique<CObject>();
                    object->Assign(record);
                    Objects().Add("o", std::move(object));
                }
                // Types from -1 to one past kEventTypeCount and numbers up to 99999 reach lookups
                // outside any event the record could hold.
                for (int32_t type = -1; type <= kEventTypeCount; ++type)
                    for (int32_t number : {0, 1, 2, 37, 99999})
                        (void)Objects().Get(0)->GetEventRecursive(type, number);
                (void)Objects().Get(1)->IsDecendentOf(2);
                CRoom room;
                // The record's parent may be any value, including ones that no object has.
                for (int32_t object : {0, 1, 2, record.parent}) room.AddInstance(0, 0, object);
                (void)room.Obj_Number_Recursive(record.parent);
                // The table is emptied again, so the next input starts with no objects.
                Objects().Clear();
            }
        } catch (const StreamError&) {
        }
    }
    {
        CStream in(input);
        RoomRecord record;
        try {
            if (record.LoadFromStream(in)) {
                CStream out;
                record.SaveToStream(out);
                out.Seek(0);
                RoomRecord again;
                if (!again.LoadFromStream(out)) std::abort();
                CStream second;
                again.SaveToStream(second);
                // The second save must equal the first, byte for byte.
                if (second.Bytes() != out.Bytes()) std::abort();
                CRoom room;
                room.Assign(record);
                CRoom copy;
                // The copy is assigned from the assigned room, and the sorting and tile changes
                // act on the copy only.
                copy.Assign(room);
                copy.SortTiles();
                copy.SortInstances();
                (void)copy.FindTileAt(1, 1, true);
                // Tiles at the point just searched are deleted, with the opposite flag value.
                copy.DeleteTilesAt(1, 1, false);
            }
        } catch (const StreamError&) {
        }
    }
    {
        CStream in(input);
        TimeLineRecord record;
        try {
            if (record.LoadFromStream(in)) {
                CStream out;
                record.SaveToStream(out);
                out.Seek(0);
                TimeLineRecord again;
                if (!again.LoadFromStream(out)) std::abort();
                CStream second;
                again.SaveToStream(second);
                if (second.Bytes() != out.Bytes()) std::abort();
                // The running form keeps its steps strictly increasing, whatever order was stored.
                CTimeLine timeline;
                timeline.Assign(record);
                // Starting at 1 compares each step with the one before it; a count of 0 or 1 has
                // nothing to check.
                for (int32_t k = 1; k < timeline.Count(); ++k)
                    if (timeline.s_step[size_t(k)] <= timeline.s_step[size_t(k) - 1]) std::abort();
                // The extremes, a negative, zero and a fraction, so both searches meet steps
                // before, between and after the stored ones.
                for (double step : {-1e300, -1.0, 0.0, 0.5, 3.0, 1e300}) {
                    (void)timeline.FindLarger(step);
                    (void)timeline.FindSmaller(step);
                }
            }
        } catch (const StreamError&) {
        }
        // The table never keeps part of a failed load.
        if (!TimeLine_LoadRecords({RawResource{true, "t", input}}) && TimeLine_Count() != 0) std::abort();
        // The table is emptied whether or not the load succeeded, so the next input's count starts
        // from zero.
        TimeLine_ClearAll();
    }
    {
        CStream in(input);
        TriggerRecord record;
        try {
            if (record.LoadFromStream(in)) {
                CStream out;
                record.SaveToStream(out);
                out.Seek(0);
                TriggerRecord again;
                if (!again.LoadFromStream(out)) std::abort();
                CStream second;
                again.SaveToStream(second);
                if (second.Bytes() != out.Bytes()) std::abort();
            }
        } catch (const StreamError&) {
        }
        // The table never keeps part of a failed load; whatever loaded compiles or refuses.
        if (!Trigger_LoadRecords({RawResource{true, "", input}})) {
            if (Trigger_Count() != 0) std::abort();
        } else if (Trigger_Count() != 1 || !Trigger_Exists(0)) {
            std::abort();
        }
        // The trigger table is emptied for the next input.
        Trigger_ClearAll();
    }
    // Always 0: faults and aborts report problems, not the return value.
    return 0;
}
