// The lock that keeps another copy of the program from meeting half a file: a write in place
// holds it exclusive, every read shared.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/files/UserFilesInternal.h"

namespace celvix::files::detail {
namespace {

constexpr std::chrono::milliseconds kLockPass{10};

}  // namespace

// An open-file-description lock: it belongs to this open file, so it is neither shared with
// another open file of this process nor dropped when one is closed, and it goes with `fd`. A file
// system that keeps no locks (ENOLCK, or a kernel without these locks) is read and written as
// before, unlocked.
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

}  // namespace celvix::files::detail
