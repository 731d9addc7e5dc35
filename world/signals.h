#pragma once
// Ending a run from outside. SIGINT (Ctrl-C) and SIGTERM do not kill the process: the handler
// records the signal and asks running code to stop at its next loop turn or script call (so a
// game inside `while (true) {}` is not stuck), and the main loop ends the game at the end of
// the step, so the game-end events run (their loops cut short) and the recording, the output,
// the exported files and the temporary folder are dealt with as after any end. A second
// signal ends the process at once.

namespace kestrin {

// Installs the handlers for its lifetime (the handlers before it come back afterwards) and
// forgets any earlier request.
class TerminationSignals {
public:
    TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
    ~TerminationSignals();
};

// True once a signal (or a close request the game could not hear) asked the run to end.
bool TerminationRequested();
// The signal that asked, or 0.
int TerminationSignal();
// The exit status of a run a signal ended: 128 plus the signal number, as a shell reports it;
// 0 for a run the close button ended.
int TerminationExitStatus();

// Ends the run as a signal would, for the window's close button pressed while the game was
// stuck in its code.
void RequestEndByClose();

class InputPlatform;

// While it lives, a game whose step has not come round for half a second (code stuck in a
// loop, a very slow frame) still hears the window's close button: running code looks at the
// window four times a second and, on a close request, stops and ends the game as a signal does.
class StuckCodeWatch {
public:
    explicit StuckCodeWatch(InputPlatform& platform);
    StuckCodeWatch(const StuckCodeWatch&) = delete;
    StuckCodeWatch& operator=(const StuckCodeWatch&) = delete;
    ~StuckCodeWatch();

    // The main loop's heartbeat: called once a pass.
    static void Progress();
    // A close request reached the game's input. If the pass it arrived in, or the one after
    // it, gets stuck, the close was never acted upon and ends the game: a close that came just
    // before the step's code got stuck is no longer in the window's queue to be seen.
    static void CloseDelivered();

private:
    struct Watcher;
    Watcher* watcher_;
};

} // namespace kestrin
