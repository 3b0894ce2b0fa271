#include "platform/files/UserFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <random>
#include <thread>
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
// How often a file that changed under a read or a save is looked at again before giving up.
constexpr int kLookAttempts = 3;
constexpr std::chrono::milliseconds kLockPass{10};

std::string ErrorText(int error) {
    return std::strerror(error);
}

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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes an advisory lock of `type` (F_RDLCK shared, F_WRLCK exclusive) on the whole of `fd`,
// waiting at most `waitMs` for another holder to let go; 0 once it is held, EAGAIN when it was
// held elsewhere all that time, else the errno. An open-file-description lock: it belongs to
// this open file, so it is neither shared with another open file of this process nor dropped
// when one is closed, and it goes with `fd`. A file system that keeps no locks (ENOLCK, or a
// kernel without these locks) is read and written as before, unlocked.
int LockFile(int fd, short type, uint32_t waitMs) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) {
            return 0;
        }
        const int error = errno;
        if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP) {
            return 0;
        }
        if (error != EAGAIN && error != EACCES && error != EINTR) {
            return error;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return EAGAIN;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kLockPass, deadline - now));
    }
}

// For its life, a write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG instead of
// ending the program with SIGXFSZ half way through, so what it changed can be put back. The
// signal that such a write still raises is taken off again before the calling thread may receive
// it.
class FileSizeSignalHeld {
  public:
    FileSizeSignalHeld() {
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &signal_, &previous_);
    }
    ~FileSizeSignalHeld() {
        if (sigismember(&previous_, SIGXFSZ) == 0) {
            sigset_t pending;
            const timespec now{};
            while (sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1 &&
                   sigtimedwait(&signal_, nullptr, &now) == SIGXFSZ) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

  private:
    sigset_t signal_{};
    sigset_t previous_{};
};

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

std::string Describe(const std::string& path, const std::string& target) {
    return target == path ? path : path + " (linked to " + target + ")";
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// The file a path names, its symlinks followed; the path itself when it is no symlink or does
// not exist (a dangling link names the file a write creates). `reason` says why the path was not
// followed.
struct LinkTarget {
    std::string path;
    std::string reason{};
};

// Whether the link `link` (`linkStatus`) may not be followed by this user, as the kernel rules
// when it guards shared folders (fs.protected_symlinks): in a sticky folder anyone may write,
// only a link of the user's own or of the folder's owner is followed. Our own following of links
// would otherwise escape that guard whatever the machine sets, and a stranger's link there could
// steer a save into a file the stranger may not write.
bool StrangersLink(const std::filesystem::path& link, const struct stat& linkStatus) {
    if (linkStatus.st_uid == geteuid()) {
        return false;
    }
    struct stat folder {};
    if (stat(FolderOf(link.string()).c_str(), &folder) != 0) {
        return false;
    }
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & kShared) == kShared && folder.st_uid != linkStatus.st_uid;
}

LinkTarget FollowLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat link {};
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return {current.string()};
        }
        if (StrangersLink(current, link)) {
            return {current.string(),
                    "is another user's link in a shared folder that anyone may write, and is not followed"};
        }
        std::error_code error;
        fs::path target = fs::read_symlink(current, error);
        if (error) {
            return {current.string(), CannotRead(error.value())};
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return {current.string(), CannotRead(ELOOP)};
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
    fchmod(fd, earlier.st_mode & 07777);
    return 0;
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

// Writes all of `bytes` to `fd` at its offset, adding to `written` what went in; 0, or the errno
// of the write that failed.
int WriteAll(int fd, std::string_view bytes, WriteFunction writeCall, size_t& written) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        errno = 0;
        const ssize_t done = writeCall(fd, data, left);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return done < 0 && errno != 0 ? errno : EIO;
        }
        data += done;
        left -= static_cast<size_t>(done);
        written += static_cast<size_t>(done);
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
// given, or that the earlier file is to be written in place: where the system refuses this user
// the temporary file or the earlier file's owner, group or list, or refuses the rename of a file
// that is mounted at its name (EBUSY) or from elsewhere (EXDEV).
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

// Reads up to `bytes.size()` bytes from the start of `fd` into `bytes`, cut to what there was;
// 0, or the errno of the read that failed.
int ReadStart(int fd, std::string& bytes) {
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return 0;
}

// Puts the earlier file back after a write in place that failed: the `written` bytes the write
// changed at the start of `fd` get the earlier ones (`start`) again, and the file its earlier
// `length`. The bytes past what was written were never touched. 0, or the errno of the step that
// failed.
int PutBack(int fd, std::string_view start, uint64_t length, size_t written) {
    if (lseek(fd, 0, SEEK_SET) != 0) {
        return errno;
    }
    size_t putBack = 0;
    if (const int error = WriteAll(fd, start.substr(0, std::min(written, start.size())), &::write, putBack);
        error != 0) {
        return error;
    }
    if (written > length && ftruncate(fd, static_cast<off_t>(length)) != 0) {
        return errno;
    }
    return fsync(fd) == 0 ? 0 : errno;
}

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

// Writes `content` into the file `target` itself, which keeps its inode and with it its owner,
// group, mode, access control list and hard links. Only the file `checked` is written: the name
// is opened without following a link, and a file that is not the one checked (swapped in since)
// sends the save back to be looked at again. An exclusive lock, held from the read of the earlier
// content to the sync (or its putting back), keeps another writer in place and every reader that
// locks out meanwhile. The bytes the new content will cover are read first, so that a write that
// fails part way can put them back; the rest of the earlier file is cut off only once the new
// content is written and synced, so no more than the new content's size is held in memory, however
// large the earlier file. Only a program killed or a machine that stops during the write can leave
// the file half new. The file's own sync stands for the folder's: no folder entry changes.
InPlaceResult WriteInPlace(const std::string& target, const struct stat& checked, std::string_view content,
                           const ReplaceOptions& options) {
    const OpenFile file(open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!file.IsOpen()) {
        // A link (ELOOP) or nothing at all where the file was checked.
        return errno == ELOOP || errno == ENOENT ? InPlaceResult{true} : InPlaceResult{false, {}, errno};
    }
    const int fd = file.Fd();
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        return {false, {}, errno};
    }
    if (!SameFile(opened, checked)) {
        return {true};
    }
    if (const int error = LockFile(fd, F_WRLCK, options.lockWaitMs); error != 0) {
        return error == EAGAIN ? InPlaceResult{false, "is being read or written by another program"}
                               : InPlaceResult{false, {}, error};
    }
    // While the lock was waited for, a rename may have put another file at the name, or the file
    // may have changed.
    struct stat named {};
    if (lstat(target.c_str(), &named) != 0 || !SameFile(named, opened) || fstat(fd, &opened) != 0) {
        return {true};
    }
    InPlaceResult result;
    result.refusal = RefusalOf(target, opened, options.maxEarlierBytes);
    if (!result.refusal.empty()) {
        return result;
    }
    const uint64_t length = static_cast<uint64_t>(opened.st_size);
    std::string start(static_cast<size_t>(std::min<uint64_t>(content.size(), length)), '\0');
    if (const int error = ReadStart(fd, start); error != 0) {
        result.error = error;
        return result;
    }
    size_t written = 0;
    if (lseek(fd, 0, SEEK_SET) != 0) {
        result.error = errno;
        return result;
    }
    result.error = WriteAll(fd, content, options.write != nullptr ? options.write : &::write, written);
    if (result.error == 0 && fsync(fd) != 0) {
        result.error = errno;
    }
    if (result.error == 0 && length > content.size() &&
        ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
        result.error = errno;
    }
    if (result.error != 0) {
        result.touched = true;
        result.restoreError = PutBack(fd, start, length, written);
        return result;
    }
    if (length > content.size() && fsync(fd) != 0) {
        result.syncError = errno;
    }
    return result;
}

// Reads the regular file at `path` once, within `maxBytes`, under a shared lock; nothing when
// the file at the name changed between its checks and its opening, to be looked at again.
std::optional<ReadOutcome> ReadOnce(const std::string& path, uint64_t maxBytes, uint32_t lockWaitMs) {
    ReadOutcome outcome;
    const LinkTarget target = FollowLinks(path);
    outcome.name = Describe(path, target.path);
    auto refuse = [&outcome](std::string reason) {
        outcome.status = ReadOutcome::Status::kRefused;
        outcome.reason = std::move(reason);
        outcome.bytes.clear();
        return outcome;
    };
    if (!target.reason.empty()) {
        return refuse(target.reason);
    }
    // Looked at before it is opened: a pipe or a device is never opened at all.
    struct stat file {};
    if (lstat(target.path.c_str(), &file) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            outcome.reason = CannotRead(errno);
            return outcome;
        }
        return refuse(CannotRead(errno));
    }
    if (S_ISLNK(file.st_mode)) {
        return std::nullopt;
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
    const OpenFile opened(
        open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!opened.IsOpen()) {
        if (errno == ELOOP || errno == ENOENT) {
            return std::nullopt;
        }
        return refuse(CannotRead(errno));
    }
    struct stat read {};
    if (fstat(opened.Fd(), &read) != 0) {
        return refuse(CannotRead(errno));
    }
    if (!SameFile(read, file)) {
        return std::nullopt;
    }
    if (const int error = LockFile(opened.Fd(), F_RDLCK, lockWaitMs); error != 0) {
        return refuse(error == EAGAIN ? "is being written by another program" : CannotRead(error));
    }
    // As the lock finds it: a writer in place has finished with it, earlier or new, and whole.
    if (fstat(opened.Fd(), &read) != 0) {
        return refuse(CannotRead(errno));
    }
    if (const std::string reason = ReadToEnd(opened.Fd(), read, maxBytes, outcome.bytes); !reason.empty()) {
        return refuse(reason);
    }
    outcome.status = ReadOutcome::Status::kRead;
    return outcome;
}

// What a save that the file at its name kept changing under says.
constexpr std::string_view kKeptChanging = " kept changing while it was looked at";

// Replaces the file once; nothing when the file at the name changed under the save before a byte
// of it was written, to be looked at again.
std::optional<bool> ReplaceOnce(const std::string& path, std::string_view content, std::string& error,
                                const ReplaceOptions& options) {
    const LinkTarget target = FollowLinks(path);
    const std::string name = Describe(path, target.path);
    if (!target.reason.empty()) {
        error = name + " " + target.reason + std::string(kLeftAlone);
        return false;
    }
    struct stat file {};
    const bool earlier = lstat(target.path.c_str(), &file) == 0;
    AccessList accessList;
    if (earlier) {
        if (S_ISLNK(file.st_mode)) {
            return std::nullopt;
        }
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
    // A file of more than one name is one file under each: a rename would split them, whoever saves.
    if (!earlier || file.st_nlink <= 1) {
        const WriteResult written =
            WriteThroughTemporary(target.path, earlier ? &file : nullptr, accessList.bytes, content, options);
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
        if (!written.inPlace) {
            error.clear();
            return true;
        }
    }
    const InPlaceResult inPlace = WriteInPlace(target.path, file, content, options);
    if (inPlace.changed) {
        return std::nullopt;
    }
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
    if (inPlace.syncError != 0) {
        error = name + " was written but may not survive a power cut: it could not be synced (" +
                ErrorText(inPlace.syncError) + ")";
        return false;
    }
    error.clear();
    return true;
}

}  // namespace

ReadOutcome ReadRegularFile(const std::string& path, uint64_t maxBytes, uint32_t lockWaitMs) {
    for (int attempt = 1;; ++attempt) {
        if (std::optional<ReadOutcome> outcome = ReadOnce(path, maxBytes, lockWaitMs)) {
            return *outcome;
        }
        if (attempt == kLookAttempts) {
            return {ReadOutcome::Status::kRefused, {}, path, std::string(kKeptChanging).substr(1)};
        }
    }
}

bool ReplaceFile(const std::string& path, std::string_view content, std::string& error,
                 const ReplaceOptions& options) {
    const FileSizeSignalHeld fileSizeSignal;
    try {
        for (int attempt = 0; attempt < kLookAttempts; ++attempt) {
            if (const std::optional<bool> replaced = ReplaceOnce(path, content, error, options)) {
                return *replaced;
            }
        }
        error = path + std::string(kKeptChanging) + std::string(kLeftAlone);
    } catch (const std::bad_alloc&) {
        error =
            path + " could not be written (" + ErrorText(ENOMEM) + "); the earlier file was left as it is";
    }
    return false;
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
