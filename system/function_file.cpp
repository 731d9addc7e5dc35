/*
 * Implements the script's file built-ins on top of one process-wide FileState from State(): 32
 * binary slots, 32 text slots, one single text file, the sorted results of the current search and
 * the ids of programs started without waiting. Each open goes through OpenForGame, which turns a
 * GameFile descriptor into a FILE* and reports secure-mode refusals, while queries go through
 * QueryPath, which makes a refused path look missing. Failures are reported with Report and do not
 * stop the script; the opening routines answer -1 before trying, so a failure leaves that answer.
 * Scripts see slots as 1-based numbers, and ResetFileState closes everything. Programs start
 * through posix_spawn, never through a shell.
 */
#include "system/function_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/file_access.h"
#include "base/game_file.h"
#include "base/numeric.h"
#include "script/builtin_args.h"
#include "script/run_error.h"
#include "script/value.h"
#include "system/file_messages.h"
#include "system/registry_store.h"

// The process environment, handed unchanged to each program Spawn starts.
extern char** environ;

namespace fs = std::filesystem;

namespace kestrin {

namespace {

using namespace builtin_args;


// Size of both the binary and the text slot tables; a script's slot n is array index n-1, so valid
// numbers are 1 to 32.
constexpr int kSlots = 32;
// One read_string returns at most this much of a line; the rest stays for the next read.
constexpr size_t kMaxLineBytes = size_t(64) << 20;

// kClosed is 0, so a value-initialized TextSlot reads as closed; append opens also use kWriting.
enum TextMode : int { kClosed = 0, kReading = 1, kWriting = 2 };

// A null file marks a free slot; file_bin_open takes the first free one.
struct BinarySlot {
    FILE* file = nullptr;
    // The C stream rules need a positioning call between a write and a following read, and between
    // a read and a following write, so read_byte and write_byte issue a zero-offset seek when this
    // flag shows the direction changed.
    int mode = 0;         // 0 read, 1 write, 2 both
    bool writing = false; // the last operation wrote (a read must first seek)
};

// A null file marks a free slot; mode decides whether the read or the write routines accept it.
struct TextSlot {
    FILE* file = nullptr;
    int mode = kClosed;
};

// All mutable file state in one object, so ResetFileState can restore it in one place. next_found
// indexes the next name of found to hand out, and searching turns false after file_find_close so
// file_find_next answers "".
struct FileState {
    std::array<BinarySlot, kSlots> binary;
    std::array<TextSlot, kSlots> text;
    TextSlot single;
    std::vector<std::string> found; // the search in progress
    size_t next_found = 0;
    bool searching = false;
    std::vector<pid_t> children; // started without waiting, reaped later
};

// A function-local static, built on first use.
FileState& State() {
    static FileState state;
    return state;
}

// The answer to parameter_string(0); g_parameters answers 1 to count. Both are set by
// SetGameParameters.
std::string g_executable;
std::vector<std::string> g_parameters;
// The program execute_shell and OpenWithDesktop start; SetShellOpener replaces it.
std::string g_opener = "xdg-open";

// Both overloads pass false to ReportRunError; the second appends the name directly after the
// message text.
void Report(std::string_view text) {
    ReportRunError(text, false);
}
void Report(std::string_view text, std::string_view name) {
    ReportRunError(std::string(text) + std::string(name), false);
}


// ---- Opening ----

enum class Access { Read, Write, Append };

// Write also covers the update opens of file_bin_open's modes 1 and 2.
void ReportRefusal(Access access, const std::string& name) {
    Report(access == Access::Read     ? msg::kSecureReadFile
           : access == Access::Append ? msg::kSecureAppendFile
                                      : msg::kSecureWriteFile,
           name);
}

// Opens a file the game names through the one opening path; null otherwise, after reporting a
// refusal of secure mode. `status` tells a missing file from other failures.
FILE* OpenForGame(const std::string& name, Access access, GameFileMode mode, const char* fmode,
                  GameFileStatus& status) {
    const GameFile file = OpenGameFile(name, mode);
    status = file.status;
    if (status == GameFileStatus::Refused) ReportRefusal(access, name);
    if (status != GameFileStatus::Ok) return nullptr;
    // On success the stream owns the descriptor and fclose will close it; on failure the
    // descriptor is closed here and status becomes Failed, so callers report a general error
    // rather than a missing file.
    FILE* f = ::fdopen(file.fd, fmode);
    if (!f) {
        ::close(file.fd);
        status = GameFileStatus::Failed;
    }
    return f;
}

// A path for queries (exists, attributes): refused paths answer as missing, silently.
std::string QueryPath(const std::string& name) {
    // The empty string stands for a refused path; IsRegular and directory_exists answer false for
    // it without touching the file system.
    const ResolvedFile file = ResolveFile(name);
    return file.allowed ? file.path : std::string();
}

// Takes the pointer by reference so the slot is nulled too; a null pointer is left null and
// nothing is closed.
void Close(FILE*& file) {
    if (file) std::fclose(file);
    file = nullptr;
}

// ---- Binary files ----

BinarySlot* OpenBinary(Args a, int i) {
    // Reads a 1-based slot number from argument i; a number outside 1..32, or a slot with no file,
    // reports kFileNotOpened and yields null.
    const int32_t slot = I(a, i);
    if (slot < 1 || slot > kSlots || !State().binary[size_t(slot - 1)].file) {
        Report(msg::kFileNotOpened);
        return nullptr;
    }
    return &State().binary[size_t(slot - 1)];
}

ROUTINE(file_bin_open) {
    // -1 stays the answer unless the open below succeeds.
    r.SetReal(-1);
    const std::string name = S(a, 0);
    // Out-of-range modes are pulled to the nearest end, so 5 becomes 2 and -3 becomes 0.
    const int32_t mode = std::clamp(I(a, 1), 0, 2);
    auto& slots = State().binary;
    const auto free = std::find_if(slots.begin(), slots.end(), [](const BinarySlot& s) { return !s.file; });
    if (free == slots.end()) return Report(msg::kMaximumExceeded);
    // In secure mode a writing open of a name IsPathName accepts is refused before any file is
    // touched.
    if (SecureMode() && mode != 0 && IsPathName(name)) return Report(msg::kSecureWriteFile, name);
    GameFileStatus status;
    const Access access = mode == 0 ? Access::Read : Access::Write;
    // Modes 1 and 2 both open for update ("r+b"); only file_bin_read_byte's check keeps mode 1
    // from reading.
    FILE* file = mode == 0 ? OpenForGame(name, access, GameFileMode::Read, "rb", status)
                           : OpenForGame(name, access, GameFileMode::Update, "r+b", status);
    // OpenForGame has already reported the refusal.
    if (status == GameFileStatus::Refused) return;
    // Reading a file that is not there yet starts it, empty.
    if (!file && mode == 0 && status == GameFileStatus::Missing) {
        // The missing file is made by an update open that is closed at once, then opened again
        // read-only; any refusal along the way ends here after OpenForGame's report.
        if (FILE* made = OpenForGame(name, Access::Write, GameFileMode::Update, "r+b", status)) std::fclose(made);
        if (status == GameFileStatus::Refused) return;
        file = OpenForGame(name, access, GameFileMode::Read, "rb", status);
        if (status == GameFileStatus::Refused) return;
    }
    if (!file) return Report(msg::kErrorOpeningBinary);
    *free = BinarySlot{file, mode, false};
    // The script gets the 1-based number: the third array entry answers 3.
    r.SetReal(double(free - slots.begin() + 1));
}

ROUTINE(file_bin_rewrite) {
    const int32_t slot = I(a, 0);
    if (slot < 1 || slot > kSlots || !State().binary[size_t(slot - 1)].file)
        return Report(msg::kRewriteUnopened);
    BinarySlot& s = State().binary[size_t(slot - 1)];
    // Only writing slots can be rewritten. The flush comes before the truncate so buffered bytes
    // are not written after it, and the seek puts the position back at 0; the first failing step
    // stops the chain and reports.
    if (s.mode == 0 || std::fflush(s.file) != 0 || ::ftruncate(::fileno(s.file), 0) != 0 ||
        std::fseek(s.file, 0, SEEK_SET) != 0)
        return Report(msg::kErrorRewriting);
}

ROUTINE(file_bin_close) {
    const int32_t slot = I(a, 0);
    if (slot < 1 || slot > kSlots || !State().binary[size_t(slot - 1)].file)
        return Report(msg::kCloseUnopened);
    BinarySlot& s = State().binary[size_t(slot - 1)];
    Close(s.file);
    // The whole slot is reset so mode and the writing flag start over on the next open.
    s = BinarySlot{};
}

ROUTINE(file_bin_size) {
    BinarySlot* s = OpenBinary(a, 0);
    if (!s) return;
    struct stat st;
    // Flushing first makes bytes still in the stream's buffer count in fstat's size.
    if (std::fflush(s->file) != 0 || ::fstat(::fileno(s->file), &st) != 0) return Report(msg::kErrorFileSize);
    r.SetReal(double(st.st_size));
}

ROUTINE(file_bin_position) {
    BinarySlot* s = OpenBinary(a, 0);
    if (!s) return;
    // ftell includes buffered writes; a failure reports with the file-size message.
    const long position = std::ftell(s->file);
    if (position < 0) return Report(msg::kErrorFileSize);
    r.SetReal(double(position));
}

ROUTINE(file_bin_seek) {
    BinarySlot* s = OpenBinary(a, 0);
    if (!s) return;
    const double position = a[1].val();
    struct stat st;
    if (std::fflush(s->file) != 0 || ::fstat(::fileno(s->file), &st) != 0) return Report(msg::kErrorSeeking);
    // Within the file or at its end, as the file's own seek allows.
    const int64_t p = std::isfinite(position) ? RoundToInt64Saturated(position, -1) : -1;
    // A position equal to the size is accepted and puts the stream at the end, so for a 10-byte
    // file 0 to 10 are valid and 11 reports.
    if (p < 0 || p > st.st_size || std::fseek(s->file, long(p), SEEK_SET) != 0)
        return Report(msg::kErrorSeeking);
    // The seek itself meets the positioning rule, so the next read or write needs no extra seek.
    s->writing = false;
}

ROUTINE(file_bin_read_byte) {
    BinarySlot* s = OpenBinary(a, 0);
    if (!s) return;
    // Mode 1 is write-only; modes 0 and 2 may read.
    if (s->mode == 1) return Report(msg::kErrorReadingByte);
    // After a write, a zero-offset seek from the current position satisfies the C rule without
    // moving.
    if (s->writing) (void)std::fseek(s->file, 0, SEEK_CUR);
    s->writing = false;
    const int c = std::fgetc(s->file);
    // End of file and read errors both report, and the answer is left unset.
    if (c == EOF) return Report(msg::kErrorReadingByte);
    // fgetc gives the byte as 0..255.
    r.SetReal(c);
}

ROUTINE(file_bin_write_byte) {
    BinarySlot* s = OpenBinary(a, 0);
    if (!s) return;
    // Mode 0 is read-only.
    if (s->mode == 0) return Report(msg::kErrorWritingByte);
    // After a read, the same zero-offset seek is needed before writing.
    if (!s->writing) (void)std::fseek(s->file, 0, SEEK_CUR);
    s->writing = true;
    // Only the low 8 bits of the rounded value are written, so 256 writes 0 and -1 writes 255.
    const auto byte = static_cast<unsigned char>(RoundToInt64Saturated(a[1].val()) & 0xFF);
    if (std::fputc(byte, s->file) == EOF) return Report(msg::kErrorWritingByte);
}

// ---- Text files: reading ----

int Peek(FILE* f) {
    // Reads one character and pushes it back, leaving the position unchanged; at EOF nothing is
    // pushed back.
    const int c = std::fgetc(f);
    if (c != EOF) std::ungetc(c, f);
    return c;
}

// CR and LF both end a line, so LF, CR LF and lone CR files read alike; EOF counts too, so eoln is
// true at the end of the file.
bool AtLineEnd(int c) {
    return c == EOF || c == '\r' || c == '\n';
}

// Collects characters up to the line end and pushes that end back, so the stream stays on the
// line; only readln moves past it. A line longer than kMaxLineBytes is cut there and the rest is
// left for the next read.
std::string ReadLineText(FILE* f) {
    std::string out;
    while (out.size() < kMaxLineBytes) {
        const int c = std::fgetc(f);
        if (AtLineEnd(c)) {
            if (c != EOF) std::ungetc(c, f);
            break;
        }
        out += static_cast<char>(c);
    }
    return out;
}

// Consumes the rest of the line with its ending, taking CR LF as one ending; at EOF it just stops.
void SkipLine(FILE* f) {
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') return;
        if (c == '\r') {
            if (Peek(f) == '\n') (void)std::fgetc(f);
            return;
        }
    }
}

// Slot files: blanks only before the first digit, one minus before it, one separator; the
// first other character ends the number and is used up.
double ReadSlotReal(FILE* f) {
    // Before the separator each digit does value*10+d; after it each adds d/divisor with divisor
    // growing tenfold. Example "  -12,5x": blanks skipped, minus sets sign, 1 and 2 give 12, the
    // comma sets the separator, 5 adds 0.5, and x is consumed and ends it, giving -12.5. A blank,
    // minus or second separator after that point falls through to the non-digit break. With no
    // digits the answer is 0.
    double value = 0, divisor = 10, sign = 1;
    bool digit = false, separator = false;
    for (int c; !AtLineEnd(c = Peek(f));) {
        (void)std::fgetc(f);
        if (!digit && (c == ' ' || c == '\t')) continue;
        if (!digit && c == '-') {
            sign = -1;
            continue;
        }
        if ((c == '.' || c == ',') && !separator) {
            separator = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        digit = true;
        if (separator) {
            value += (c - '0') / divisor;
            divisor *= 10;
        } else {
            value = value * 10 + (c - '0');
        }
    }
    return sign * value;
}

// The single file: blanks anywhere, a minus anywhere, a second separator ends the number.
double ReadSingleReal(FILE* f) {
    // Blanks and minus are skipped wherever they come, so "1 2" gives 12 and "5-" gives -5;
    // "1.2.3" stops at the second dot with 1.2, and any other non-digit is consumed and ends the
    // number.
    double value = 0, divisor = 10, sign = 1;
    bool separator = false;
    for (int c; !AtLineEnd(c = Peek(f));) {
        (void)std::fgetc(f);
        if (c == ' ' || c == '\t') continue;
        if (c == '-') {
            sign = -1;
            continue;
        }
        if (c == '.' || c == ',') {
            if (separator) break;
            separator = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (separator) {
            value += (c - '0') / divisor;
            divisor *= 10;
        } else {
            value = value * 10 + (c - '0');
        }
    }
    return sign * value;
}

// Null only for numbers outside 1..32; a closed slot in range is returned, so callers check its
// mode.
TextSlot* TextSlotArg(Args a, int i) {
    const int32_t slot = I(a, i);
    return slot >= 1 && slot <= kSlots ? &State().text[size_t(slot - 1)] : nullptr;
}

TextSlot* Reading(Args a, const char* message) {
    TextSlot* s = TextSlotArg(a, 0);
    // A closed slot has mode kClosed and fails here just as an out-of-range number does.
    if (!s || s->mode != kReading) {
        Report(message);
        return nullptr;
    }
    return s;
}

TextSlot* Writing(Args a) {
    TextSlot* s = TextSlotArg(a, 0);
    if (!s || s->mode != kWriting) {
        Report(msg::kNotOpenedForWriting);
        return nullptr;
    }
    return s;
}

// Opens `name` in `slot` for reading or writing; false after reporting.
bool OpenText(TextSlot& slot, const std::string& name, Access access, bool missingIsSilent) {
    GameFileStatus status;
    FILE* file = access == Access::Read    ? OpenForGame(name, access, GameFileMode::Read, "rb", status)
                 : access == Access::Write ? OpenForGame(name, access, GameFileMode::Write, "wb", status)
                                           : OpenForGame(name, access, GameFileMode::Append, "ab", status);
    if (status == GameFileStatus::Refused) return false;
    // A missing file opened for reading fails without a message when missingIsSilent is set; each
    // call in this file passes true.
    if (!file && status == GameFileStatus::Missing && access == Access::Read && missingIsSilent) return false;
    if (!file) {
        Report(access == Access::Read    ? msg::kErrorOpeningRead
               : access == Access::Write ? msg::kErrorOpeningWrite
                                         : msg::kErrorOpeningAppend);
        return false;
    }
    slot.file = file;
    // Append counts as writing, so the same write routines serve both.
    slot.mode = access == Access::Read ? kReading : kWriting;
    return true;
}

void OpenTextSlot(Args a, RValue& r, Access access) {
    // -1 stays the answer when no slot is free or the open fails.
    r.SetReal(-1);
    auto& slots = State().text;
    const auto free = std::find_if(slots.begin(), slots.end(), [](const TextSlot& s) { return !s.file; });
    if (free == slots.end()) return Report(msg::kMaximumExceeded);
    // OpenText sets file and mode only after a successful open, so on failure the slot stays free.
    if (OpenText(*free, S(a, 0), access, true)) r.SetReal(double(free - slots.begin() + 1));
}

ROUTINE(file_text_open_read) {
    OpenTextSlot(a, r, Access::Read);
}
ROUTINE(file_text_open_write) {
    OpenTextSlot(a, r, Access::Write);
}
ROUTINE(file_text_open_append) {
    OpenTextSlot(a, r, Access::Append);
}

ROUTINE(file_text_close) {
    TextSlot* s = TextSlotArg(a, 0);
    // Out-of-range numbers report; an in-range slot that is already closed is left as is,
    // silently.
    if (!s) return Report(msg::kCloseUnexistingText);
    if (!s->file) return;
    const bool ok = std::fclose(s->file) == 0;
    *s = TextSlot{};
    if (!ok) Report(msg::kErrorClosing);
}

ROUTINE(file_text_eof) {
    // 1 only when no character remains; a trailing line ending still counts as not at end.
    if (TextSlot* s = Reading(a, msg::kIsNotOpenedForReading)) r.SetReal(Peek(s->file) == EOF ? 1 : 0);
}
ROUTINE(file_text_eoln) {
    if (TextSlot* s = Reading(a, msg::kIsNotOpenedForReading)) r.SetReal(AtLineEnd(Peek(s->file)) ? 1 : 0);
}
ROUTINE(file_text_read_string) {
    TextSlot* s = Reading(a, msg::kIsNotOpenedForReading);
    if (!s) return;
    // The line ending stays in the stream, so a second read_string without readln answers "": it
    // meets the LF at once, pushes it back and stops.
    r.SetString(ReadLineText(s->file));
    // ferror tells a failed read from simply reaching the end, which is not reported.
    if (std::ferror(s->file)) Report(msg::kErrorReadingString);
}
ROUTINE(file_text_read_real) {
    TextSlot* s = Reading(a, msg::kIsNotOpenedForReading);
    if (!s) return;
    r.SetReal(ReadSlotReal(s->file));
    if (std::ferror(s->file)) Report(msg::kErrorReadingReal);
}
ROUTINE(file_text_readln) {
    TextSlot* s = Reading(a, msg::kIsNotOpenedForReading);
    if (!s) return;
    SkipLine(s->file);
    if (std::ferror(s->file)) Report(msg::kErrorReadingLine);
}

// ---- Text files: writing ----

void Put(FILE* f, std::string_view text) {
    (void)std::fwrite(text.data(), 1, text.size(), f);
    (void)std::fflush(f);
}

ROUTINE(file_text_write_string) {
    // A non-string value writes nothing; it is not converted.
    if (TextSlot* s = Writing(a)) Put(s->file, a[1].IsString() ? a[1].str() : std::string_view());
}
ROUTINE(file_text_write_real) {
    if (TextSlot* s = Writing(a)) Put(s->file, FormatFileReal(a[1].val()));
}
ROUTINE(file_text_writeln) {
    // CR LF is written on every platform; the readers take it as one ending.
    if (TextSlot* s = Writing(a)) Put(s->file, "\r\n");
}

// ---- The single file ----

void OpenSingle(Args a, Access access) {
    // There is only one single file: any open first closes the previous one, which stays closed
    // even if the new open fails.
    TextSlot& s = State().single;
    Close(s.file);
    s = TextSlot{};
    (void)OpenText(s, S(a, 0), access, true);
}

ROUTINE(file_open_read) {
    OpenSingle(a, Access::Read);
}
ROUTINE(file_open_write) {
    OpenSingle(a, Access::Write);
}
ROUTINE(file_open_append) {
    OpenSingle(a, Access::Append);
}
// Closing when nothing is open is silent.
ROUTINE(file_close) {
    TextSlot& s = State().single;
    if (!s.file) return;
    const bool ok = std::fclose(s.file) == 0;
    s = TextSlot{};
    if (!ok) Report(msg::kErrorClosing);
}

// The returned file is non-null whenever mode is kReading, because OpenText sets the two together.
FILE* SingleReading(const char* message) {
    TextSlot& s = State().single;
    if (s.mode != kReading) {
        Report(message);
        return nullptr;
    }
    return s.file;
}
FILE* SingleWriting() {
    TextSlot& s = State().single;
    if (s.mode != kWriting) {
        Report(msg::kNotOpenedForWriting);
        return nullptr;
    }
    return s.file;
}

ROUTINE(file_eof) {
    if (FILE* f = SingleReading(msg::kIsNotOpenedForReading)) r.SetReal(Peek(f) == EOF ? 1 : 0);
}
ROUTINE(file_eoln) {
    if (FILE* f = SingleReading(msg::kIsNotOpenedForReading)) r.SetReal(AtLineEnd(Peek(f)) ? 1 : 0);
}
ROUTINE(file_read_string) {
    // The read routines use kNotOpenedForReading, while file_eof and file_eoln use
    // kIsNotOpenedForReading.
    FILE* f = SingleReading(msg::kNotOpenedForReading);
    if (!f) return;
    r.SetString(ReadLineText(f));
    if (std::ferror(f)) Report(msg::kErrorReadingString);
}
ROUTINE(file_readln) {
    FILE* f = SingleReading(msg::kNotOpenedForReading);
    if (!f) return;
    SkipLine(f);
    if (std::ferror(f)) Report(msg::kErrorReadingLine);
}
ROUTINE(file_read_real) {
    FILE* f = SingleReading(msg::kNotOpenedForReading);
    if (!f) return;
    // Uses the single-file number rules, not the slot rules of file_text_read_real.
    r.SetReal(ReadSingleReal(f));
    if (std::ferror(f)) Report(msg::kErrorReadingReal);
}
ROUTINE(file_write_real) {
    // The single-file writers take no slot, so their value is argument 0.
    if (FILE* f = SingleWriting()) Put(f, FormatFileReal(a[0].val()));
}
ROUTINE(file_write_string) {
    if (FILE* f = SingleWriting()) Put(f, a[0].IsString() ? a[0].str() : std::string_view());
}
ROUTINE(file_writeln) {
    if (FILE* f = SingleWriting()) Put(f, "\r\n");
}

// ---- Files and folders ----

bool IsRegular(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts; an empty path answers false
    // with no system call.
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ROUTINE(file_exists) {
    r.SetReal(IsRegular(QueryPath(S(a, 0))) ? 1 : 0);
}

ROUTINE(directory_exists) {
    const std::string path = QueryPath(S(a, 0));
    std::error_code ec;
    // The error_code form makes a failing check answer 0 instead of throwing.
    r.SetReal(!path.empty() && fs::is_directory(path, ec) ? 1 : 0);
}

// Both names of a two-name operation, or false after the refusal.
bool TwoPaths(const std::string& from, const std::string& to, const std::string& refusal, std::string& a,
              std::string& b) {
    // A refusal by the secure-mode name check or by resolution of either name reports the same
    // message.
    if (SecureMode() && (IsPathName(from) || IsPathName(to))) {
        Report(refusal);
        return false;
    }
    const ResolvedFile f = ResolveFile(from), t = ResolveFile(to);
    if (!f.allowed || !t.allowed) {
        Report(refusal);
        return false;
    }
    a = f.path;
    b = t.path;
    return true;
}

ROUTINE(file_delete) {
    const std::string name = S(a, 0);
    if (SecureMode() && IsPathName(name)) return Report(msg::kSecureDeleteFile, name);
    const ResolvedFile file = ResolveFile(name);
    if (!file.allowed) return Report(msg::kSecureDeleteFile, name);
    // Only regular files are deleted; a folder or missing name is ignored, and an unlink failure
    // goes unreported.
    if (IsRegular(file.path)) (void)::unlink(file.path.c_str());
}

ROUTINE(file_rename) {
    const std::string from = S(a, 0), to = S(a, 1);
    std::string f, t;
    // The refusal names both files, as kSecureRenameFile followed by "a into b".
    if (!TwoPaths(from, to, msg::kSecureRenameFile + from + " into " + to, f, t)) return;
    // As on the system games were made for, an existing file is never replaced by a rename.
    struct stat st;
    // lstat makes even a dangling link at the target block the rename; a missing source does
    // nothing, and rename failures are not reported.
    if (!IsRegular(f) || ::lstat(t.c_str(), &st) == 0) return;
    (void)::rename(f.c_str(), t.c_str());
}

ROUTINE(file_copy) {
    const std::string from = S(a, 0), to = S(a, 1);
    std::string f, t;
    if (!TwoPaths(from, to, msg::kSecureCopyFile + from + " to " + to, f, t)) return;
    // A missing source and a target path equal to the source do nothing.
    if (!IsRegular(f) || f == t) return;
    std::vector<uint8_t> bytes;
    // The source is read by the script's name, not by the resolved path f.
    if (ReadGameFile(from, bytes) != GameFileStatus::Ok) return;
    // Whole or not at all: a failed copy leaves the old target.
    (void)ReplaceFileAtomically(t, bytes);
}

ROUTINE(directory_create) {
    const std::string name = S(a, 0);
    if (SecureMode() && IsPathName(name)) return Report(msg::kSecureCreateDirectory, name);
    const ResolvedFile dir = ResolveFile(name);
    if (!dir.allowed) return Report(msg::kSecureCreateDirectory, name);
    std::error_code ec;
    // Missing parent folders are made too; errors, including a name that already exists, land in
    // ec and are ignored.
    fs::create_directories(dir.path, ec);
}

// ---- Searches ----

ROUTINE(file_find_first) {
    // Any earlier search is dropped first, and "" is the answer when nothing matches.
    FileState& state = State();
    state.found.clear();
    state.next_found = 0;
    state.searching = true;
    r.SetString("");
    const std::string mask = S(a, 0);
    const int32_t wanted = I(a, 1);
    const size_t cut = mask.find_last_of("\\/:");
    const std::string folder = cut == std::string::npos ? std::string(".") : mask.substr(0, cut + 1);
    const std::string pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
    const ResolvedFile where = ResolveFile(folder);
    if (!where.allowed) return;
    DIR* dir = ::opendir(where.path.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !MatchFileMask(pattern, name)) continue;
        const int32_t attributes = FileAttributesOf(where.path + "/" + name);
        if (attributes < 0) continue;
        // Plain files always come; hidden ones and folders only when asked for.
        if (attributes & (kFaHidden | kFaSysFile | kFaDirectory) & ~wanted) continue;
        state.found.push_back(name);
    }
    ::closedir(dir);
    // Sorted by byte value, so the order does not depend on readdir's order.
    std::sort(state.found.begin(), state.found.end());
    // The first name is handed out and next_found becomes 1.
    if (!state.found.empty()) r.SetString(state.found[state.next_found++]);
}

ROUTINE(file_find_next) {
    FileState& state = State();
    r.SetString("");
    // Once the list is used up, or after file_find_close, the answer is "".
    if (state.searching && state.next_found < state.found.size())
        r.SetString(state.found[state.next_found++]);
}

ROUTINE(file_find_close) {
    State().found.clear();
    State().next_found = 0;
    State().searching = false;
}

ROUTINE(file_attributes) {
    const std::string path = QueryPath(S(a, 0));
    const int32_t attributes = path.empty() ? -1 : FileAttributesOf(path);
    // -1 when the name is refused or FileAttributesOf fails; otherwise 1 if any bit of the second
    // argument is set, e.g. a folder asked with kFaDirectory gives 1, else 0.
    r.SetReal(attributes < 0 ? -1 : (attributes & I(a, 1)) ? 1 : 0);
}

// ---- Names ----

ROUTINE(filename_dir) {
    r.SetString(FilenameDir(a[0].str()));
}
ROUTINE(filename_drive) {
    r.SetString(FilenameDrive(a[0].str()));
}
ROUTINE(filename_ext) {
    r.SetString(FilenameExt(a[0].str()));
}
ROUTINE(filename_name) {
    r.SetString(FilenameName(a[0].str()));
}
ROUTINE(filename_path) {
    r.SetString(FilenamePath(a[0].str()));
}
ROUTINE(filename_change_ext) {
    r.SetString(FilenameChangeExt(a[0].str(), a[1].str()));
}

// ---- Disks ----

// This system has no drive letters: the working folder's file system is drive C, the one
// games take for granted; other letters cannot be queried.
void DiskQuery(int32_t argc, Args a, RValue& r, bool free) {
    // No argument, a non-string or an empty string also mean C; any other letter answers -1. Sizes
    // are block counts times f_frsize, and free space uses f_bavail, the blocks open to an
    // unprivileged process, so 1000 such blocks of 4096 bytes give 4096000.
    r.SetReal(-1);
    if (argc >= 1 && a[0].IsString() && !a[0].str().empty()) {
        const char letter = a[0].str()[0];
        if (letter != 'c' && letter != 'C') return;
    }
    struct statvfs info;
    if (::statvfs(".", &info) != 0) return;
    const double unit = double(info.f_frsize);
    r.SetReal(free ? double(info.f_bavail) * unit : double(info.f_blocks) * unit);
}

ROUTINE(disk_free) {
    // The table gives these two -1 arguments, and DiskQuery checks argc itself before looking at
    // a[0].
    DiskQuery(argc, a, r, true);
}
ROUTINE(disk_size) {
    DiskQuery(argc, a, r, false);
}

// ---- Programs ----

void ReapChildren() {
    // waitpid with WNOHANG answers 0 while a child still runs; ids that finished or can no longer
    // be waited on are dropped, so finished programs do not linger as zombies.
    auto& children = State().children;
    std::erase_if(children, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Starts argv[0] with the arguments (never through a shell); the process id, or -1.
pid_t Spawn(const std::vector<std::string>& words, bool search) {
    // argv points into the strings of words, which outlive the call. search selects posix_spawnp,
    // which looks a slash-less name up on PATH.
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = search ? ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                             : ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    return error == 0 ? pid : -1;
}

void WaitOrKeep(pid_t pid, bool wait) {
    if (!wait) {
        State().children.push_back(pid);
        return;
    }
    // Waiting polls every 50 ms with WNOHANG and ends when the child exits or waitpid fails.
    const timespec pause{0, 50'000'000};
    while (::waitpid(pid, nullptr, WNOHANG) == 0) ::nanosleep(&pause, nullptr);
}

ROUTINE(execute_program) {
    const std::string program = S(a, 0);
    // In secure mode no program starts at all.
    if (SecureMode()) return Report(msg::kSecureExecute, program);
    ReapChildren();
    std::vector<std::string> words = SplitCommandLine(a[1].str());
    // A bare name is the working folder's program when there is one, else one on the path.
    const ResolvedFile file = ResolveFile(program);
    // A name with a path part, or one executable at its resolved path, runs from that path with no
    // PATH search; otherwise the bare name is looked up on PATH.
    const bool local = IsPathName(program) || ::access(file.path.c_str(), X_OK) == 0;
    // The program comes first in argv, before the words split from the second argument.
    words.insert(words.begin(), local ? file.path : program);
    // An empty name fails without spawning.
    const pid_t pid = program.empty() ? -1 : Spawn(words, !local);
    if (pid < 0) return Report(msg::kCannotExecute, program);
    // A third argument of 0.5 or more waits; below that the id is kept for ReapChildren.
    WaitOrKeep(pid, a[2].val() >= 0.5);
}

ROUTINE(execute_shell) {
    const std::string document = S(a, 0);
    if (SecureMode()) return Report(msg::kSecureExecute, document);
    ReapChildren();
    // The desktop's opener takes one document; a web address or other name passes as it is.
    const ResolvedFile file = ResolveFile(document);
    struct stat st;
    // An existing file goes to the opener by its resolved path; anything else, such as a web
    // address, goes as typed.
    const std::string target = ::stat(file.path.c_str(), &st) == 0 ? file.path : document;
    const pid_t pid =
        document.empty() ? -1 : Spawn({g_opener, target}, g_opener.find('/') == std::string::npos);
    if (pid < 0) return Report(msg::kCannotExecute, document);
    // The opener is never waited for.
    WaitOrKeep(pid, false);
}

} // namespace

bool OpenWithDesktop(const std::string& address) {
    // Starts the opener as execute_shell does, but without the secure-mode check or path
    // resolution.
    ReapChildren();
    const pid_t pid = address.empty() ? -1 : Spawn({g_opener, address}, g_opener.find('/') == std::string::npos);
    if (pid < 0) return false;
    WaitOrKeep(pid, false);
    return true;
}

namespace {

// ---- Command line and environment ----

ROUTINE(parameter_count) {
    r.SetReal(double(g_parameters.size()));
}
ROUTINE(parameter_string) {
    const int32_t n = I(a, 0);
    // 0 answers the executable, 1 to count answer the parameters, and any other number answers "".
    if (n == 0)
        r.SetString(g_executable);
    else if (n >= 1 && size_t(n) <= g_parameters.size())
        r.SetString(g_parameters[size_t(n - 1)]);
    else
        r.SetString("");
}
ROUTINE(environment_get_variable) {
    // An unset variable answers "".
    const char* value = std::getenv(S(a, 0).c_str());
    r.SetString(value ? value : "");
}

// Name, routine and argument count of each built-in; the disk routines' -1 lets them take the
// drive argument or not.
constexpr RFunctionSpec kFunctions[] = {
    {"file_bin_open", file_bin_open, 2},
    {"file_bin_rewrite", file_bin_rewrite, 1},
    {"file_bin_close", file_bin_close, 1},
    {"file_bin_size", file_bin_size, 1},
    {"file_bin_position", file_bin_position, 1},
    {"file_bin_seek", file_bin_seek, 2},
    {"file_bin_read_byte", file_bin_read_byte, 1},
    {"file_bin_write_byte", file_bin_write_byte, 2},
    {"file_text_open_read", file_text_open_read, 1},
    {"file_text_open_write", file_text_open_write, 1},
    {"file_text_open_append", file_text_open_append, 1},
    {"file_text_close", file_text_close, 1},
    {"file_text_eof", file_text_eof, 1},
    {"file_text_eoln", file_text_eoln, 1},
    {"file_text_read_string", file_text_read_string, 1},
    {"file_text_read_real", file_text_read_real, 1},
    {"file_text_readln", file_text_readln, 1},
    {"file_text_write_string", file_text_write_string, 2},
    {"file_text_write_real", file_text_write_real, 2},
    {"file_text_writeln", file_text_writeln, 1},
    {"file_open_read", file_open_read, 1},
    {"file_open_append", file_open_append, 1},
    {"file_open_write", file_open_write, 1},
    {"file_close", file_close, 0},
    {"file_eof", file_eof, 0},
    {"file_eoln", file_eoln, 0},
    {"file_read_string", file_read_string, 0},
    {"file_readln", file_readln, 0},
    {"file_read_real", file_read_real, 0},
    {"file_write_real", file_write_real, 1},
    {"file_write_string", file_write_string, 1},
    {"file_writeln", file_writeln, 0},
    {"file_exists", file_exists, 1},
    {"file_delete", file_delete, 1},
    {"file_rename", file_rename, 2},
    {"file_copy", file_copy, 2},
    {"directory_exists", directory_exists, 1},
    {"directory_create", directory_create, 1},
    {"file_find_first", file_find_first, 2},
    {"file_find_next", file_find_next, 0},
    {"file_find_close", file_find_close, 0},
    {"file_attributes", file_attributes, 2},
    {"filename_dir", filename_dir, 1},
    {"filename_drive", filename_drive, 1},
    {"filename_ext", filename_ext, 1},
    {"filename_name", filename_name, 1},
    {"filename_path", filename_path, 1},
    {"filename_change_ext", filename_change_ext, 2},
    {"disk_free", disk_free, -1},
    {"disk_size", disk_size, -1},
    {"execute_program", execute_program, 3},
    {"execute_shell", execute_shell, 2},
    {"parameter_count", parameter_count, 0},
    {"parameter_string", parameter_string, 1},
    {"environment_get_variable", environment_get_variable, 1},
};

} // namespace

std::span<const RFunctionSpec> FileFunctions() {
    return kFunctions;
}

void ResetFileState() {
    FileState& state = State();
    for (BinarySlot& s : state.binary) Close(s.file), s = BinarySlot{};
    for (TextSlot& s : state.text) Close(s.file), s = TextSlot{};
    Close(state.single.file);
    state.single = TextSlot{};
    state.found.clear();
    state.next_found = 0;
    state.searching = false;
    // Only finished children are reaped; programs still running keep their ids.
    ReapChildren();
}

void SetGameParameters(std::string executable, std::vector<std::string> parameters) {
    g_executable = std::move(executable);
    g_parameters = std::move(parameters);
}

void SetShellOpener(std::string program) {
    // An empty name restores the default opener.
    g_opener = program.empty() ? std::string("xdg-open") : std::move(program);
}

std::string FormatFileReal(double value) {
    // Builds a leading blank, a minus for negatives, the whole part from %.0f of the truncated
    // magnitude, then six fraction digits truncated rather than rounded, left out when all are
    // zero. So -2.5 gives " -2.500000" and 3.0 gives " 3"; -0.0 is not below 0 and gives " 0". The
    // 400-byte buffer holds the whole part of the largest double.
    std::string out = " ";
    if (value < 0) out += '-';
    const double magnitude = std::fabs(value);
    const double whole = std::trunc(magnitude);
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", whole);
    out += buffer;
    if (std::isfinite(magnitude)) {
        // The exact product truncated: 0.3 is a little less than three tenths, so it gives
        // 299999 even though the rounded product is 300000.
        const double fraction = magnitude - whole;
        double product = fraction * 1e6;
        // fma computes fraction*1e6 minus the rounded product exactly; a negative result shows the
        // rounding went up to a whole number, and taking 1 off restores the truncated digits.
        if (product == std::trunc(product) && std::fma(fraction, 1e6, -product) < 0) product -= 1;
        const auto millionths = static_cast<int64_t>(product);
        if (millionths != 0) {
            // %06lld pads with zeros, so 5000 millionths write ".005000".
            std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(millionths));
            out += buffer;
        }
    }
    return out;
}

// Blanks split words outside quotes, and each double quote toggles quoting. A backslash run before
// a quote gives half its backslashes; an odd run also makes that quote literal, an even one leaves
// it to toggle. Elsewhere backslashes stay as they are. So `a "b c" d\"e` gives a, b c and d"e,
// and two backslashes before "x" give \x.
std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        std::string word;
        bool quoted = false;
        // Quoted blanks stay in the word, and a bare "" yields an empty word.
        while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
            if (text[i] == '\\') {
                size_t n = 0;
                while (i < text.size() && text[i] == '\\') ++n, ++i;
                if (i < text.size() && text[i] == '"') {
                    word.append(n / 2, '\\');
                    if (n % 2) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(n, '\\');
                }
            } else if (text[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                word += text[i++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace kestrin
