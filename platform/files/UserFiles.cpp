// The door: a save picks its road (a temporary file and a rename, or the file itself) once the
// earlier file passed its guards, and looks again at a file that changed under it.
#include "platform/files/UserFiles.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "platform/files/UserFilesInternal.h"

namespace celvix::files {

namespace detail {

std::string ErrorText(int error) {
    return std::strerror(error);
}

std::string CannotRead(int error) {
    return "cannot be read (" + ErrorText(error) + ")";
}

}  // namespace detail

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

namespace {

using namespace detail;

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

bool ReplaceFile(const std::string& path, std::string_view content, std::string& error,
                 const ReplaceOptions& options) {
    const FileSizeSignalHeld fileSizeSignal;
    try {
        for (int attempt = 0; attempt < kLookAttempts; ++attempt) {
            if (const std::optional<bool> replaced = ReplaceOnce(path, content, error, options)) {
                return *replaced;
            }
        }
        error = path + " " + std::string(kKeptChanging) + std::string(kLeftAlone);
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

}  // namespace celvix::files
