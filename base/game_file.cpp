/*
 * Opens, reads and writes the files a game names, enforcing secure mode at the system calls, and
 * replaces files atomically. OpenGameFile resolves the name through ResolveFile, then in secure
 * mode opens it with OpenBeneath, which resolves strictly inside the allowed folder without links,
 * via openat2 or, where that is unavailable, a component-by-component walk with O_NOFOLLOW.
 * ReadGameFile and WriteGameFile wrap that open. ReplaceFileAtomically writes a hidden temporary
 * beside the target and renames it over it, and RemoveStaleTemporaryFiles deletes such temporaries
 * whose process has ended, recognising them by the shape TemporaryName gives.
 */
#include "base/game_file.h"

#include <fcntl.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>
#include <signal.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "base/file_access.h"

namespace kestrin {

namespace {

// Update creates the file but, unlike Write, never empties it; Append places every write at the
// end.
int OpenFlags(GameFileMode mode) {
    // Never O_TRUNC: the file is emptied only after it has been checked.
    switch (mode) {
    case GameFileMode::Read:
        return O_RDONLY;
    case GameFileMode::Write:
        return O_WRONLY | O_CREAT;
    case GameFileMode::Append:
        return O_WRONLY | O_CREAT | O_APPEND;
    case GameFileMode::Update:
        return O_RDWR | O_CREAT;
    }
    return O_RDONLY;
}

// ELOOP and EXDEV come from links or escapes refused by OpenBeneath and WalkBeneath, so they
// report Refused rather than Failed.
GameFileStatus StatusOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return GameFileStatus::Missing;
    case ELOOP:
    case EXDEV:
        return GameFileStatus::Refused;
    case EISDIR:
    case ENXIO: // a FIFO without a reader, opened for writing without blocking
        return GameFileStatus::NotRegular;
    default:
        return GameFileStatus::Failed;
    }
}

// Descends from folder one component at a time with O_NOFOLLOW, holding only the current folder's
// descriptor; empty, "." and ".." parts fail with EXDEV so the walk never leaves folder. For
// "a/b.txt" it opens a as a folder, closes folder, then opens b.txt inside a.
int WalkBeneath(const std::string& folder, const std::string& relative, int flags, unsigned mode) {
    int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    size_t from = 0;
    for (;;) {
        const size_t slash = relative.find('/', from);
        const std::string part = relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (part.empty() || part == "." || part == "..") {
            ::close(dir);
            errno = EXDEV;
            return -1;
        }
        if (slash == std::string::npos) {
            const int fd = ::openat(dir, part.c_str(), flags | O_NOFOLLOW, mode);
            // errno is saved because close may change it before the caller reads it.
            const int error = errno;
            ::close(dir);
            errno = error;
            return fd;
        }
        const int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(dir);
        if (next < 0) {
            // A link where a folder should be: refused, not missing.
            errno = error == ENOTDIR ? ELOOP : error;
            return -1;
        }
        dir = next;
        from = slash + 1;
    }
}

// The folder of `path` opened for *at calls: from the allowed folder without links in secure
// mode, plainly otherwise. -1 on failure.
int OpenFolderOf(const std::string& path, std::string& base) {
    const size_t slash = path.find_last_of('/');
    // A path without a slash uses the working folder, and one directly under the root uses "/".
    const std::string dir = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (SecureMode()) {
        const std::string folder = AllowedFolderOf(path);
        // In secure mode the containing folder is itself opened without links from the allowed
        // folder; when it is the allowed folder, OpenBeneath would refuse it, so the plain open
        // below takes it.
        if (!folder.empty() && folder != dir) return OpenBeneath(folder, dir, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    }
    return ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

constexpr std::string_view kTemporaryMark = ".ks-tmp.";

// Names are hidden, begin with the target name cut to 200 bytes, then carry the mark, the process
// id and 8 random letters, the shape IsTemporaryFileName accepts.
std::string TemporaryName(const std::string& base) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No entropy source: O_EXCL still refuses to follow or reuse anything.
        const uint64_t mix = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                             static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&random));
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> (8 * i));
    }
    std::string name = "." + base.substr(0, 200) + std::string(kTemporaryMark) + std::to_string(::getpid()) + ".";
    // Each random byte picks one of the 62 letters; sizeof counts the terminating zero, hence the
    // -1.
    for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
    return name;
}

} // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    return ReplaceFileAtomically(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                bytes.size()));
}

// The target is replaced only after all bytes are written and synced, so it holds either the old
// or the complete new contents; on any failure the temporary is removed and the target is
// untouched.
bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
    std::string base;
    const int dir = OpenFolderOf(path, base);
    if (dir < 0) return false;
    if (base.empty() || base == "." || base == "..") {
        ::close(dir);
        return false;
    }
    std::string temp;
    int fd = -1;
    // Up to 16 fresh names are tried while the name exists already; any other open error stops at
    // once. O_EXCL with O_NOFOLLOW never reuses or follows an existing entry.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = TemporaryName(base);
        fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        ::close(dir);
        return false;
    }
    bool ok = true;
    // Loops over partial writes; a write returning 0 counts as failure so the loop cannot spin.
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    // Closed even after a failed write, and a failing close also fails the replace.
    if (::close(fd) != 0) ok = false;
    if (ok && ::renameat(dir, temp.c_str(), dir, base.c_str()) != 0) ok = false;
    if (!ok) {
        (void)::unlinkat(dir, temp.c_str(), 0);
        ::close(dir);
        return false;
    }
    // The rename itself lasts once the folder is on the disk too.
    const int sync = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sync >= 0) {
        (void)::fsync(sync);
        ::close(sync);
    }
    ::close(dir);
    return true;
}

// Parses ".<base>.ks-tmp.<pid>.<8 letters>". The mark must not start the name, rfind takes the
// last mark so a base containing it still parses, and digits stop once the value exceeds
// 100000000, keeping the arithmetic within long.
bool IsTemporaryFileName(std::string_view name, long& pid) {
    if (name.empty() || name[0] != '.') return false;
    const size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    const std::string_view rest = name.substr(mark + kTemporaryMark.size());
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || rest.size() - dot - 1 != 8) return false;
    long value = 0;
    for (char c : rest.substr(0, dot)) {
        if (c < '0' || c > '9' || value > 100000000) return false;
        value = value * 10 + (c - '0');
    }
    pid = value;
    return value > 0;
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
    // An empty folder means the working folder; a folder that cannot be opened removes nothing.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    // Once fdopendir succeeds, the DIR owns dir, so closedir below closes both.
    DIR* list = ::fdopendir(dir);
    if (!list) {
        ::close(dir);
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(list)) {
        long pid = 0;
        if (!IsTemporaryFileName(entry->d_name, pid)) continue;
        // Only when the process is gone: a live one (even another program that took the
        // number) may still be writing.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
    }
    // Names are collected first and removed after the listing ends; only regular files, checked
    // without following links, are unlinked.
    int removed = 0;
    for (const std::string& name : stale) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(dir, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(list);
    return removed;
}

// path must be folder, then '/', then at least one byte: with folder "/g", "/g/a" gives relative
// "a", while "/g" or "/gx/a" fail with EXDEV.
int OpenBeneath(const std::string& folder, const std::string& path, int flags, unsigned mode) {
    // Strictly below the folder: the relative part is what openat2 resolves from it.
    const size_t cut = folder == "/" ? 1 : folder.size() + 1;
    if (path.size() <= cut || path.compare(0, folder.size(), folder) != 0 || path[cut - 1] != '/') {
        errno = EXDEV;
        return -1;
    }
    const std::string relative = path.substr(cut);
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
    const int root = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return -1;
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    // The mode is passed only with O_CREAT, since openat2 rejects a non-zero mode otherwise.
    how.mode = (flags & O_CREAT) ? mode : 0;
    // Any link, magic links included, and any step above root make the call fail instead of being
    // followed.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    const int error = errno;
    ::close(root);
    // Kernels before 5.6 (and sandboxes that filter the call) take the walk.
    if (fd >= 0 || (error != ENOSYS && error != EPERM)) {
        errno = error;
        return static_cast<int>(fd);
    }
#endif
    return WalkBeneath(folder, relative, flags, mode);
}

GameFile OpenGameFile(std::string_view name, GameFileMode mode) {
    GameFile out;
    const bool writes = mode != GameFileMode::Read;
    const bool secure = SecureMode();
    // In secure mode a write to a name with any folder part is refused before resolving; reads may
    // name subfolders.
    if (secure && writes && IsPathName(name)) {
        out.status = GameFileStatus::Refused;
        return out;
    }
    const ResolvedFile file = ResolveFile(name);
    out.path = file.path;
    if (!file.allowed) {
        out.status = GameFileStatus::Refused;
        return out;
    }
    // O_NONBLOCK keeps the open of a FIFO from hanging; it is cleared again once the file is known
    // to be regular.
    const int flags = OpenFlags(mode) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd;
    if (secure) {
        const std::string folder = AllowedFolderOf(file.path);
        // Secure opens go through OpenBeneath from the deepest allowed folder, so a link that
        // appears after ResolveFile is refused rather than followed.
        if (folder.empty()) {
            out.status = GameFileStatus::Refused;
            return out;
        }
        fd = OpenBeneath(folder, file.path, flags, 0644);
    } else {
        fd = ::open(file.path.c_str(), flags, 0644);
    }
    if (fd < 0) {
        out.status = StatusOf(errno);
        return out;
    }
    struct stat st {};
    // The checks run on the opened descriptor: only regular files pass, secure writes refuse files
    // with more than one hard link, and Write empties a non-empty file only after both checks.
    GameFileStatus status = GameFileStatus::Ok;
    if (::fstat(fd, &st) != 0)
        status = GameFileStatus::Failed;
    else if (!S_ISREG(st.st_mode))
        status = GameFileStatus::NotRegular;
    else if (secure && writes && st.st_nlink > 1)
        status = GameFileStatus::Refused;
    else if (mode == GameFileMode::Write && st.st_size > 0 && ::ftruncate(fd, 0) != 0)
        status = GameFileStatus::Failed;
    if (status != GameFileStatus::Ok) {
        ::close(fd);
        out.status = status;
        return out;
    }
    // Blocking from here: the file is regular.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    out.fd = fd;
    out.status = GameFileStatus::Ok;
    return out;
}

// Whatever the read returns, the descriptor is closed; read statuses with no matching game status,
// such as ReadFailed, map to Failed.
GameFileStatus ReadGameFile(std::string_view name, std::vector<uint8_t>& out, uint64_t limit) {
    out.clear();
    GameFile file = OpenGameFile(name, GameFileMode::Read);
    if (file.status != GameFileStatus::Ok) return file.status;
    const FileReadStatus status = ReadRegularDescriptor(file.fd, out, limit);
    ::close(file.fd);
    switch (status) {
    case FileReadStatus::Ok:
        return GameFileStatus::Ok;
    case FileReadStatus::TooLarge:
        return GameFileStatus::TooLarge;
    case FileReadStatus::NotRegular:
        return GameFileStatus::NotRegular;
    default:
        return GameFileStatus::Failed;
    }
}

// Opened with Write, so an existing file is emptied first; a failed write leaves it partly
// written, unlike ReplaceFileAtomically.
GameFileStatus WriteGameFile(std::string_view name, std::span<const uint8_t> bytes) {
    GameFile file = OpenGameFile(name, GameFileMode::Write);
    if (file.status != GameFileStatus::Ok) return file.status;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(file.fd);
            return GameFileStatus::Failed;
        }
        done += static_cast<size_t>(n);
    }
    // A failing close also reports Failed.
    return ::close(file.fd) == 0 ? GameFileStatus::Ok : GameFileStatus::Failed;
}

} // namespace kestrin
