#pragma once

// The files the program reads and writes on the user's behalf (the settings file, "Script.ini",
// "FITHEADER.csv", plan tables, colour maps, pictures), all by the same rules:
// - a read never blocks and never runs away: the file is opened without blocking and read only
//   when it is a regular file, within a size limit that fits its format; it waits only for
//   another program writing the file, and for a bounded time;
// - a write replaces the file through a temporary file in its own folder and a rename, so a
//   failed write leaves the earlier file as it was; a symlink is followed and its target
//   replaced, the link kept; a new file takes the umask, a replaced one keeps its mode, owner,
//   group and access control list; the folder is synced after the rename, but for a drop-box
//   folder (not readable) the file's own sync has to do;
// - the temporary file that stands for an earlier file is made for the user alone, and given the
//   earlier file's owner, group, access control list and mode only then, so that nobody holds it
//   open who may not open the file it becomes;
// - links are followed as the kernel follows them when it guards shared folders: in a sticky
//   folder anyone may write, only a link of the user's own or of the folder's owner;
// - in such a folder, a file that neither the user nor the folder's owner owns is another user's,
//   as the kernel guards it there from a program that creates files: it is never written, and
//   never taken as a file the program finds by itself (the settings file, "Script.ini",
//   "FITHEADER.csv", the colour maps); one the user picks is read as the system allows;
// - where the system refuses this user that temporary file (a folder the user may not write) or
//   the earlier file's owner, group or access control list (another user's file shared with this
//   one by its group or an access control list, the user's own file of a group they are not in),
//   where the file has more than one name (hard links), or where the rename is refused because
//   the file is mounted at its name, a rename would fail, split the file or take it from its
//   owner or from those it is shared with: the file is written in place instead, and keeps its
//   inode, owner, group, mode, access control list and hard links. The file written is the file
//   checked: a link or another file put at the name meanwhile is looked at again. The write holds
//   an exclusive lock, which every read takes shared, so neither another copy of the program
//   writing nor one reading meets half a file; each waits for the other a bounded time. The bytes
//   the new content covers are kept first and put back should the write fail (a full disk, a
//   file-size limit), so the file is whole, earlier or new, unless the program is killed or the
//   machine stops during the write; the file's own sync makes the save last;
// - whether a file may be read or written over is what the system answers for the user, access
//   control lists included; root, whom the system lets write anything, is held to the
//   permission bits;
// - an earlier file that is not a regular file, cannot be read, is read-only or is larger than
//   its format allows is never written over;
// - a file that must replace none (a FIT file) is made with one exclusive create, which follows
//   no link and opens nothing already at the name, and written through that open file alone;
// - only temporary files of ours, and a new file of ours whose write failed, are ever removed.

#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace celvix::files {

// How long a read or a save waits for another program that holds the file (milliseconds).
inline constexpr uint32_t kLockWaitMs = 2000;

struct ReadOutcome {
    enum class Status : uint8_t { kRead, kMissing, kRefused };
    Status status = Status::kMissing;
    std::string bytes;  // what was read, when kRead
    // The file as the user names it, with its link target when it is a symlink.
    std::string name;
    // Why it was not read ("is not a regular file", "cannot be read (Permission denied)"...).
    std::string reason;

    bool Read() const { return status == Status::kRead; }
    // "<name> <reason>", for a message.
    std::string Problem() const { return name + " " + reason; }
};

// Who named the file a read takes. The program finds its own files by their names, where anyone
// who may write the folder may have put a file; a file the user picks in a dialog is the user's
// choice.
enum class FoundBy : uint8_t { kProgram, kUser };

// Reads the whole file at `path`. Missing (nothing there, also a dangling link) and refused
// (no regular file, not readable, larger than maxBytes, another user's link in a shared folder,
// another user's file there when the program found it, written by another program for longer
// than `lockWaitMs`) are told apart.
ReadOutcome ReadRegularFile(const std::string& path, uint64_t maxBytes, FoundBy foundBy,
                            uint32_t lockWaitMs = kLockWaitMs);

using RenameFunction = int (*)(const char* from, const char* to);
using SyncFunction = int (*)(int fd);
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
using SetAttributeFunction = int (*)(int fd, const char* name, const void* value, size_t size, int flags);

struct ReplaceOptions {
    // An earlier file larger than this is not one of ours: it is left alone.
    uint64_t maxEarlierBytes = std::numeric_limits<uint64_t>::max();
    // Stands in for rename(2) (tests).
    RenameFunction rename = nullptr;
    // Stands in for fsync(2) of the folder after the rename (tests).
    SyncFunction syncFolder = nullptr;
    // Stands in for fsetxattr(2) of the earlier file's access control list on the new one (tests).
    SetAttributeFunction setAccessList = nullptr;
    // Stands in for write(2) of the new content (tests); earlier content put back goes through
    // write(2) itself.
    WriteFunction write = nullptr;
    // How long a write in place waits for another program that reads or writes the file.
    uint32_t lockWaitMs = kLockWaitMs;
};

// Writes `content` in place of the file at `path` (made when there is none, with 0666 less the
// umask), keeping the earlier file's mode, owner, group and access control list: through a
// temporary file and a rename, or in the file itself where the system refuses what a rename
// needs, the file has other names, or the file is mounted at its name. False when the earlier
// file is refused or the write fails; `error` then names the file and says why, and the earlier
// file is as it was (or, should even putting back what a write in place changed fail, says that
// too). False too when the new file is in place but its folder (or, written in place, the file)
// could not be synced, so that it may not survive a power cut; `error` says so. A drop-box folder,
// which the user may not read and so not sync, takes the save on the file's own sync, and so does
// a file written in place. Never throws, and a file-size limit fails the write (EFBIG) instead of
// ending the program.
bool ReplaceFile(const std::string& path, std::string_view content, std::string& error,
                 const ReplaceOptions& options = {});

// Writes all of `bytes` to `fd` at its offset through `writeCall` (write(2), or a stand-in),
// going on after a short or interrupted write and adding to `written` what went in; 0, or the
// errno of the write that failed (EIO for one that took nothing).
int WriteAll(int fd, std::string_view bytes, WriteFunction writeCall, size_t& written);

// "1 MiB", "64 KiB" or "100 bytes".
std::string SizeText(uint64_t bytes);

// The name of the temporary file that a write by process `pid` uses beside `fileName`, before
// the random part that makes it unique. A long file name is cut short in it, so that it stays
// within the 255 bytes of a folder entry.
std::string TemporaryPrefix(std::string_view fileName, long pid);

// A file the program has just made, which no one else has had: open for reading and writing, and
// closed when it goes. It keeps its device and inode, so that it removes itself and nothing else.
class NewFile {
  public:
    NewFile() = default;
    // Takes `fd`, the file just made at `name`.
    NewFile(int fd, std::string name);
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }
    // Closes the file: 0, or the errno of a close that failed (a write the file system took late).
    int Close();
    // Removes the file's name while that name still leads to this very file, and closes it.
    // Whatever was put at the name meanwhile (another file, a link, a pipe, a folder) is left
    // alone. Empty when removed, else why not.
    std::string Remove();

  private:
    int fd_ = -1;
    std::string name_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool known_ = false;
};

// The name to try once `taken` was found taken; each must be longer than the last.
using NextNameFunction = std::string (*)(const std::string& taken);

struct NewFileOutcome {
    NewFile file;      // open when it was made
    std::string name;  // the name made, or the last one tried
    int error = 0;     // why `name` could not be made (errno)
};

// Makes a new file at `path` (0666 less the umask) with one exclusive create, which follows no
// link and opens nothing that is already there: a file, a link, a pipe, a device or a folder at
// the name answers EEXIST, and then `nextName`, when given, names the next try. The name is
// taken by the create itself, never by a look before it, so nothing put at the name between
// a look and an open is ever written or waited on. Names that keep growing end in ENAMETOOLONG,
// so the tries end. Any other error ends them at once.
NewFileOutcome MakeNewFile(const std::string& path, NextNameFunction nextName = nullptr);

}  // namespace celvix::files
