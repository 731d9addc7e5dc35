// The close button of a game stuck in its code: a close the window still holds is seen by the
// poll, and so is one that reached the game's input just before the stuck pass (the window no
// longer holds it). One the game had a whole pass to act upon is the game's to ignore.

#include <gtest/gtest.h>

#include "tests/unit/script_fixture.h"
#include "world/input_record.h"
#include "world/input_state.h"
#include "world/signals.h"

namespace kestrin {
namespace {

class Window : public InputPlatform {
public:
    bool ClosePending() override { return pending; }
    bool pending = false;
};

class StuckClose : public testing::ScriptTest {};

TEST_F(StuckClose, ACloseTheStuckPassDidNotSeeEndsItsCode) {
    struct Case {
        const char* name;
        bool in_window;     // still in the window's queue
        bool delivered;     // reached the game's input
        int passes_since;   // passes begun since it reached the input
        bool ends;
    };
    const Case cases[] = {
        {"nothing", false, false, 0, false},
        {"still in the window", true, false, 0, true},
        {"delivered in the stuck pass", false, true, 0, true},
        {"delivered just before the stuck pass", false, true, 1, true},
        {"delivered a whole pass before", false, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminationSignals signals;
        Window window;
        StuckCodeWatch watch(window);
        window.pending = c.in_window;
        if (c.delivered) CurrentInputSink().Deliver({InputEventKind::Close, 0, 0, {}});
        for (int i = 0; i < c.passes_since; ++i) StuckCodeWatch::Progress();
        // What the watcher asks of code that has not let a pass come round.
        RequestCodePoll();
        (void)Run("var i; for (i = 0; i < 1000; i += 1) {} return i");
        EXPECT_EQ(TerminationRequested(), c.ends);
        ClearCodeStop();
        CurrentInput().Clear();
    }
}

} // namespace
} // namespace kestrin
