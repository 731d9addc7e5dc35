/*
 * Reads and writes a project stored as a folder of JSON and other files. JsonObject wraps one JSON
 * object and records each key a getter looks up, and Finish rejects any key that no getter asked
 * for. The As* helpers and Fail turn every bad value into a ProjectError whose text names the file
 * and the dotted field path built by FieldPath and ElementPath. ProjectFolder turns
 * slash-separated relative names into paths under its root, reads only regular files that resolve
 * inside the project, and parses JSON after blanking trailing commas. FileNamer gives each name a
 * file name of plain characters that is distinct regardless of case.
 */
#include "tools/project_json.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include "base/file_io.h"

namespace fs = std::filesystem;

namespace kestrin::project {

// Always throws. The message is "file: field: what", or "file: what" when field is empty, so a
// call can end any path that needs no return value.
void Fail(std::string_view file, std::string_view field, std::string_view what) {
    std::string text(file);
    if (!field.empty()) {
        text += ": ";
        text += field;
    }
    text += ": ";
    text += what;
    throw ProjectError(text);
}

// Builds dotted paths: parent "room" and key "views" give "room.views". An empty parent gives the
// key alone, so top-level fields carry no leading dot.
std::string FieldPath(std::string_view parent, std::string_view key) {
    if (parent.empty()) return std::string(key);
    std::string path(parent);
    path += '.';
    path += key;
    return path;
}

// Appends the index in brackets: parent "views" and index 3 give "views[3]".
std::string ElementPath(std::string_view parent, size_t index) {
    return std::string(parent) + "[" + std::to_string(index) + "]";
}

// Accepts an unsigned, a signed or a whole-valued float JSON number within int32 range, and fails
// on anything else. The unsigned branch comes first because values above INT64_MAX fit only in
// uint64_t; 3000000000, for example, is unsigned and fails the upper bound.
int32_t AsInt(const Json& value, std::string_view file, std::string_view field) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    const char* range = "expected an integer from -2147483648 to 2147483647";
    if (value.is_number_unsigned()) {
        uint64_t v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(hi)) Fail(file, field, range);
        return static_cast<int32_t>(v);
    }
    if (value.is_number_integer()) {
        int64_t v = value.get<int64_t>();
        if (v < lo || v > hi) Fail(file, field, range);
        return static_cast<int32_t>(v);
    }
    if (value.is_number_float()) {
        double v = value.get<double>();
        // 12.0 is still an integer; 1e300 is one too, just out of range.
        if (std::isfinite(v) && v == std::trunc(v)) {
            if (v < static_cast<double>(lo) || v > static_cast<double>(hi)) Fail(file, field, range);
            return static_cast<int32_t>(v);
        }
    }
    // Reached for non-numbers, for fractions such as 2.5, and for NaN or infinity. Fail throws, so
    // nothing is returned here.
    Fail(file, field, "expected an integer");
}

bool AsBool(const Json& value, std::string_view file, std::string_view field) {
    if (!value.is_boolean()) Fail(file, field, "expected true or false");
    return value.get<bool>();
}

std::string AsString(const Json& value, std::string_view file, std::string_view field) {
    if (!value.is_string()) Fail(file, field, "expected a string");
    return value.get<std::string>();
}

// A string must equal one of the names and yields that name's value. An unmatched string fails
// with the allowed names listed; with names a and b the message reads expected one of "a", "b" or
// an integer. Any other value goes through AsInt, so a bare number is accepted even when no name
// carries it.
int32_t AsNamedInt(const Json& value, NamedValues names, std::string_view file,
                   std::string_view field) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        for (const auto& n : names)
            if (text == n.name) return n.value;
        std::string what = "expected one of";
        const char* sep = " ";
        for (const auto& n : names) {
            what += sep;
            what += '"';
            what += n.name;
            what += '"';
            sep = ", ";
        }
        what += " or an integer";
        Fail(file, field, what);
    }
    return AsInt(value, file, field);
}

// Inverse of AsNamedInt: writes the first name whose value matches, otherwise the bare number, so
// the result reads back as the same value.
Json NamedIntToJson(int32_t value, NamedValues names) {
    for (const auto& n : names)
        if (n.value == value) return n.name;
    return value;
}

JsonObject::JsonObject(const Json& value, std::string file, std::string path)
    : value_(value), file_(std::move(file)), path_(std::move(path)) {
    if (!value_.is_object()) kestrin::project::Fail(file_, path_, "expected an object");
}

// Marks a key as used only when it is present. Missing keys stay out of used_, and used_ is what
// Finish checks against.
const Json* JsonObject::Find(std::string_view key) {
    auto it = value_.find(key);
    if (it == value_.end()) return nullptr;
    used_.emplace(key);
    return &*it;
}

// Each scalar getter returns fallback when the key is absent, and fails with the full field path
// when the key is present with the wrong type. A key present with null is therefore an error, not
// a default.
bool JsonObject::Bool(std::string_view key, bool fallback) {
    const Json* v = Find(key);
    return v ? AsBool(*v, file_, Field(key)) : fallback;
}

int32_t JsonObject::Int(std::string_view key, int32_t fallback) {
    const Json* v = Find(key);
    return v ? AsInt(*v, file_, Field(key)) : fallback;
}

std::string JsonObject::String(std::string_view key, std::string fallback) {
    const Json* v = Find(key);
    return v ? AsString(*v, file_, Field(key)) : fallback;
}

int32_t JsonObject::NamedInt(std::string_view key, NamedValues names,
                             int32_t fallback) {
    const Json* v = Find(key);
    return v ? AsNamedInt(*v, names, file_, Field(key)) : fallback;
}

// A missing key yields a shared empty array, so callers can loop without a check. A present value
// that is not an array fails.
const Json& JsonObject::Array(std::string_view key) {
    static const Json empty = Json::array();
    const Json* v = Find(key);
    if (!v) return empty;
    if (!v->is_array()) Fail(key, "expected an array");
    return *v;
}

// Unlike OptionalObject, a missing key fails here. The child carries the parent's file and the
// extended field path.
JsonObject JsonObject::Object(std::string_view key) {
    const Json* v = Find(key);
    if (!v) Fail(key, "missing (expected an object)");
    return JsonObject(*v, file_, Field(key));
}

// A missing key gives a child over a static empty object, so the child's getters return their
// fallbacks and its Finish finds nothing unknown.
JsonObject JsonObject::OptionalObject(std::string_view key) {
    static const Json empty = Json::object();
    const Json* v = Find(key);
    return JsonObject(v ? *v : empty, file_, Field(key));
}

void JsonObject::Fail(std::string_view key, std::string_view what) const {
    kestrin::project::Fail(file_, Field(key), what);
}

// Call after every field has been read. Any key that no getter looked up is reported as an unknown
// field, which catches misspelt keys; the report stops at the first such key in iteration order.
void JsonObject::Finish() const {
    for (auto it = value_.begin(); it != value_.end(); ++it)
        if (!used_.contains(it.key())) Fail(it.key(), "unknown field");
}

// One component of a project path: 1 to 255 bytes, not "." or "..", and containing no control
// byte, DEL, slash or backslash. Bytes 0x80 and above pass, so UTF-8 names are allowed.
bool IsSafePathPart(std::string_view part) {
    if (part.empty() || part.size() > 255 || part == "." || part == "..") return false;
    for (char ch : part) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

// Splits relative on "/" and checks each part, so "a/b.png" becomes root_/a/b.png. The loop runs
// while start <= size, so a trailing slash yields a final empty part. That makes "a//b", "/a",
// "a/" and "../x" all fail, because one of their parts is empty or a dot name.
fs::path ProjectFolder::Resolve(std::string_view relative, std::string_view file,
                                std::string_view field) const {
    const char* expected =
        "expected a relative path inside the project (parts separated by \"/\", no \"..\")";
    if (relative.empty() || relative.size() > 1024) Fail(file, field, expected);
    fs::path path = root_;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (!IsSafePathPart(part)) Fail(file, field, expected);
        path /= std::string(part);
        start = end + 1;
    }
    return path;
}

std::vector<uint8_t> ProjectFolder::ReadBytes(std::string_view relative, std::string_view file,
                                              std::string_view field) const {
    fs::path path = Resolve(relative, file, field);
    std::string rel(relative);
    std::error_code ec;
    // Checks both the entry itself and what it points to, so a dangling link is reported as not
    // found rather than failing later in canonical.
    if (!fs::exists(fs::symlink_status(path, ec)) || !fs::exists(fs::status(path, ec)))
        Fail(file, field, "file not found: " + rel);
    // Symbolic links are followed, but only to files inside the project: a link to
    // /etc/passwd must not end up inside the game.
    const fs::path target = fs::canonical(path, ec);
    const fs::path root = ec ? fs::path() : fs::canonical(root_, ec);
    if (ec) Fail(file, field, "cannot read " + rel);
    // The canonical root must be a component-wise prefix of the canonical target, and the target
    // must have at least one more component, which also rejects the root folder itself. For root
    // /p, /p/a.png passes and /pa.png fails, though a plain string prefix test would accept it.
    const auto [rootEnd, targetAt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end() || targetAt == target.end())
        Fail(file, field, "links to a file outside the project: " + rel + " -> " + target.string());
    std::vector<uint8_t> bytes;
    // Every case except Ok ends in Fail, which throws, so no case falls through into the next.
    switch (ReadRegularFile(target.string(), bytes, kMaxProjectFile)) {
    case FileReadStatus::Ok:
        return bytes;
    case FileReadStatus::NotRegular:
        Fail(file, field, "not a regular file: " + rel);
    case FileReadStatus::TooLarge:
        Fail(file, field, "file larger than 1 GiB: " + rel);
    default:
        Fail(file, field, "cannot read " + rel);
    }
}

namespace {

// Where the comment starting at `at` ends (just past it), or `at` when none starts there. An
// unclosed block comment runs to the end, where the parser reports it.
size_t SkipComment(const std::vector<uint8_t>& text, size_t at) {
    // Needs two bytes to tell a comment from a lone slash. A line comment stops before the
    // newline, leaving the newline in the text.
    if (at + 1 >= text.size() || text[at] != '/') return at;
    if (text[at + 1] == '/') {
        size_t end = at + 2;
        while (end < text.size() && text[end] != '\n') ++end;
        return end;
    }
    if (text[at + 1] == '*') {
        for (size_t end = at + 2; end + 1 < text.size(); ++end)
            if (text[end] == '*' && text[end + 1] == '/') return end + 2;
        return text.size();
    }
    return at;
}

bool IsJsonSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Blanks every comma after an entry that only whitespace and comments separate from a
// closing "]" or "}", so a list written one entry a line may end in a comma; lines and
// columns stay as they were.
void BlankTrailingCommas(std::vector<uint8_t>& text) {
    bool inString = false;
    uint8_t previous = 0; // the last character outside whitespace and comments
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = text[i];
        if (inString) {
            // A backslash skips the escaped byte, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (IsJsonSpace(c)) continue;
        if (const size_t end = SkipComment(text, i); end != i) {
            i = end - 1;
            continue;
        }
        const uint8_t before = previous;
        previous = c;
        if (c == '"') {
            inString = true;
        } else if (c == ',' && before != 0 && before != '[' && before != '{' && before != ',') {
            size_t next = i + 1;
            // Skips any run of whitespace and comments, so in ", // last\n  ]" the comma is
            // blanked because "]" is the next real character.
            for (;;) {
                while (next < text.size() && IsJsonSpace(text[next])) ++next;
                const size_t after = SkipComment(text, next);
                if (after == next) break;
                next = after;
            }
            // The comma is replaced with a space rather than removed, so every later byte keeps
            // its offset and the parser's line and column still match the file.
            if (next < text.size() && (text[next] == ']' || text[next] == '}')) text[i] = ' ';
        }
    }
}

} // namespace

Json ProjectFolder::ReadJson(std::string_view relative, std::string_view file, std::string_view field) const {
    std::vector<uint8_t> bytes = ReadBytes(relative, file, field);
    BlankTrailingCommas(bytes);
    try {
        // The last two arguments keep exceptions on and tell the parser to skip comments, so
        // commented JSON is accepted.
        return Json::parse(bytes.begin(), bytes.end(), nullptr, true, true);
    } catch (const Json::exception& e) {
        // Drop the library's "[json.exception.parse_error.101] " tag; keep line and column.
        std::string what = e.what();
        size_t tag = what.find("] ");
        if (what.rfind("[json.exception", 0) == 0 && tag != std::string::npos) what.erase(0, tag + 2);
        // The error names the relative path as its file, with no field.
        Fail(relative, "", "invalid JSON: " + what);
    }
}

// Creates any missing parent folders and truncates an existing file. Throws ProjectError with the
// system's reason if creating the folder, writing or closing fails.
void ProjectFolder::WriteBytes(std::string_view relative, const std::vector<uint8_t>& bytes) const {
    fs::path path = root_ / fs::path(std::string(relative));
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw ProjectError("cannot create the folder of " + std::string(relative) + ": " + ec.message());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (out) out.close();
    if (!out) throw ProjectError("cannot write " + std::string(relative) + ": " + std::strerror(errno));
}

void ProjectFolder::WriteText(std::string_view relative, std::string_view text) const {
    WriteBytes(relative, BytesFromText(text));
}

void ProjectFolder::WriteJson(std::string_view relative, const Json& value) const {
    // Text that is not UTF-8 cannot be JSON; it only arises from data built in memory,
    // since strings read from game data are already made valid.
    WriteText(relative, value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

namespace {

// Matches, in any case, the device names Windows reserves: CON, PRN, AUX, NUL, COM1 to COM9 and
// LPT1 to LPT9. The parameter is taken by value because it is upper-cased in place.
bool IsReservedName(std::string upper) {
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static const char* const reserved[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* r : reserved)
        if (upper == r) return true;
    return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsPlainChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

// Keeps ASCII letters, digits, "_" and "-", and writes one "_" for each other character by
// counting only bytes whose top two bits are not 10, that is ASCII and UTF-8 lead bytes. Stops at
// 60 characters. A name already taken, compared in lower case, gets "_2", "_3" and so on before
// the extension: Make("Hero", ".json") and then Make("hero", ".json") give "Hero.json" and
// "hero_2.json".
std::string FileNamer::Make(std::string_view name, std::string_view extension) {
    constexpr size_t kMaxStem = 60;
    std::string stem;
    for (char ch : name) {
        if (stem.size() >= kMaxStem) break;
        unsigned char c = static_cast<unsigned char>(ch);
        if (IsPlainChar(ch))
            stem += ch;
        else if ((c & 0xC0) != 0x80)
            stem += '_'; // one "_" per character, not per byte
    }
    if (stem.empty()) stem = "unnamed";
    // Checked after cleaning, so "con" becomes "con_" and never names a device file.
    if (IsReservedName(stem)) stem += '_';
    std::string candidate = stem + std::string(extension);
    for (int n = 2; used_.contains(Lower(candidate)); ++n)
        candidate = stem + "_" + std::to_string(n) + std::string(extension);
    used_.insert(Lower(candidate));
    return candidate;
}

// Drops any folder part, then keeps the text after the last dot as the extension when it is 1 to
// 10 ASCII letters, digits or "_". So "music/theme.ogg" becomes Make("theme", ".ogg"). A leading
// dot as in ".hidden", or an extension with other characters, makes the whole name the stem.
std::string FileNamer::MakeKeepingExtension(std::string_view name) {
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot - 1 >= 1 &&
        name.size() - dot - 1 <= 10) {
        std::string_view ext = name.substr(dot + 1);
        bool plain = true;
        for (char c : ext) plain = plain && IsPlainChar(c) && c != '-';
        if (plain) return Make(name.substr(0, dot), name.substr(dot));
    }
    return Make(name, "");
}

std::vector<uint8_t> BytesFromText(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string TextFromBytes(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Accepts any JSON number, whole or not, as a double; strings and other types fail with the key's
// path.
double Real(JsonObject& json, std::string_view key, double fallback) {
    const Json* v = json.Find(key);
    if (!v) return fallback;
    if (!v->is_number()) json.Fail(key, "expected a number");
    return v->get<double>();
}

// Blend colour and alpha, stored together as colour | alpha << 24.
uint32_t BlendAlpha(JsonObject& json, uint32_t fallback) {
    // The defaults come from splitting fallback: the low 24 bits are the colour and the top 8 bits
    // are the alpha. With blend 0xFF0000 and alpha 128 the result is 0x80FF0000.
    const int32_t blend = json.Int("blend", static_cast<int32_t>(fallback & 0xFFFFFFu));
    const int32_t alpha = json.Int("alpha", static_cast<int32_t>(fallback >> 24));
    if (blend < 0 || blend > 0xFFFFFF) json.Fail("blend", "expected a colour from 0 to 16777215");
    if (alpha < 0 || alpha > 255) json.Fail("alpha", "expected 0 to 255");
    return static_cast<uint32_t>(blend) | static_cast<uint32_t>(alpha) << 24;
}

} // namespace kestrin::project
