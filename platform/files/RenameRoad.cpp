// The rename road: the new content goes into a temporary file beside the earlier one, which takes
// the earlier file's owner, group, access control list and mode, and is renamed over it. A failed
// write leaves the earlier file as it was.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/files/UserFilesInternal.h"

namespace celvix::files {
namespace detail {
namespace {

constexpr std::string_view kTemporaryMark = ".celvix-tmp-";
// The random end of a temporary name, as mkstemp makes it.
constexpr std::string_view kRandomLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomBytes = 6;
constexpr int kCreateAttempts = 100;
// The longest name a folder entry may have (NAME_MAX), and the most digits of a process id.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxPidDigits = 10;
// Where a file keeps its access control list, in the form the kernel stores it.
constexpr const char* kAccessList = "system.posix_acl_access";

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

// Makes a new temporary file whose name starts with `prefix`, as mkstemp does, with `mode` less
// the umask (and the folder's default ACL, masked by it).
int CreateTemporary(const std::string& prefix, mode_t mode, std::string& name) {
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> letter(0, kRandomLetters.size() - 1);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        name = prefix;
        for (size_t i = 0; i < kRandomBytes; ++i) {
            name += kRandomLetters[letter(random)];
        }
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Whether a failure is the system's refusal to let this user do it: the one failure that sends
// a save into the file itself. Any other (no room, an I/O error, a quota) fails the save.
bool Refused(int error) {
    return error == EPERM || error == EACCES;
}

// The temporary file has the writer's owner and group, and the folder's default ACL if any: the
// earlier file's are given back. 0, or the errno of the step that failed; the system refuses
// (EPERM) another user's file, a group the user is not in: renamed, the file would change hands,
// or shut out those it is shared with, so it is written in place instead. The ACL goes before the
// mode: setting it rewrites the permission bits (and may drop set-group-id), while the mode set
// after it writes into the ACL only the bits it already holds. Both go after the owner, whose
// change strips the set-id bits.
int KeepOwnerAccessListAndMode(int fd, const struct stat& earlier, const std::string& accessList,
                               SetAttributeFunction setAttribute) {
    if (fchown(fd, earlier.st_uid, earlier.st_gid) != 0) {
        return errno;
    }
    if (!accessList.empty()) {
        auto setCall = setAttribute != nullptr ? setAttribute : &::fsetxattr;
        errno = 0;
        if (setCall(fd, kAccessList, accessList.data(), accessList.size(), 0) != 0) {
            return errno != 0 ? errno : EIO;
        }
    } else if (fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return errno;
    }
    // Made for the user alone, the file would stay so: a mode not given is a save that fails.
    return fchmod(fd, earlier.st_mode & 07777) == 0 ? 0 : errno;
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

}  // namespace

AccessList AccessListOf(const std::string& path) {
    const auto none = [](int error) {
        return AccessList{{}, error == ENODATA || error == ENOTSUP ? 0 : error};
    };
    // Asked twice should it grow between the size and the read.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t size = lgetxattr(path.c_str(), kAccessList, nullptr, 0);
        if (size < 0) {
            return none(errno);
        }
        std::string bytes(static_cast<size_t>(size), '\0');
        const ssize_t got = lgetxattr(path.c_str(), kAccessList, bytes.data(), bytes.size());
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

// A temporary file that stands for an earlier one is made for the user alone and given the
// earlier file's owner, group, list and mode only then: whoever opened it in between would keep
// that descriptor to the new file after the rename, to read what the earlier file kept from them
// or write where it let them only read. A new file takes 0666 less the umask (or what the
// folder's default ACL says), as it will have anyway: mkstemp's 0600 could not be widened to it
// without changing the umask of the whole process.
//
// On failure before the rename the temporary file is removed, `target` is untouched and the errno
// is given, or that the earlier file is to be written in place: where the system refuses this
// user the temporary file or the earlier file's owner, group or list, or refuses the rename of a
// file that is mounted at its name (EBUSY) or from elsewhere (EXDEV).
WriteResult WriteThroughTemporary(const std::string& target, const struct stat* earlier,
                                  const std::string& accessList, std::string_view content,
                                  const ReplaceOptions& options) {
    RemoveStaleTemporaries(target);
    const std::filesystem::path file(target);
    std::string temporary;
    const int fd = CreateTemporary(
        (file.parent_path() / TemporaryPrefix(file.filename().string(), static_cast<long>(getpid())))
            .string(),
        earlier != nullptr ? 0600 : 0666, temporary);
    if (fd < 0) {
        // A folder the user may not write can still hold a file they may.
        const bool shut = earlier != nullptr && Refused(errno);
        return {shut ? 0 : errno, false, shut};
    }
    int error =
        earlier != nullptr ? KeepOwnerAccessListAndMode(fd, *earlier, accessList, options.setAccessList) : 0;
    if (error != 0) {
        close(fd);
        unlink(temporary.c_str());
        return Refused(error) ? WriteResult{0, false, true} : WriteResult{error};
    }
    size_t written = 0;
    error = WriteAll(fd, content, options.write != nullptr ? options.write : &::write, written);
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    bool renameRefused = false;
    if (error == 0) {
        auto renameCall = options.rename != nullptr ? options.rename : &::rename;
        errno = 0;
        if (renameCall(temporary.c_str(), target.c_str()) != 0) {
            error = errno != 0 ? errno : EIO;
            renameRefused = earlier != nullptr && (error == EBUSY || error == EXDEV);
        }
    }
    if (error != 0) {
        unlink(temporary.c_str());
        return renameRefused ? WriteResult{0, false, true} : WriteResult{error};
    }
    return {SyncFolder(target, options.syncFolder), true};
}

}  // namespace detail

std::string TemporaryPrefix(std::string_view fileName, long pid) {
    return detail::TemporaryStem(fileName) + std::to_string(pid) + "-";
}

}  // namespace celvix::files
