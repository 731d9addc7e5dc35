#pragma once
// The one way a file the game names is opened: every built-in that reads or writes such a file
// comes here, so secure mode holds for all of them.
//
// The name is resolved as ResolveFile does ("\" as "/", ASCII case, links followed). In secure
// mode the file must then lie inside the allowed folders, and it is opened from the allowed
// folder downwards without following any symbolic link, so a link planted or swapped in
// after the check cannot lead out; a write refuses a name with a folder part and a regular file
// that has other hard links (one planted in the working folder could point anywhere). Writes
// never truncate before these checks. FIFOs and devices are never opened for reading or
// writing.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"

namespace kestrin {

enum class GameFileMode : uint8_t {
    Read,   // an existing file
    Write,  // created, or emptied
    Append, // created when absent, written at the end
    Update, // created when absent, read and written in place
};

enum class GameFileStatus : uint8_t {
    Ok,
    Refused,    // secure mode: outside the allowed folders, through a link, a hard link, a path name
    Missing,    // no such file (reading), or a folder on the way does not exist
    NotRegular, // a folder, a FIFO, a device
    TooLarge,
    Failed,     // any other error of the system
};

struct GameFile {
    int fd = -1; // owned by the caller when status is Ok
    GameFileStatus status = GameFileStatus::Failed;
    std::string path; // where the name resolved to
};

GameFile OpenGameFile(std::string_view name, GameFileMode mode);

// The whole file, at most `limit` bytes.
GameFileStatus ReadGameFile(std::string_view name, std::vector<uint8_t>& out,
                            uint64_t limit = kMaxReadFileBytes);
// Writes the whole file (created or emptied); a failed write leaves what was written so far.
GameFileStatus WriteGameFile(std::string_view name, std::span<const uint8_t> bytes);

// Replaces the file at `path` (resolved, and allowed) as a whole: a temporary file with an
// unpredictable name is created beside it (never following a link planted under any name),
// written, flushed and renamed over it, so a reader sees the old file or the new one. In secure
// mode the folder is reached from the allowed folder without following links.
bool ReplaceFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);
// True for the name of such a temporary file, with the process that made it.
bool IsTemporaryFileName(std::string_view name, long& pid);
// Removes from `folder` the temporary files of runs whose process no longer exists (a run
// killed in the middle of a write leaves its temporary file behind); the number removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

// Opens `path` (absolute) below `folder` (absolute, canonical) without following any symbolic
// link on the way, with openat2 where the kernel has it and a walk of O_NOFOLLOW opens where it
// does not. -1 with errno set otherwise (ELOOP or EXDEV for a link or an escape).
int OpenBeneath(const std::string& folder, const std::string& path, int flags, unsigned mode);

} // namespace kestrin
