// The map of project places over hostile bytes: a map that loads saves and loads to the same
// bytes, and placing an error with it (for any event, action and line) never faults.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/stream.h"
#include "fuzz/fuzz_check.h"
#include "script/errors.h"
#include "world/source_map.h"

using namespace kestrin;
using kestrin::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SourceMap map;
    try {
        CStream in(data, size);
        map.LoadFromStream(in);
    } catch (const StreamError&) {
        return 0;
    }
    CStream out;
    map.SaveToStream(out);
    out.Seek(0);
    SourceMap again;
    again.LoadFromStream(out);
    CStream second;
    again.SaveToStream(second);
    Check(second.Bytes() == out.Bytes());

    GameSources() = map;
    for (const SourcePlace& p : map.places) {
        const bool timeline = p.owner == SourceOwner::TimeLine;
        const EventContext event{true, timeline ? kTimeLineEventType : p.type, p.number, p.index, p.action};
        (void)SourcePlaceText(event, nullptr, 1);
    }
    GameSources() = SourceMap();
    return 0;
}
