#include "world/signals.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include "script/interpreter.h"
#include "world/input_state.h"

namespace kestrin {

namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_closed = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM};
struct sigaction g_previous[2];

extern "C" void OnTerminationSignal(int signal) {
    if (g_signal != 0) {
        // Asked twice: the player wants out now, clean or not.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_signal = signal;
    // Code inside a long loop stops at its next turn, so the game ends within a step.
    RequestCodeStop();
}

} // namespace

TerminationSignals::TerminationSignals() {
    g_signal = 0;
    g_closed = 0;
    ClearCodeStop();
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on after the handler; only sleeps come back early, and the waits
    // of the main loop look at the request.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
}

TerminationSignals::~TerminationSignals() {
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
}

bool TerminationRequested() {
    return g_signal != 0 || g_closed != 0;
}

int TerminationSignal() {
    return g_signal;
}

int TerminationExitStatus() {
    return g_signal != 0 ? 128 + static_cast<int>(g_signal) : 0;
}

void RequestEndByClose() {
    g_closed = 1;
    RequestCodeStop();
}

namespace {

std::atomic<uint64_t> g_progress{0};
// The pass count when a close last reached the input, plus one; 0 for none.
std::atomic<uint64_t> g_close_at{0};
InputPlatform* g_watched = nullptr;

bool CloseNotActedUpon() {
    const uint64_t at = g_close_at.load(std::memory_order_relaxed);
    return at != 0 && g_progress.load(std::memory_order_relaxed) + 1 - at <= 1;
}

void PollForClose() {
    if (!g_watched) return;
    if (CloseNotActedUpon() || g_watched->ClosePending()) RequestEndByClose();
}

} // namespace

struct StuckCodeWatch::Watcher {
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    void Run() {
        using namespace std::chrono_literals;
        uint64_t seen = g_progress.load(std::memory_order_relaxed);
        int still = 0;
        std::unique_lock guard(lock);
        while (!wake.wait_for(guard, 250ms, [this] { return stopping; })) {
            const uint64_t now = g_progress.load(std::memory_order_relaxed);
            still = now == seen ? still + 1 : 0;
            seen = now;
            if (still >= 2) RequestCodePoll();
        }
    }
};

StuckCodeWatch::StuckCodeWatch(InputPlatform& platform) : watcher_(new Watcher) {
    g_watched = &platform;
    // A close of an earlier run in the same process is not this one's.
    g_close_at.store(0, std::memory_order_relaxed);
    SetCodePoll(PollForClose);
    // Where no thread can start (the browser build has none), nothing watches: the page's
    // tab can always be closed.
    try {
        watcher_->thread = std::thread([w = watcher_] { w->Run(); });
    } catch (const std::system_error&) {
    }
}

StuckCodeWatch::~StuckCodeWatch() {
    {
        std::lock_guard guard(watcher_->lock);
        watcher_->stopping = true;
    }
    watcher_->wake.notify_one();
    if (watcher_->thread.joinable()) watcher_->thread.join();
    delete watcher_;
    SetCodePoll(nullptr);
    g_watched = nullptr;
}

void StuckCodeWatch::Progress() {
    g_progress.fetch_add(1, std::memory_order_relaxed);
}

void StuckCodeWatch::CloseDelivered() {
    g_close_at.store(g_progress.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

} // namespace kestrin
