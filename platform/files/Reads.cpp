// Reads: opened without blocking, only a regular file, within a size limit, under a shared lock.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "platform/files/UserFilesInternal.h"

namespace celvix::files {
namespace {

using namespace detail;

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

// Reads the regular file at `path` once, within `maxBytes`, under a shared lock; nothing when
// the file at the name changed between its checks and its opening, to be looked at again.
std::optional<ReadOutcome> ReadOnce(const std::string& path, uint64_t maxBytes, FoundBy foundBy,
                                    uint32_t lockWaitMs) {
    // A file the program finds by itself may have been put there by anyone who may write the
    // folder; one the user picked is the user's to read.
    const auto strangers = [&](const std::string& target, const struct stat& file) {
        return foundBy == FoundBy::kProgram && StrangersFile(target, file);
    };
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
    if (strangers(target.path, file)) {
        return refuse(std::string(kStrangersFile));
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
    if (strangers(target.path, read)) {
        return refuse(std::string(kStrangersFile));
    }
    if (const std::string reason = ReadToEnd(opened.Fd(), read, maxBytes, outcome.bytes); !reason.empty()) {
        return refuse(reason);
    }
    outcome.status = ReadOutcome::Status::kRead;
    return outcome;
}

}  // namespace

ReadOutcome ReadRegularFile(const std::string& path, uint64_t maxBytes, FoundBy foundBy,
                            uint32_t lockWaitMs) {
    for (int attempt = 1;; ++attempt) {
        if (std::optional<ReadOutcome> outcome = ReadOnce(path, maxBytes, foundBy, lockWaitMs)) {
            return *outcome;
        }
        if (attempt == kLookAttempts) {
            return {ReadOutcome::Status::kRefused, {}, path, std::string(kKeptChanging)};
        }
    }
}

}  // namespace celvix::files
