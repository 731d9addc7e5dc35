/*
 * Emulates a registry-style key and value store in the file system: each key is a folder under the
 * store folder and a folder per root, one escaped path part per key part, and its values live in
 * one text file named "values" with a tab-separated line per value. Every lookup reads and parses
 * that file anew, with no cache; Set reads the whole file, replaces or appends one value, formats
 * all of them again and hands the text to ReplaceFileAtomically. Key parts compare ignoring ASCII
 * case through lower-cased folder names, value names through SameName. An empty store folder makes
 * reads find nothing and writes fail.
 */
#include "system/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/file_io.h"
#include "base/game_file.h"

namespace fs = std::filesystem;

namespace kestrin {

namespace {

// One value's line (its escaped text) and one key's values in all: a value that would not fit
// is refused when written, and a line beyond the limit (a damaged file, or one an older runner
// wrote) is skipped when read, so one value can never make the other values unreadable.
constexpr size_t kMaxValueLineBytes = size_t(16) << 20;
// In ReadValuesFile lines are dropped once kept would pass this total; in Set a formatted file
// above it is refused.
constexpr size_t kMaxValuesBytes = size_t(64) << 20;

// Any value outside the named cases falls through to current_user as well.
const char* RootFolder(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::LocalMachine:
        return "local_machine";
    case RegistryRoot::ClassesRoot:
        return "classes_root";
    case RegistryRoot::Users:
        return "users";
    case RegistryRoot::CurrentUser:
        break;
    }
    return "current_user";
}

// Lower-case digits; HexDigit accepts both cases when reading.
const char kHex[] = "0123456789abcdef";

// Percent escapes for everything but plain letters, digits and " _-."; `lower` folds ASCII
// letters (key parts ignore case).
std::string Escape(std::string_view text, bool lower) {
    // "A/b" becomes "a%2fb" with lower and "A%2fb" without; "%", tab and newline are escaped too,
    // so names and texts never break the tab-and-line format and Unescape restores them exactly.
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (lower && c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                   c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" needs two more characters: a cut-off or non-hex escape rejects the whole text,
        // which the parser counts as a bad line.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

using Values = std::vector<std::pair<std::string, RegistryValue>>;

enum class ValuesFile { Read, Missing, Unreadable };

// The values of a key, read line by line: lines over the limit, and the lines beyond the total,
// are skipped (`skipped` counts them); the file itself missing is no fault.
ValuesFile ReadValuesFile(const std::string& file, Values& values, size_t* skipped = nullptr) {
    values.clear();
    // O_NONBLOCK keeps the open from waiting on a FIFO or device, which fstat then rejects as not
    // a regular file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Only a missing file counts as Missing; any other open failure is Unreadable, which stops Set
    // from writing over the file.
    if (fd < 0) return errno == ENOENT ? ValuesFile::Missing : ValuesFile::Unreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ValuesFile::Unreadable;
    }
    std::string kept, line;
    bool overlong = false;
    size_t dropped = 0;
    const auto endLine = [&] {
        // A line is dropped when it passed the per-line limit or would push kept over the total; a
        // later shorter line may still fit and be kept.
        if (overlong || kept.size() + line.size() + 1 > kMaxValuesBytes) {
            ++dropped;
        } else {
            kept += line;
            kept += '\n';
        }
        line.clear();
        overlong = false;
    };
    char block[65536];
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        // Whole runs up to each line end, not byte by byte: the store is read on every lookup.
        const char* at = block;
        const char* const end = block + n;
        while (at < end) {
            const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
            const char* stop = newline ? newline : end;
            if (!overlong) {
                line.append(at, size_t(stop - at));
                // Past the limit the buffer is freed and the rest of that line ignored up to its
                // newline, so a 20 MiB line costs one dropped line, not 20 MiB of memory.
                if (line.size() > kMaxValueLineBytes) {
                    overlong = true;
                    line.clear();
                    line.shrink_to_fit();
                }
            }
            if (newline) endLine();
            at = newline ? newline + 1 : end;
        }
    }
    ::close(fd);
    // A last line without a newline is ended here; the empty piece after a final newline is not a
    // line.
    if (!line.empty() || overlong) endLine();
    // A read error discards everything read so far, so Set sees Unreadable and leaves the file
    // alone.
    if (failed) return ValuesFile::Unreadable;
    size_t rejected = 0;
    values = ParseRegistryValues(kept, &rejected);
    // Dropped lines and lines the parser rejected count alike.
    if (skipped) *skipped = dropped + rejected;
    return ValuesFile::Read;
}

Values LoadValues(const std::string& file) {
    Values values;
    (void)ReadValuesFile(file, values);
    return values;
}

} // namespace

RegistryRoot RegistryRootFromNumber(int32_t n) {
    switch (n) {
    case 1:
        return RegistryRoot::LocalMachine;
    case 2:
        return RegistryRoot::ClassesRoot;
    case 3:
        return RegistryRoot::Users;
    default:
        return RegistryRoot::CurrentUser;
    }
}

std::string RegistryStore::DefaultFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only absolute paths are taken; a relative value falls through to HOME.
    if (config && config[0] == '/') return std::string(config) + "/kestrin/registry";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/kestrin/registry";
    // Neither variable usable: the empty folder disables the store.
    return {};
}

RegistryStore::RegistryStore(std::string folder)
    : folder_(folder.empty() ? DefaultFolder() : std::move(folder)) {}

// Root CurrentUser and key "\Software\My Game" give folder + "/current_user/software/my game".
std::string RegistryStore::KeyFolder(RegistryRoot root, std::string_view key) const {
    std::string path = folder_ + "/" + RootFolder(root);
    size_t from = 0;
    // The `<=` lets the part after the last separator be handled; a key that is empty or only
    // separators names the root folder itself.
    while (from <= key.size()) {
        size_t end = key.find('\\', from);
        if (end == std::string_view::npos) end = key.size();
        const std::string_view part = key.substr(from, end - from);
        // Empty parts (a leading "\", doubled separators) name no key.
        if (!part.empty()) {
            std::string escaped = Escape(part, true);
            // "." and ".." are folders of their own on this system.
            if (escaped == "." || escaped == "..") escaped = escaped == "." ? "%2e" : "%2e%2e";
            path += "/" + escaped;
        }
        from = end + 1;
    }
    return path;
}

bool RegistryStore::KeyExists(RegistryRoot root, std::string_view key) const {
    if (folder_.empty()) return false;
    std::error_code ec;
    // A key exists once its folder does, with or without a values file.
    return fs::is_directory(KeyFolder(root, key), ec);
}

std::vector<std::pair<std::string, RegistryValue>> RegistryStore::GetAll(RegistryRoot root,
                                                                         std::string_view key) const {
    if (folder_.empty()) return {};
    return LoadValues(KeyFolder(root, key) + "/values");
}

bool RegistryStore::SameValueName(std::string_view a, std::string_view b) {
    return SameName(a, b);
}

std::optional<RegistryValue> RegistryStore::Get(RegistryRoot root, std::string_view key,
                                                std::string_view name) const {
    if (folder_.empty()) return std::nullopt;
    // The first case-insensitive match wins; the parser already dropped later duplicates.
    for (auto& [n, v] : LoadValues(KeyFolder(root, key) + "/values"))
        if (SameName(n, name)) return v;
    return std::nullopt;
}

bool RegistryStore::Set(RegistryRoot root, std::string_view key, std::string_view name,
                        const RegistryValue& value) {
    if (folder_.empty()) return false;
    const std::string dir = KeyFolder(root, key);
    std::error_code ec;
    // The error is ignored because the is_directory check below decides.
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return false;
    Values values;
    // A values file that exists but cannot be read is left alone: writing now would lose it.
    if (ReadValuesFile(dir + "/values", values) == ValuesFile::Unreadable) return false;
    // A value the store could not read back is refused, never written over the others.
    if (!Fits(name, value)) return false;
    // A replaced value keeps its position and the name spelling the file had; a new one is
    // appended with the spelling given. Lines ReadValuesFile skipped are not in values, so they
    // are not written back.
    bool replaced = false;
    for (auto& [n, v] : values)
        if (SameName(n, name)) {
            v = value;
            replaced = true;
            break;
        }
    if (!replaced) values.emplace_back(std::string(name), value);
    const std::string text = FormatRegistryValues(values);
    // The per-line check above does not bound the whole key, so the total is checked here.
    if (text.size() > kMaxValuesBytes) return false;
    return ReplaceFileAtomically(dir + "/values", text);
}

bool RegistryStore::KeyReadsWhole(RegistryRoot root, std::string_view key) const {
    if (folder_.empty()) return true;
    Values values;
    size_t skipped = 0;
    const ValuesFile read = ReadValuesFile(KeyFolder(root, key) + "/values", values, &skipped);
    // A missing file counts as whole; an unreadable file or any skipped line does not.
    return read == ValuesFile::Missing || (read == ValuesFile::Read && skipped == 0);
}

bool RegistryStore::Fits(std::string_view name, const RegistryValue& value) {
    // Measures this value's line alone after escaping: a text of one million "%" escapes to three
    // million bytes plus name and tags.
    return FormatRegistryValues({{std::string(name), value}}).size() <= kMaxValueLineBytes;
}

bool RegistryStore::WriteString(RegistryRoot root, std::string_view key, std::string_view name,
                                std::string_view text) {
    RegistryValue v;
    v.type = RegistryValue::Type::String;
    v.text = std::string(text);
    return Set(root, key, name, v);
}

bool RegistryStore::WriteReal(RegistryRoot root, std::string_view key, std::string_view name, double value) {
    RegistryValue v;
    v.type = RegistryValue::Type::Binary;
    // The double's eight bytes are stored as binary in host byte order, which ReadReal copies
    // back.
    v.data.resize(sizeof value);
    std::memcpy(v.data.data(), &value, sizeof value);
    return Set(root, key, name, v);
}

std::string RegistryStore::ReadString(RegistryRoot root, std::string_view key, std::string_view name) const {
    const auto v = Get(root, key, name);
    // A missing value or one of another type reads as the empty string.
    return v && v->type == RegistryValue::Type::String ? v->text : std::string();
}

double RegistryStore::ReadReal(RegistryRoot root, std::string_view key, std::string_view name) const {
    const auto v = Get(root, key, name);
    // A binary of any length other than eight bytes also reads as 0.
    if (!v || v->type != RegistryValue::Type::Binary || v->data.size() != sizeof(double)) return 0;
    double value;
    std::memcpy(&value, v->data.data(), sizeof value);
    return value;
}

std::optional<bool> RegistryStore::ReadBool(RegistryRoot root, std::string_view key,
                                            std::string_view name) const {
    const auto v = Get(root, key, name);
    if (!v) return std::nullopt;
    switch (v->type) {
    case RegistryValue::Type::Dword:
        // A binary is true when any byte is non-zero, so an empty one is false; a string goes
        // through atoi, so "1" and " 2x" are true and "yes" is false.
        return v->number != 0;
    case RegistryValue::Type::Binary: {
        for (const uint8_t b : v->data)
            if (b) return true;
        return false;
    }
    case RegistryValue::Type::String:
        return std::atoi(v->text.c_str()) != 0;
    }
    return false;
}

// One line per value, "name", tab, type tag, tab, data: a dword Warning of 1 becomes
// "Warning\tdword\t1\n"; binary data becomes lower-case hex pairs.
std::string FormatRegistryValues(const Values& values) {
    std::string out;
    for (const auto& [name, v] : values) {
        out += Escape(name, false);
        switch (v.type) {
        case RegistryValue::Type::String:
            out += "\tsz\t" + Escape(v.text, false);
            break;
        case RegistryValue::Type::Dword:
            out += "\tdword\t" + std::to_string(v.number);
            break;
        case RegistryValue::Type::Binary:
            out += "\tbinary\t";
            for (const uint8_t b : v.data) {
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            break;
        }
        out += '\n';
    }
    return out;
}

Values ParseRegistryValues(std::string_view text, size_t* rejected) {
    size_t bad = 0;
    Values values;
    size_t from = 0;
    while (from < text.size()) {
        // A text ending in "\n" leaves no empty last line, since from reaches the end.
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(from, end - from);
        from = end + 1;
        const size_t t1 = line.find('\t');
        if (t1 == std::string_view::npos) {
            ++bad;
            continue;
        }
        const size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) {
            ++bad;
            continue;
        }
        const auto name = Unescape(line.substr(0, t1));
        const std::string_view type = line.substr(t1 + 1, t2 - t1 - 1);
        const std::string_view data = line.substr(t2 + 1);
        if (!name) {
            ++bad;
            continue;
        }
        RegistryValue v;
        if (type == "sz") {
            const auto t = Unescape(data);
            if (!t) {
                ++bad;
                continue;
            }
            v.type = RegistryValue::Type::String;
            v.text = *t;
        } else if (type == "dword") {
            char* endp = nullptr;
            const std::string digits(data);
            errno = 0;
            const long long n = std::strtoll(digits.c_str(), &endp, 10);
            // Both the signed and the unsigned 32-bit range are taken, so "4294967295" is kept as
            // -1; strtoll allows leading blanks and a sign, and endp must reach the end of the
            // digits.
            if (digits.empty() || *endp || errno || n < INT32_MIN || n > UINT32_MAX) {
                ++bad;
                continue;
            }
            v.type = RegistryValue::Type::Dword;
            v.number = static_cast<int32_t>(static_cast<uint32_t>(n));
        } else if (type == "binary") {
            // Each byte needs two hex digits, so an odd length is rejected.
            if (data.size() % 2) {
                ++bad;
                continue;
            }
            v.type = RegistryValue::Type::Binary;
            bool ok = true;
            for (size_t i = 0; i < data.size(); i += 2) {
                const int hi = HexDigit(data[i]), lo = HexDigit(data[i + 1]);
                if (hi < 0 || lo < 0) ok = false;
                v.data.push_back(static_cast<uint8_t>((hi & 15) * 16 + (lo & 15)));
            }
            if (!ok) {
                ++bad;
                continue;
            }
        } else {
            {
                ++bad;
                continue;
            }
        }
        // A later value with the same name in any case is skipped without being counted as
        // rejected.
        bool duplicate = false;
        for (auto& [n, old] : values)
            if (SameName(n, *name)) duplicate = true;
        if (!duplicate) values.emplace_back(*name, std::move(v));
    }
    if (rejected) *rejected = bad;
    return values;
}

} // namespace kestrin
