/*
 * Reads whole regular files into memory under a byte limit, and reads byte ranges of files.
 * ReadRegularFile opens without blocking and hands the descriptor to ReadRegularDescriptor, which
 * checks type and size on that same descriptor before reading; ReadWholeFile is the same with the
 * default limit and a plain success flag.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace kestrin {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Closes its descriptor when it leaves scope, so every return path of ReadRegularFile releases it;
// copying is deleted so it is closed only once.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};
} // namespace

int64_t RegularFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

FileReadStatus ReadRegularFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
    out.clear();
    // Non-blocking, so that opening a FIFO without a writer returns at once; the type is
    // checked on the open descriptor, so a swap between check and read changes nothing.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return FileReadStatus::CannotOpen;
    return ReadRegularDescriptor(fd.get(), out, limit);
}

FileReadStatus ReadRegularDescriptor(int fd, std::vector<uint8_t>& out, uint64_t limit) {
    out.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FileReadStatus::ReadFailed;
    if (!S_ISREG(st.st_mode)) return FileReadStatus::NotRegular;
    // The size is checked before reserving, so the reservation never exceeds the limit.
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) return FileReadStatus::TooLarge;
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return FileReadStatus::ReadFailed;
        }
        if (n == 0) break;
        // Checked per block because the file may grow after fstat: with limit 100 and 90 bytes
        // read, a 20-byte block is refused rather than appended.
        if (out.size() + static_cast<size_t>(n) > limit) {
            out.clear();
            out.shrink_to_fit();
            return FileReadStatus::TooLarge;
        }
        out.insert(out.end(), block, block + n);
    }
    return FileReadStatus::Ok;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    return ReadRegularFile(path, out) == FileReadStatus::Ok;
}

bool ReadFileRange(const std::string& path, uint64_t offset, uint8_t* out, size_t count) {
    // Anything but a regular file is refused before fopen, so a FIFO or folder is never opened
    // here.
    if (RegularFileSize(path) < 0) return false;
    File f(std::fopen(path.c_str(), "rb"));
    if (!f || std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
    // A short read means the file ends before offset + count.
    return count == 0 || std::fread(out, 1, count, f.get()) == count;
}

} // namespace kestrin
