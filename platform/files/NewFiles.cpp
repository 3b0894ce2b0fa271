// Files the program makes where none was: one exclusive create, and a removal of that file only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files/UserFiles.h"

namespace celvix::files {

NewFile::NewFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    struct stat file {};
    if (fd_ >= 0 && fstat(fd_, &file) == 0) {
        device_ = file.st_dev;
        inode_ = file.st_ino;
        known_ = true;
    }
}

NewFile::~NewFile() {
    Close();
}

NewFile::NewFile(NewFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      device_(other.device_),
      inode_(other.inode_),
      known_(std::exchange(other.known_, false)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        device_ = other.device_;
        inode_ = other.inode_;
        known_ = std::exchange(other.known_, false);
    }
    return *this;
}

int NewFile::Close() {
    if (fd_ < 0) {
        return 0;
    }
    // Linux releases the descriptor even when close fails, so it is never closed twice.
    const int closed = close(std::exchange(fd_, -1));
    return closed == 0 ? 0 : errno;
}

// No call removes a name only if it still leads to a given inode. Between the look and the
// unlink, only someone who may remove names in this folder can swap the entry, and such a one
// could as well remove what they put there themselves.
std::string NewFile::Remove() {
    std::string reason;
    struct stat atName {};
    if (!known_) {
        reason = "could not be told from other files and was left as it is";
    } else if (lstat(name_.c_str(), &atName) != 0) {
        reason = "could not be looked at (" + std::string(std::strerror(errno)) + ")";
    } else if (atName.st_dev != device_ || atName.st_ino != inode_) {
        reason = "now names something else, which was left as it is";
    } else if (unlink(name_.c_str()) != 0) {
        reason = "could not be removed (" + std::string(std::strerror(errno)) + ")";
    }
    Close();
    return reason;
}

NewFileOutcome MakeNewFile(const std::string& path, NextNameFunction nextName) {
    NewFileOutcome outcome;
    outcome.name = path;
    for (;;) {
        const int fd = open(outcome.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            outcome.file = NewFile(fd, outcome.name);
            outcome.error = 0;
            return outcome;
        }
        outcome.error = errno;
        if (outcome.error == EINTR) {
            continue;
        }
        if (outcome.error != EEXIST || nextName == nullptr) {
            return outcome;
        }
        std::string next = nextName(outcome.name);
        // A rule that stops growing the name would never reach the end.
        if (next.size() <= outcome.name.size()) {
            return outcome;
        }
        outcome.name = std::move(next);
    }
}

}  // namespace celvix::files
