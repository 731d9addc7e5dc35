/*
 * Maps a game's file name onto an absolute path and decides whether secure mode lets it be
 * reached. SetFileAccess stores both folders in canonical form in the file-wide g_access, and
 * InsideAllowedFolders, AllowedFolderOf and ResolveFile all compare against that stored copy, so
 * it must be installed before names are resolved. ResolveFile walks the native name one component
 * at a time, retrying a missing component without regard to case and following links, then checks
 * the final path against the allowed folders. The Filename* helpers and MatchFileMask work on the
 * name text only and touch no file system.
 */
#include "base/file_access.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace kestrin {

namespace {

// Shared by every function below; the folders hold canonical paths only once SetFileAccess has
// run, and an empty game_folder falls back to the working folder at each check.
FileAccessContext g_access;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII-only comparison: bytes outside A–Z, including multi-byte UTF-8 sequences, must match
// exactly.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Absolute and canonical as far as the path exists, with the missing tail normalised as text. Any
// file-system error gives an empty string, and an empty folder contains nothing in Inside.
std::string Canonical(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return {};
    return p.string();
}

std::string CurrentFolder() {
    std::error_code ec;
    return Canonical(fs::current_path(ec).string());
}

// Prefix test on whole components: with folder "/game", "/game" and "/game/a" are inside but
// "/gamefile" is not, because the byte after the prefix must be '/'. The root folder contains
// every path.
bool Inside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (folder == "/") return true;
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// Avoids a double slash when joining onto the root: Join("/", "a") is "/a", Join("/x", "a") is
// "/x/a".
std::string Join(const std::string& folder, std::string_view part) {
    return folder == "/" ? "/" + std::string(part) : folder + "/" + std::string(part);
}

// Parent by text only: "/a/b" gives "/a", while "/a" or a name without a slash gives "/", so ".."
// never climbs above the root.
std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// The entry of `folder` that matches `part` without regard to case (the first in byte order
// when several do), or empty.
std::string FindNoCase(const std::string& folder, std::string_view part) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view n = entry->d_name;
        if (n == "." || n == "..") continue;
        // Keeping the smallest match makes the choice independent of the order readdir returns
        // entries in.
        if (SameNoCase(n, part) && (best.empty() || n < best)) best = std::string(n);
    }
    ::closedir(dir);
    return best;
}

// Where a link finally points, dangling or not; empty for a loop of links.
std::string FollowLinks(std::string path) {
    // After 40 hops the chain is treated as a loop and gives empty. A relative target resolves
    // against the link's own folder: a link /g/a pointing to "b/c" continues at /g/b/c.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        // Stops as soon as the path is not a link, including when it does not exist, so a dangling
        // link yields its missing target.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const std::string target = fs::read_symlink(path, ec).string();
        if (ec || target.empty()) return {};
        // The rest of the way (links in the target's folders) resolves where it exists.
        path = Canonical(target[0] == '/' ? target : Parent(path) + "/" + target);
        if (path.empty()) return {};
    }
    return {};
}

// Backslash, slash and colon each end a folder or drive part.
size_t LastDelimiter(std::string_view name) {
    return name.find_last_of("\\/:");
}

} // namespace

// The context is copied whole, then both folders are replaced by canonical forms so prefix tests
// against resolved paths line up. A folder that cannot be made canonical becomes empty: an empty
// temp folder contains nothing, an empty game folder falls back to the working folder.
void SetFileAccess(const FileAccessContext& context) {
    g_access = context;
    g_access.game_folder = Canonical(context.game_folder);
    g_access.temp_folder = Canonical(context.temp_folder);
}

const FileAccessContext& CurrentFileAccess() {
    return g_access;
}

bool SecureMode() {
    return g_access.secure_mode;
}

bool IsPathName(std::string_view name) {
    return name.find_first_of("\\/") != std::string_view::npos;
}

// Only an ASCII letter followed by ':' counts as a drive: "C:\a\b" becomes "/a/b", while "1:x"
// keeps its first two characters.
std::string NativeFileName(std::string_view name) {
    std::string out(name);
    if (out.size() >= 2 && out[1] == ':' &&
        ((out[0] >= 'A' && out[0] <= 'Z') || (out[0] >= 'a' && out[0] <= 'z')))
        out.erase(0, 2);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool InsideAllowedFolders(const std::string& path) {
    // With no game folder set, the working folder is read anew on every call.
    const std::string game = g_access.game_folder.empty() ? CurrentFolder() : g_access.game_folder;
    return Inside(path, game) || Inside(path, g_access.temp_folder);
}

// Picks the longer of the folders that contain the path, so with the temp folder inside the game
// folder a temp file reports the temp folder.
std::string AllowedFolderOf(const std::string& path) {
    const std::string game = g_access.game_folder.empty() ? CurrentFolder() : g_access.game_folder;
    std::string best;
    for (const std::string* folder : {&game, static_cast<const std::string*>(&g_access.temp_folder)})
        if (Inside(path, *folder) && folder->size() > best.size()) best = *folder;
    return best;
}

// A relative name starts at the working folder, or at the root if that cannot be found. Each
// component is appended in turn, and once one is missing every later component is appended as text
// without touching the disk.
ResolvedFile ResolveFile(std::string_view name) {
    const std::string native = NativeFileName(name);
    std::string current = !native.empty() && native[0] == '/' ? std::string("/") : CurrentFolder();
    if (current.empty()) current = "/";
    bool missing = false;
    size_t from = 0;
    // Each pass consumes one component; for "a/b" the passes start at 0 and at 2, and from then
    // becomes 4, ending the loop.
    while (from <= native.size()) {
        size_t end = native.find('/', from);
        if (end == std::string::npos) end = native.size();
        const std::string_view part = std::string_view(native).substr(from, end - from);
        from = end + 1;
        if (part.empty() || part == ".") continue;
        // The folder so far is resolved (or does not exist), so its parent is plain text.
        if (part == "..") {
            current = Parent(current);
            continue;
        }
        std::string candidate = Join(current, part);
        if (!missing) {
            struct stat st;
            // Case-insensitive lookup happens only when the folder reached is inside an allowed
            // folder; elsewhere names must match exactly.
            if (::lstat(candidate.c_str(), &st) != 0 && InsideAllowedFolders(current)) {
                const std::string found = FindNoCase(current, part);
                if (!found.empty()) candidate = Join(current, found);
            }
            // Checked again because the case-folded name may be absent as well; from here on the
            // missing flag stops all further disk lookups.
            if (::lstat(candidate.c_str(), &st) != 0) {
                missing = true;
            } else if (S_ISLNK(st.st_mode)) {
                // A link (even a dangling one, which a write would create) counts where it points.
                const std::string target = FollowLinks(candidate);
                // A loop of links keeps the link's own path and is refused only in secure mode.
                if (target.empty()) return {candidate, !g_access.secure_mode};
                candidate = target;
                // The target may be dangling, in which case later components are appended as text.
                if (::lstat(candidate.c_str(), &st) != 0) missing = true;
            }
        }
        current = std::move(candidate);
    }
    ResolvedFile out;
    out.path = current;
    // Outside secure mode every path is allowed; in it, the final path, after links, must lie in
    // an allowed folder.
    out.allowed = !g_access.secure_mode || InsideAllowedFolders(current);
    return out;
}

std::string FilenameName(std::string_view name) {
    const size_t d = LastDelimiter(name);
    return std::string(d == std::string_view::npos ? name : name.substr(d + 1));
}

// Keeps the trailing delimiter: "a\b.txt" gives "a\".
std::string FilenamePath(std::string_view name) {
    const size_t d = LastDelimiter(name);
    return d == std::string_view::npos ? std::string() : std::string(name.substr(0, d + 1));
}

// Otherwise the trailing delimiter is dropped: "a\b\c" gives "a\b", and "C:x" gives "C:".
std::string FilenameDir(std::string_view name) {
    const size_t d = LastDelimiter(name);
    if (d == std::string_view::npos) return {};
    size_t keep = d + 1;
    // "C:\" and "\" keep their separator: without it they would name something else.
    const auto delimiter = [](char c) { return c == '\\' || c == '/' || c == ':'; };
    if (d > 0 && name[d] != ':' && !delimiter(name[d - 1])) keep = d;
    return std::string(name.substr(0, keep));
}

// For example "\\srv\share\dir" gives "\\srv\share", and "\\srv" alone is returned whole.
std::string FilenameDrive(std::string_view name) {
    if (name.size() >= 2 && name[1] == ':') return std::string(name.substr(0, 2));
    // A network name: "\\server\share".
    if (name.size() >= 2 && (name[0] == '\\' || name[0] == '/') && name[1] == name[0]) {
        size_t n = name.find_first_of("\\/", 2);
        if (n == std::string_view::npos) return std::string(name);
        n = name.find_first_of("\\/", n + 1);
        return std::string(name.substr(0, n == std::string_view::npos ? name.size() : n));
    }
    return {};
}

// Searching for the dot together with the delimiters ignores dots in folder names: "a.d\file" has
// no extension, "file.tar.gz" gives ".gz".
std::string FilenameExt(std::string_view name) {
    const size_t dot = name.find_last_of(".\\/:");
    if (dot == std::string_view::npos || name[dot] != '.') return {};
    return std::string(name.substr(dot));
}

// A name without an extension gets ext appended: ("a", ".txt") gives "a.txt", ("a.b", ".c") gives
// "a.c".
std::string FilenameChangeExt(std::string_view name, std::string_view ext) {
    const size_t dot = name.find_last_of(".\\/:");
    const size_t cut = dot != std::string_view::npos && name[dot] == '.' ? dot : name.size();
    return std::string(name.substr(0, cut)) + std::string(ext);
}

// On a mismatch after a '*', the star absorbs one more name character and matching resumes after
// it: "*x" against "abx" fails at a, retries at b, then matches x.
bool MatchFileMask(std::string_view mask, std::string_view name) {
    if (mask == "*.*" || mask == "*") return true;
    // Iterative matching with one backtrack point: linear in practice, never exponential.
    size_t m = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // Trailing stars were skipped just above, so "abc*" matches "abc".
    return m == mask.size();
}

// Follows links. A folder gets the directory bit and anything else the archive bit; a leading dot
// adds hidden, and no write permission for this process adds read-only. The system and volume bits
// are never set.
int32_t FileAttributesOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    int32_t attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= kFaDirectory;
    else
        attributes |= kFaArchive;
    // For a path without a slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole
    // path is the base.
    const std::string base = path.substr(path.find_last_of('/') + 1);
    if (!base.empty() && base[0] == '.') attributes |= kFaHidden;
    if (::access(path.c_str(), W_OK) != 0) attributes |= kFaReadOnly;
    return attributes;
}

} // namespace kestrin
