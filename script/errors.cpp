/*
 * Keeps one process-wide error state and routes every reported error through ReportError.
 * ReportError traces the text and shows it in the error window, or on standard error when
 * headless. It appends the text to game_errors.log, records it for error_last and error_occurred,
 * and on a fatal error marks the run as aborting and calls the abort hook. RunErrorText puts a
 * heading built from the current event context in front of run-time errors, which reach
 * ReportError through the sink InstallErrorPath registers. Headless output collapses identical
 * consecutive errors into a count. Once aborting is set, later reports only reach the trace until
 * ResetErrorState clears it.
 */
#include "script/errors.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <stdexcept>

#if defined(__GLIBC__)
#include <execinfo.h>
#endif

#include "script/code.h"
#include "script/code_messages.h"
#include "script/run_error.h"
#include "script/value.h"
#include "script/variable_names.h"

namespace kestrin {

namespace {

// Every function here shares this one instance. ResetErrorState restores the per-run fields, but
// options, window, hooks and event survive it.
struct ErrorState {
    ErrorOptions options;
    ErrorWindow* window = nullptr;
    ErrorHooks hooks;
    EventContext event;
    // Set by the first fatal report. While it is set, ReportError stops right after tracing, so an
    // abort cannot open more windows.
    bool aborting = false;
    // The first log write of a run truncates game_errors.log and later writes append.
    bool firstLog = true;
    bool occurred = false;
    std::string last;
    // Headless: the error last printed and how often it came again since (one error in a
    // step event would otherwise fill the terminal, once a step).
    std::string shown;
    // How many times shown came again without being printed.
    int64_t repeats = 0;
};

// A function-local static is built on first use, so callers from other static initializers find it
// ready.
ErrorState& State() {
    static ErrorState state;
    return state;
}

// Text for a terminal or a log file: the carriage returns that separate lines in messages
// become line feeds.
std::string PlainLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Example: "a\r\nb\rc" becomes "a\nb\nc". A carriage return followed by a line feed gives one
    // line feed, a lone carriage return gives one too, and a lone line feed is kept as it is.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Prints nothing when the count is zero, and always resets the count.
void SayRepeats() {
    ErrorState& s = State();
    if (s.repeats > 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "(the same error %lld more time%s)\n", static_cast<long long>(s.repeats),
                     s.repeats == 1 ? "" : "s");
    }
    s.repeats = 0;
}

void ShowHeadless(std::string_view text) {
    ErrorState& s = State();
    // A text equal to the one last printed is only counted. After FlushRepeatedErrors empties
    // shown, the next error is printed whatever it is.
    if (!s.shown.empty() && text == s.shown) {
        ++s.repeats;
        return;
    }
    // A different error first prints how often the previous one repeated, so the count comes
    // before the new text.
    SayRepeats();
    s.shown = std::string(text);
    const std::string plain = PlainLines(text);
    std::fflush(stdout); // what the game printed before comes first when both are piped
    std::fprintf(stderr, "%s\n", plain.c_str());
}

void AppendToLog(std::string_view text) {
    ErrorState& s = State();
    // The file is opened and closed on each call, so every error is on disk before the call
    // returns, even if the game ends next.
    std::ofstream out("game_errors.log", s.firstLog ? std::ios::trunc : std::ios::app);
    // A failed open skips the write, but firstLog is still cleared, so a later error appends
    // instead of truncating. Three line feeds separate the entries.
    if (out) out << PlainLines(text) << "\n\n\n";
    s.firstLog = false;
}

std::string NameOr(const std::function<bool(int32_t, std::string&)>& lookup, int32_t index,
                   std::string_view missing) {
    std::string name;
    // An unset hook and a lookup that answers false both give the missing text.
    if (lookup && lookup(index, name)) return name;
    return std::string(missing);
}

// The sink InstallErrorPath registers: a built-in run-time error gets the event heading and keeps
// its fatal flag.
void RunErrorToPath(std::string_view message, bool fatal) {
    ReportError(RunErrorText(message, fatal), fatal);
}

// The instance and index arguments are ignored, and the read and write routines always report
// success.
bool ReadErrorLast(CScriptInstance*, int32_t, RValue& value) {
    value.SetString(State().last);
    return true;
}
bool WriteErrorLast(CScriptInstance*, int32_t, const RValue& value) {
    State().last = std::string(value.str());
    return true;
}
bool ReadErrorOccurred(CScriptInstance*, int32_t, RValue& value) {
    value.SetReal(State().occurred ? 1.0 : 0.0);
    return true;
}
bool WriteErrorOccurred(CScriptInstance*, int32_t, const RValue& value) {
    // Only a real of 0.5 or more sets the flag.
    State().occurred = value.val() >= 0.5;
    return true;
}

} // namespace

void SetErrorOptions(const ErrorOptions& options) {
    State().options = options;
}
const ErrorOptions& CurrentErrorOptions() {
    return State().options;
}
void SetErrorWindow(ErrorWindow* window) {
    State().window = window;
}
// Example: "a\r\nb" adds "", a line of 43 underscores, "a" and "b". The text after the last
// carriage return is always pushed, even when it is empty.
void AppendToErrorMemo(std::vector<std::string>& memo, std::string_view text) {
    memo.emplace_back();
    memo.emplace_back(43, '_');
    std::string line;
    for (char c : text) {
        if (c == '\r') {
            memo.push_back(std::move(line));
            line.clear();
        } else if (c != '\n') {
            line += c;
        }
    }
    memo.push_back(std::move(line));
}

std::string ErrorMemoText(const std::vector<std::string>& memo) {
    std::string text;
    // No line feed follows the last line, and an empty memo gives the empty text.
    for (size_t i = 0; i < memo.size(); ++i) {
        if (i) text += '\n';
        text += memo[i];
    }
    return text;
}

void SetErrorHooks(ErrorHooks hooks) {
    State().hooks = std::move(hooks);
}
EventContext& CurrentEvent() {
    return State().event;
}
bool GameAborting() {
    return State().aborting;
}
const std::string& ErrorLast() {
    return State().last;
}
bool ErrorOccurred() {
    return State().occurred;
}

void FlushRepeatedErrors() {
    SayRepeats();
    // Clearing shown makes the next error print even if it is identical to the last one.
    State().shown.clear();
}

// Options, window, hooks and the current event are left as they are.
void ResetErrorState() {
    ErrorState& s = State();
    s.shown.clear();
    s.repeats = 0;
    s.aborting = false;
    s.firstLog = true;
    s.occurred = false;
    s.last.clear();
}

void TraceLine(std::string_view text) {
    if (State().hooks.trace) State().hooks.trace(text);
}

void ReportError(std::string_view text, bool fatal) {
    ErrorState& s = State();
    TraceLine(text);
    // After a fatal error, reports still reach the trace but nothing else.
    if (s.aborting) return;
    // With abort_errors set, every error is fatal, and the window is then shown without the choice
    // to ignore.
    if (s.options.abort_errors) fatal = true;
    if (s.options.display_errors) {
        // A prepared answer stands for the player: the text goes to standard error, as when
        // there is no window.
        const std::optional<ErrorChoice> prepared =
            s.hooks.prepared_answer ? s.hooks.prepared_answer() : std::nullopt;
        if (prepared) {
            ShowHeadless(text);
            // A prepared Ignore leaves fatal as it was, so an error that is already fatal stays
            // fatal.
            if (*prepared == ErrorChoice::Abort) fatal = true;
        } else if (s.window) {
            // Show answers true when the player aborts. For a fatal error, allowIgnore is false.
            if (s.window->Show(text, !fatal)) fatal = true;
        } else {
            ShowHeadless(text);
        }
        // Only a window or a prepared answer records a choice, never the headless path. The
        // recorded choice is the final fatal flag, so abort_errors records Abort.
        if ((prepared || s.window) && s.hooks.record_answer)
            s.hooks.record_answer(fatal ? ErrorChoice::Abort : ErrorChoice::Ignore);
    }
    // Input is cleared, the log written and error_last / error_occurred set even when
    // display_errors is off.
    if (s.hooks.clear_input) s.hooks.clear_input();
    if (s.options.write_errors) AppendToLog(text);
    s.last = std::string(text);
    s.occurred = true;
    if (fatal) {
        // aborting is set before the hook, so anything the abort itself reports is only traced.
        s.aborting = true;
        if (s.hooks.abort_game) s.hooks.abort_game();
    }
}

// The heading's lines are separated by carriage return and line feed, which PlainLines and
// AppendToErrorMemo later split. The order is: the optional fatal text, the event line, the action
// number, the event or time-line step, the object or time line, the source place when known, then
// a blank line and the message.
std::string RunErrorText(std::string_view message, bool fatal) {
    const ErrorState& s = State();
    std::string text;
    if (fatal) text += CodeText(CodeMessage::Fatal);
    // Outside an event, only the fatal text and the message.
    if (!s.event.active) {
        text += message;
        return text;
    }
    const EventContext& e = s.event;
    text += CodeText(CodeMessage::ErrorIn);
    text += "\r\n";
    text += CodeText(CodeMessage::ActionNumber);
    // action counts from zero but is shown from one. Widening to int64 first means the + 1 cannot
    // overflow at the int32 maximum.
    text += std::to_string(static_cast<int64_t>(e.action) + 1);
    text += "\r\n";
    // A time-line event carries its step in number and the time line's index in object.
    if (e.type == kTimeLineEventType) {
        text += CodeText(CodeMessage::AtTimeStep);
        text += std::to_string(e.number);
        text += "\r\n";
        text += CodeText(CodeMessage::OfTimeLine);
        text += NameOr(s.hooks.timeline_name, e.object, "<undefined>");
    } else {
        text += CodeText(CodeMessage::Of);
        text += EventName(e.type, e.number);
        text += "\r\n";
        text += CodeText(CodeMessage::ForObject);
        text += NameOr(s.hooks.object_name, e.object, "<undefined>");
    }
    text += ":\r\n";
    if (s.hooks.source_place) {
        const std::string place = s.hooks.source_place(e, LastCodeErrorCode(), LastCodeErrorLine());
        // An empty place adds no line.
        if (!place.empty()) text += place + "\r\n";
    }
    text += "\r\n";
    text += message;
    return text;
}

// The result of SetRunErrorSink is discarded.
void InstallErrorPath() {
    (void)SetRunErrorSink(&RunErrorToPath);
}

// Key 0 reads "<no key>" and key 1 reads "<any key>"; other codes are mapped as below. Examples:
// 65 gives "A-key", 98 gives "Keypad 2" and 112 gives "F1".
std::string KeyName(int32_t key) {
    switch (key) {
    case 0:
        return "<no key>";
    case 1:
        return "<any key>";
    case 8:
        return "<Backspace>";
    case 9:
        return "<Tab>";
    case 13:
        return "<Enter>";
    case 16:
        return "<Shift>";
    case 17:
        return "<Ctrl>";
    case 18:
        return "<Alt>";
    case 27:
        return "<Escape>";
    case 32:
        return "<Space>";
    case 33:
        return "<Page Up>";
    case 34:
        return "<Page Down>";
    case 35:
        return "<End>";
    case 36:
        return "<Home>";
    case 37:
        return "<Left>";
    case 38:
        return "<Up>";
    case 39:
        return "<Right>";
    case 40:
        return "<Down>";
    case 45:
        return "<Insert>";
    case 46:
        return "<Delete>";
    case 106:
        return "Keypad *";
    case 107:
        return "Keypad +";
    case 109:
        return "Keypad -";
    case 110:
        return "Keypad .";
    case 111:
        return "Keypad /";
    default:
        break;
    }
    // The digits 48..57 and the letters 65..90 name themselves by their character.
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        return std::string(1, static_cast<char>(key)) + "-key";
    if (key >= 96 && key <= 105) return "Keypad " + std::to_string(key - 96);
    if (key >= 112 && key <= 123) return "F" + std::to_string(key - 111);
    return "<unknown>";
}

namespace {

// 0..11 index kFirst. Joystick 1 uses 16..19 for its directions and 21..28 for buttons 1..8, and
// joystick 2 does the same from 31. Example: 23 gives "Joystick 1 Button 3". 20 and 35 read as
// unknown.
std::string MouseEventName(int32_t n) {
    static constexpr std::string_view kFirst[] = {
        "Left Button",    "Right Button",    "Middle Button",  "No Button",
        "Left Pressed",   "Right Pressed",   "Middle Pressed", "Left Released",
        "Right Released", "Middle Released", "Mouse Enter",    "Mouse Leave",
    };
    static constexpr std::string_view kGlobal[] = {
        "Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
        "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
        "Glob Left Released", "Glob Right Released", "Glob Middle Released",
    };
    static constexpr std::string_view kDirections[] = {"Left", "Right", "Up", "Down"};
    if (n >= 0 && n <= 11) return std::string(kFirst[n]);
    for (int32_t stick = 1; stick <= 2; ++stick) {
        const int32_t base = stick == 1 ? 16 : 31;
        const std::string prefix = "Joystick " + std::to_string(stick) + " ";
        if (n >= base && n < base + 4) return prefix + std::string(kDirections[n - base]);
        if (n >= base + 5 && n <= base + 12) return prefix + "Button " + std::to_string(n - base - 4);
    }
    // 50..58 index kGlobal, and 59 reads as unknown.
    if (n >= 50 && n <= 58) return std::string(kGlobal[n - 50]);
    if (n == 60) return "Mouse Wheel Up";
    if (n == 61) return "Mouse Wheel Down";
    return "<unknown>";
}

std::string OtherEventName(int32_t n) {
    static constexpr std::string_view kNames[] = {
        "Outside Room", "Intersect Boundary", "Game Start",    "Game End",    "Room Start",
        "Room End",     "No More Lives",      "Animation End", "End Of Path", "No More Health",
    };
    if (n >= 0 && n <= 9) return std::string(kNames[n]);
    // 10..25 give User Defined 0..15. Outside View and Boundary View each run 0..7.
    if (n >= 10 && n <= 25) return "User Defined " + std::to_string(n - 10);
    if (n == 30) return "Close Button";
    if (n >= 40 && n <= 47) return "Outside View " + std::to_string(n - 40);
    if (n >= 50 && n <= 57) return "Boundary View " + std::to_string(n - 50);
    return "<unknown>";
}

} // namespace

// Time-line events (kTimeLineEventType) fall to the default here, because RunErrorText names them
// itself.
std::string EventName(int32_t type, int32_t number) {
    const ErrorHooks& hooks = State().hooks;
    switch (type) {
    case 0:
        return "Create Event";
    case 1:
        return "Destroy Event";
    case 2:
        return "Alarm Event for alarm " + std::to_string(number);
    case 3: {
        const char* kind = number == 0 ? "" : number == 1 ? "Begin" : number == 2 ? "End" : "<unknown>";
        return std::string(kind) + " Step Event";
    }
    case 4:
        return "Collision Event with object " + NameOr(hooks.object_name, number, "<undefined>");
    case 5:
        return "Keyboard Event for " + KeyName(number) + " Key";
    case 6:
        return "Mouse Event for " + MouseEventName(number);
    case 7:
        return "Other Event: " + OtherEventName(number);
    case 8:
        return "Draw Event";
    case 9:
        return "Key Press Event for " + KeyName(number) + " Key";
    case 10:
        return "Key Release Event for " + KeyName(number) + " Key";
    case 11:
        return "Trigger Event: " + NameOr(hooks.trigger_name, number, "<Deleted>");
    default:
        return "<Unknown Event>";
    }
}

const char* FaultText(const std::exception& fault) {
    // A failed allocation (or a size no container can hold) reads as the runner's own limits
    // do, never as a library's type name.
    if (dynamic_cast<const std::bad_alloc*>(&fault) || dynamic_cast<const std::length_error*>(&fault))
        return kOutOfMemoryText;
    return fault.what();
}

// The frames of the stack that met the fault, one line each: module, offset and address (the
// form glibc gives them). Where the C library cannot walk the stack (the browser), none.
static void TraceStackFrames() {
#if defined(__GLIBC__)
    // Without a trace hook nothing would receive the frames, so the stack is not walked.
    if (!State().hooks.trace) return;
    void* frames[48];
    const int count = ::backtrace(frames, 48);
    // backtrace_symbols returns one malloc'd block holding both the array and its strings, so a
    // single free releases it. Null means it failed.
    char** lines = ::backtrace_symbols(frames, count);
    if (!lines) return;
    // The first frame is this function's own.
    for (int i = 1; i < count; ++i) TraceLine(lines[i]);
    std::free(lines);
#endif
}

// Traces the fault text, a stack-trace line and the frames, then shows the text. It leaves
// error_last, error_occurred, the log and the aborting flag untouched.
void HandleRunnerFault(const std::exception& fault) {
    const char* text = FaultText(fault);
    TraceLine(std::string(CodeText(CodeMessage::UnhandledException)) + text);
    TraceLine(CodeText(CodeMessage::StackTrace));
    TraceStackFrames();
    ErrorState& s = State();
    // A prepared answer dismisses the box unseen: the game goes on whatever it says.
    const bool prepared = s.hooks.prepared_answer && s.hooks.prepared_answer();
    // The player's answer is discarded, and ignoring is always allowed.
    if (s.window && !prepared)
        (void)s.window->Show(text, true);
    else
        ShowHeadless(text);
}

void BindErrorVariables() {
    (void)BindBuiltinVariable("error_last", ReadErrorLast, WriteErrorLast);
    (void)BindBuiltinVariable("error_occurred", ReadErrorOccurred, WriteErrorOccurred);
}

} // namespace kestrin
