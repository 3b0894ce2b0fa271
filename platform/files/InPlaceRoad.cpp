// The in-place road: where a rename would fail, split the file or take it from its owner or from
// those it is shared with, the new content goes into the file itself, under its lock, and what it
// covered is put back should the write fail.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/UserFilesInternal.h"

namespace celvix::files::detail {
namespace {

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

}  // namespace

// The file keeps its inode and with it its owner, group, mode, access control list and hard
// links. Only the file `checked` is written: the name is opened without following a link, and a
// file that is not the one checked (swapped in since) sends the save back to be looked at again.
// An exclusive lock, held from the read of the earlier content to the sync (or its putting back),
// keeps another writer in place and every reader that locks out meanwhile. The bytes the new
// content will cover are read first, so that a write that fails part way can put them back; the
// rest of the earlier file is cut off only once the new content is written and synced, so no more
// than the new content's size is held in memory, however large the earlier file. Only a program
// killed or a machine that stops during the write can leave the file half new. The file's own
// sync stands for the folder's: no folder entry changes.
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

}  // namespace celvix::files::detail
