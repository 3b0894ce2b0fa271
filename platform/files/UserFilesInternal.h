#pragma once

// What the pieces behind UserFiles.h share: the guards that say whether a file may be touched,
// the locks, the two roads a save takes (a temporary file and a rename, or the file itself) and
// the reads. Not for use outside platform/files.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/UserFiles.h"

namespace celvix::files::detail {

// How often a file that changed under a read or a save is looked at again before giving up.
inline constexpr int kLookAttempts = 3;
inline constexpr std::string_view kLeftAlone = "; it was left as it is";
// What a read or a save that the file at its name kept changing under says.
inline constexpr std::string_view kKeptChanging = "kept changing while it was looked at";

std::string ErrorText(int error);
// "cannot be read (<error>)"
std::string CannotRead(int error);

// An open file, closed when it goes (and with it any lock it holds).
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

  private:
    int fd_;
};

inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// --- Access and link guards (AccessGuards.cpp)

// Why this user may not read (or write) the file at `path`; 0 when it may.
int AccessError(const std::string& path, const struct stat& file, bool write);

// "<path>", or "<path> (linked to <target>)".
std::string Describe(const std::string& path, const std::string& target);

// The folder of `path`, "." for a bare name.
std::string FolderOf(const std::string& path);

// The file a path names, its symlinks followed; the path itself when it is no symlink or does
// not exist (a dangling link names the file a write creates). `reason` says why the path was not
// followed.
struct LinkTarget {
    std::string path;
    std::string reason{};
};
LinkTarget FollowLinks(const std::string& path);

// Why a file in a sticky folder anyone may write that neither the user nor the folder's owner
// owns is neither written nor taken as one of the program's own.
inline constexpr std::string_view kStrangersFile =
    "is another user's file in a shared folder that anyone may write";

// Whether the regular file at `path` (`file`) is another user's in a shared folder: a sticky
// folder anyone may write, and a file owned by neither the user nor the folder's owner.
bool StrangersFile(const std::string& path, const struct stat& file);

// Why an earlier file must not be written over; empty when it may be. A stranger's file in a
// shared folder is not.
std::string RefusalOf(const std::string& target, const struct stat& file, uint64_t maxBytes);

// --- Locks (FileLocks.cpp)

// Takes an advisory lock of `type` (F_RDLCK shared, F_WRLCK exclusive) on the whole of `fd`,
// waiting at most `waitMs`; 0 once it is held, EAGAIN when it was held elsewhere all that time,
// else the errno.
int LockFile(int fd, short type, uint32_t waitMs);

// --- The rename road (RenameRoad.cpp)

// The access control list of the file at `path`, as stored; empty when it has none, also on a
// file system that keeps none. An error when it cannot be read.
struct AccessList {
    std::string bytes;
    int error = 0;
};
AccessList AccessListOf(const std::string& path);
std::string AccessListNotKept(int error);

struct WriteResult {
    int error = 0;
    // The new file is in place; an error is then the sync of its folder's.
    bool renamed = false;
    // No temporary file could stand for the earlier one: it is to be written in place.
    bool inPlace = false;
};

// Writes `content` to a temporary file beside `target` and renames it over `target`, giving it
// the owner, group, access control list (`accessList`) and mode of `earlier` when there is one.
WriteResult WriteThroughTemporary(const std::string& target, const struct stat* earlier,
                                  const std::string& accessList, std::string_view content,
                                  const ReplaceOptions& options);

// --- The in-place road (InPlaceRoad.cpp)

struct InPlaceResult {
    // The file at the name is not the one checked, or no longer is: it is to be looked at again.
    bool changed = false;
    // Why the earlier file must not be written over after all, found on the open file.
    std::string refusal{};
    int error = 0;
    // A byte of the file may have been changed: the earlier content was put back, or this says
    // why not.
    bool touched = false;
    int restoreError = 0;
    // The new content is in place, cut to its length, but that length could not be synced.
    int syncError = 0;
};

// Writes `content` into the file `target` itself, only when it is still the file `checked`.
InPlaceResult WriteInPlace(const std::string& target, const struct stat& checked, std::string_view content,
                           const ReplaceOptions& options);

}  // namespace celvix::files::detail
