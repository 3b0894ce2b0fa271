#include "platform/files/UserFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace celvix::files {
namespace {

constexpr std::string_view kTemporaryMark = ".celvix-tmp-";
// The random end of a temporary name, as mkstemp makes it.
constexpr std::string_view kRandomLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomBytes = 6;
constexpr int kCreateAttempts = 100;
// The longest name a folder entry may have (NAME_MAX), and the most digits of a process id.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxPidDigits = 10;
// As many links as the kernel follows before it gives up.
constexpr int kMaxLinks = 40;
constexpr std::string_view kLeftAlone = "; it was left as it is";
// Where a file keeps its access control list, in the form the kernel stores it.
constexpr const char* kAccessList = "system.posix_acl_access";

std::string ErrorText(int error) {
    return std::strerror(error);
}

std::string CannotRead(int error) {
    return "cannot be read (" + ErrorText(error) + ")";
}

// Reads the regular file `fd` from its offset to its end, `file` being its status, within
// `maxBytes`. Says why it was not read; empty when it was.
std::string ReadToEnd(int fd, const struct stat& file, uint64_t maxBytes, std::string& bytes) {
    const std::string tooLarge = "is larger than " + SizeText(maxBytes);
    if (static_cast<uint64_t>(file.st_size) > maxBytes) {
        bytes.clear();
        return tooLarge;
    }
    // One byte past the limit tells a file that grew meanwhile.
    const uint64_t room = std::min<uint64_t>(maxBytes, std::numeric_limits<size_t>::max() - 1) + 1;
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(room, static_cast<uint64_t>(file.st_size) + 1)));
    size_t got = 0;
    std::string reason;
    while (reason.empty()) {
        if (got == bytes.size()) {
            if (bytes.size() >= room) {
                break;
            }
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(room, uint64_t(bytes.size()) * 2)));
        }
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            reason = CannotRead(errno);
        } else if (n == 0) {
            break;
        } else {
            got += static_cast<size_t>(n);
        }
    }
    bytes.resize(got);
    if (reason.empty() && got > maxBytes) {
        reason = tooLarge;
    }
    return reason;
}

// Whether the permission bits let this user read or write the file: the owner's bits for its
// owner, the group's for a member, the others' otherwise.
bool ModeAllows(const struct stat& file, bool write) {
    const mode_t ownerBit = write ? S_IWUSR : S_IRUSR;
    const mode_t groupBit = write ? S_IWGRP : S_IRGRP;
    const mode_t otherBit = write ? S_IWOTH : S_IROTH;
    if (file.st_uid == geteuid()) {
        return (file.st_mode & ownerBit) != 0;
    }
    bool member = file.st_gid == getegid();
    if (!member) {
        const int count = getgroups(0, nullptr);
        if (count > 0) {
            std::vector<gid_t> groups(static_cast<size_t>(count));
            const int got = getgroups(count, groups.data());
            for (int i = 0; i < got && !member; ++i) {
                member = groups[static_cast<size_t>(i)] == file.st_gid;
            }
        }
    }
    return (file.st_mode & (member ? groupBit : otherBit)) != 0;
}

// Why this user may not read (or write) the file at `path`; 0 when it may. The system answers,
// access control lists included. Root, whom the system lets write anything, is held to the
// permission bits first, so a file its owner made read-only stays so whoever runs the program.
int AccessError(const std::string& path, const struct stat& file, bool write) {
    if (geteuid() == 0 && !ModeAllows(file, write)) {
        return EACCES;
    }
    return faccessat(AT_FDCWD, path.c_str(), write ? W_OK : R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The file a path names, its symlinks followed; the path itself when it is no symlink or does
// not exist (a dangling link names the file a write creates).
struct LinkTarget {
    std::string path;
    int error = 0;
};

LinkTarget FollowLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat link {};
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return {current.string(), 0};
        }
        std::error_code error;
        fs::path target = fs::read_symlink(current, error);
        if (error) {
            return {current.string(), error.value()};
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return {current.string(), ELOOP};
}

std::string Describe(const std::string& path, const std::string& target) {
    return target == path ? path : path + " (linked to " + target + ")";
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// The start of every temporary name of ours beside `fileName`: the file's name, cut where the
// whole temporary name would not fit in a folder entry, and our mark.
std::string TemporaryStem(std::string_view fileName) {
    constexpr size_t kRoom = kMaxNameBytes - kTemporaryMark.size() - kMaxPidDigits - 1 - kRandomBytes;
    if (fileName.size() > kRoom) {
        size_t cut = kRoom;
        // Not inside a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(fileName[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        fileName = fileName.substr(0, cut);
    }
    return std::string(fileName) + std::string(kTemporaryMark);
}

bool ProcessAlive(long pid) {
    if (pid <= 0 || pid != static_cast<long>(static_cast<pid_t>(pid))) {
        return false;
    }
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Removes temporary files of ours beside `path` whose writer has ended: a write killed midway
// leaves one behind. A temporary file of a writer that still runs is left alone.
void RemoveStaleTemporaries(const std::string& path) {
    const std::string mark = TemporaryStem(std::filesystem::path(path).filename().string());
    DIR* folder = opendir(FolderOf(path).c_str());
    if (folder == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(folder)) {
        std::string_view name(entry->d_name);
        if (!name.starts_with(mark)) {
            continue;
        }
        // <mark><pid>-XXXXXX, as mkstemp makes it.
        name.remove_prefix(mark.size());
        long pid = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        const std::string_view rest(end, static_cast<size_t>(name.data() + name.size() - end));
        if (error != std::errc() || rest.size() != kRandomBytes + 1 || rest.front() != '-' ||
            ProcessAlive(pid)) {
            continue;
        }
        stale.emplace_back(entry->d_name);
    }
    for (const std::string& name : stale) {
        unlinkat(dirfd(folder), name.c_str(), 0);
    }
    closedir(folder);
}

// Why an earlier file must not be written over; empty when it may be.
std::string RefusalOf(const std::string& target, const struct stat& file, uint64_t maxBytes) {
    if (!S_ISREG(file.st_mode)) {
        return "is not a regular file";
    }
    if (const int error = AccessError(target, file, false); error != 0) {
        return CannotRead(error);
    }
    if (AccessError(target, file, true) != 0) {
        return "is read-only (no write permission)";
    }
    if (static_cast<uint64_t>(file.st_size) > maxBytes) {
        return "is larger than " + SizeText(maxBytes);
    }
    return {};
}

// Makes a new temporary file whose name starts with `prefix`, as mkstemp does, but with the mode
// any new file of the user's gets (0666 less the umask, or what the folder's default ACL says):
// mkstemp's 0600 could not be widened to it without changing the umask of the whole process.
int CreateTemporary(const std::string& prefix, std::string& name) {
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> letter(0, kRandomLetters.size() - 1);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        name = prefix;
        for (size_t i = 0; i < kRandomBytes; ++i) {
            name += kRandomLetters[letter(random)];
        }
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The access control list of the file at `path`, as stored; empty when it has none, also on a
// file system that keeps none. An error when it cannot be read.
struct AccessList {
    std::string bytes;
    int error = 0;
};

AccessList AccessListOf(const std::string& path) {
    const auto none = [](int error) {
        return AccessList{{}, error == ENODATA || error == ENOTSUP ? 0 : error};
    };
    // Asked twice should it grow between the size and the read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t size = getxattr(path.c_str(), kAccessList, nullptr, 0);
        if (size < 0) {
            return none(errno);
        }
        std::string bytes(static_cast<size_t>(size), '\0');
        const ssize_t got = getxattr(path.c_str(), kAccessList, bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<size_t>(got));
            return {std::move(bytes), 0};
        }
        if (errno != ERANGE) {
            return none(errno);
        }
    }
    return {{}, ERANGE};
}

std::string AccessListNotKept(int error) {
    return "could not keep its access control list (" + ErrorText(error) + ")";
}

// The temporary file has the writer's owner and group, and the folder's default ACL if any: the
// earlier file's are given back. False where the system does not let this user give them (another
// user's file, a group the user is not in, a list that cannot be set): renamed, the file would
// change hands, or shut out those it is shared with, so it is written in place instead. The ACL
// goes before the mode: setting it rewrites the permission bits (and may drop set-group-id), while
// the mode set after it writes into the ACL only the bits it already holds. Both go after the
// owner, whose change strips the set-id bits.
bool KeepOwnerAccessListAndMode(int fd, const struct stat& earlier, const std::string& accessList,
                                SetAttributeFunction setAttribute) {
    if (fchown(fd, earlier.st_uid, earlier.st_gid) != 0) {
        return false;
    }
    if (!accessList.empty()) {
        auto setCall = setAttribute != nullptr ? setAttribute : &::fsetxattr;
        if (setCall(fd, kAccessList, accessList.data(), accessList.size(), 0) != 0) {
            return false;
        }
    } else if (fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return false;
    }
    fchmod(fd, earlier.st_mode & 07777);
    return true;
}

// Syncs the folder of `target`, which holds the rename: only then does a power cut keep it.
int SyncFolder(const std::string& target, SyncFunction syncFunction) {
    const int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        // A drop-box folder, which this user may write and enter but not read, cannot be opened
        // to be synced: the file's own sync is all the user can do for the save.
        return errno == EACCES ? 0 : errno;
    }
    auto syncCall = syncFunction != nullptr ? syncFunction : &::fsync;
    errno = 0;
    const int error = syncCall(folder) == 0 ? 0 : (errno != 0 ? errno : EIO);
    close(folder);
    // EINVAL: the file system has no sync for a folder, so there is nothing more to wait for.
    return error == EINVAL ? 0 : error;
}

// Writes all of `bytes` to `fd` at its offset; 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes, WriteFunction writeCall) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        errno = 0;
        const ssize_t written = writeCall(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 && errno != 0 ? errno : EIO;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

struct WriteResult {
    int error = 0;
    // The new file is in place; an error is then the sync of its folder's.
    bool renamed = false;
    // No temporary file could stand for the earlier one: it is to be written in place.
    bool inPlace = false;
};

// Writes `content` to a temporary file in the folder of `target` and renames it over `target`,
// giving it the owner, group, access control list and mode of `earlier` when there is one. On
// failure before the rename the temporary file is removed, `target` is untouched and the errno is
// given, or that the earlier file is to be written in place.
WriteResult WriteThroughTemporary(const std::string& target, const struct stat* earlier,
                                  const std::string& accessList, std::string_view content,
                                  const ReplaceOptions& options) {
    RemoveStaleTemporaries(target);
    const std::filesystem::path file(target);
    std::string temporary;
    const int fd = CreateTemporary(
        (file.parent_path() / TemporaryPrefix(file.filename().string(), static_cast<long>(getpid())))
            .string(),
        temporary);
    if (fd < 0) {
        // A folder the user may not write can still hold a file they may.
        const bool shut = earlier != nullptr && (errno == EACCES || errno == EPERM);
        return {shut ? 0 : errno, false, shut};
    }
    if (earlier != nullptr && !KeepOwnerAccessListAndMode(fd, *earlier, accessList, options.setAccessList)) {
        close(fd);
        unlink(temporary.c_str());
        return {0, false, true};
    }
    int error = WriteAll(fd, content, options.write != nullptr ? options.write : &::write);
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        auto renameCall = options.rename != nullptr ? options.rename : &::rename;
        if (renameCall(temporary.c_str(), target.c_str()) != 0) {
            error = errno != 0 ? errno : EIO;
        }
    }
    if (error != 0) {
        unlink(temporary.c_str());
        return {error};
    }
    return {SyncFolder(target, options.syncFolder), true};
}

// Puts `bytes` over the whole of the file `fd`, cut to their length, and syncs it; 0, or the
// errno of the step that failed.
int Overwrite(int fd, std::string_view bytes, WriteFunction writeCall) {
    if (lseek(fd, 0, SEEK_SET) != 0) {
        return errno;
    }
    if (const int error = WriteAll(fd, bytes, writeCall); error != 0) {
        return error;
    }
    if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        return errno;
    }
    return fsync(fd) == 0 ? 0 : errno;
}

struct InPlaceResult {
    // Why the earlier file must not be written over after all, found on the open file.
    std::string refusal{};
    int error = 0;
    // A byte of the file may have been changed: the earlier content was put back, or this says
    // why not.
    bool touched = false;
    int restoreError = 0;
};

// Writes `content` into the file `target` itself, which keeps its inode and with it its owner,
// group, mode, access control list and hard links. The earlier content is read first, from the
// same open file, so that a write that fails part way can put it back; only a program killed or a
// machine that stops during the write can leave the file half new. The file's own sync stands for
// the folder's: no folder entry changes.
InPlaceResult WriteInPlace(const std::string& target, std::string_view content,
                           const ReplaceOptions& options) {
    const int fd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return {{}, errno};
    }
    InPlaceResult result;
    struct stat file {};
    std::string earlier;
    if (fstat(fd, &file) != 0) {
        result.error = errno;
    } else if (!S_ISREG(file.st_mode)) {
        result.refusal = "is not a regular file";
    } else {
        result.refusal = ReadToEnd(fd, file, options.maxEarlierBytes, earlier);
    }
    if (result.error == 0 && result.refusal.empty()) {
        result.error = Overwrite(fd, content, options.write != nullptr ? options.write : &::write);
        if (result.error != 0) {
            result.touched = true;
            result.restoreError = Overwrite(fd, earlier, &::write);
        }
    }
    close(fd);
    return result;
}

}  // namespace

ReadOutcome ReadRegularFile(const std::string& path, uint64_t maxBytes) {
    ReadOutcome outcome;
    const LinkTarget target = FollowLinks(path);
    outcome.name = Describe(path, target.path);
    auto refuse = [&outcome](std::string reason) {
        outcome.status = ReadOutcome::Status::kRefused;
        outcome.reason = std::move(reason);
        outcome.bytes.clear();
        return outcome;
    };
    if (target.error != 0) {
        return refuse(CannotRead(target.error));
    }
    // Looked at before it is opened: a pipe or a device is never opened at all.
    struct stat file {};
    if (stat(target.path.c_str(), &file) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            outcome.reason = CannotRead(errno);
            return outcome;
        }
        return refuse(CannotRead(errno));
    }
    if (!S_ISREG(file.st_mode)) {
        return refuse("is not a regular file");
    }
    if (const int error = AccessError(target.path, file, false); error != 0) {
        return refuse(CannotRead(error));
    }
    if (static_cast<uint64_t>(file.st_size) > maxBytes) {
        return refuse("is larger than " + SizeText(maxBytes));
    }
    // Not blocking, should something other than a regular file have taken its place meanwhile.
    const int fd = open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return errno == ENOENT
                   ? ReadOutcome{ReadOutcome::Status::kMissing, {}, outcome.name, CannotRead(errno)}
                   : refuse(CannotRead(errno));
    }
    std::string reason;
    if (fstat(fd, &file) != 0) {
        reason = CannotRead(errno);
    } else if (!S_ISREG(file.st_mode)) {
        reason = "is not a regular file";
    } else {
        reason = ReadToEnd(fd, file, maxBytes, outcome.bytes);
    }
    close(fd);
    if (!reason.empty()) {
        return refuse(reason);
    }
    outcome.status = ReadOutcome::Status::kRead;
    return outcome;
}

bool ReplaceFile(const std::string& path, std::string_view content, std::string& error,
                 const ReplaceOptions& options) {
    const LinkTarget target = FollowLinks(path);
    const std::string name = Describe(path, target.path);
    if (target.error != 0) {
        error = name + " " + CannotRead(target.error) + std::string(kLeftAlone);
        return false;
    }
    struct stat file {};
    const bool earlier = stat(target.path.c_str(), &file) == 0;
    AccessList accessList;
    if (earlier) {
        std::string refusal = RefusalOf(target.path, file, options.maxEarlierBytes);
        if (refusal.empty()) {
            accessList = AccessListOf(target.path);
            if (accessList.error != 0) {
                refusal = AccessListNotKept(accessList.error);
            }
        }
        if (!refusal.empty()) {
            error = name + " " + refusal + std::string(kLeftAlone);
            return false;
        }
    }
    const WriteResult written =
        WriteThroughTemporary(target.path, earlier ? &file : nullptr, accessList.bytes, content, options);
    if (written.inPlace) {
        const InPlaceResult inPlace = WriteInPlace(target.path, content, options);
        if (!inPlace.refusal.empty()) {
            error = name + " " + inPlace.refusal + std::string(kLeftAlone);
            return false;
        }
        if (inPlace.error != 0) {
            error = name + " could not be written (" + ErrorText(inPlace.error) + ")";
            if (!inPlace.touched) {
                error += "; the earlier file was left as it is";
            } else if (inPlace.restoreError == 0) {
                error += "; its earlier content was put back";
            } else {
                error += ", nor could its earlier content be put back (" + ErrorText(inPlace.restoreError) +
                         "): it may be damaged";
            }
            return false;
        }
        error.clear();
        return true;
    }
    if (written.renamed && written.error != 0) {
        error = name + " was written but may not survive a power cut: its folder could not be synced (" +
                ErrorText(written.error) + ")";
        return false;
    }
    if (written.error != 0) {
        error = name + " could not be written (" + ErrorText(written.error) + ")" +
                (earlier ? "; the earlier file was left as it is" : "");
        return false;
    }
    error.clear();
    return true;
}

std::string SizeText(uint64_t bytes) {
    constexpr uint64_t kKiB = 1024;
    constexpr uint64_t kMiB = kKiB * kKiB;
    if (bytes >= kMiB && bytes % kMiB == 0) {
        return std::to_string(bytes / kMiB) + " MiB";
    }
    if (bytes >= kKiB && bytes % kKiB == 0) {
        return std::to_string(bytes / kKiB) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string TemporaryPrefix(std::string_view fileName, long pid) {
    return TemporaryStem(fileName) + std::to_string(pid) + "-";
}

}  // namespace celvix::files
