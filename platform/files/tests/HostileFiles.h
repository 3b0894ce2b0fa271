#pragma once

// Files as a user's machine produces them, in the place of a file the program reads or writes:
// for the tests of the file rules and of every reader and writer that follows them.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/files/UserFiles.h"

namespace celvix::testing {

// A process id above any the kernel hands out: a temporary file of it is stale.
inline constexpr long kDeadProcess = 999'999'999;
// Another user and group than the one running the tests (no account needs to exist).
inline constexpr uid_t kOtherUser = 12345;
inline constexpr gid_t kOtherGroup = 23456;

enum class Hostility {
    Unreadable,       // the owner may write but not read: unreadable for root too, by the program's rule
    TooLarge,         // larger than its format allows (the text given is that large)
    Symlink,          // a link to the file in the folder "real"
    DanglingSymlink,  // a link to a file not yet made in the folder "real"
    ReadOnly,
    Directory,       // a folder of that name, with a file of the user's inside
    FullFileSystem,  // a plain file; the writer runs with no room left (FileSystemRoom)
    MixedLineEnds,   // a plain file; the text given mixes its line ends
    StaleTemporary,  // a plain file, and a temporary file that a write killed midway left beside it
    Fifo,
    DeviceLink,  // a link to a device that reads as /dev/zero does (see MakeZeroDevice)
    Missing,     // nothing there: the write makes the file
    OtherOwner,  // a plain file of kOtherUser and kOtherGroup that all may write (made so as root)
    // A plain file of kOtherUser that all may write, planted in a sticky folder anyone may write
    // (its folder is made so): another user's file there, for any user but kOtherUser (root too).
    StrangersFile,
};

// What the file holds, read as its owner may even where its mode forbids reading.
inline std::string FileBytes(const std::filesystem::path& path) {
    struct stat file {};
    const bool found = stat(path.c_str(), &file) == 0;
    if (found) {
        chmod(path.c_str(), file.st_mode | S_IRUSR);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (found) {
        chmod(path.c_str(), file.st_mode & 07777);
    }
    return text.str();
}

inline void PutBytes(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The stale temporary file that a write killed midway left beside `path`.
inline std::filesystem::path StaleTemporaryOf(const std::filesystem::path& path) {
    return path.parent_path() / (files::TemporaryPrefix(path.filename().string(), kDeadProcess) + "a1B2c3");
}

// The file a symlink case points at: one of the same name in the folder "real" beside it.
inline std::filesystem::path LinkTargetOf(const std::filesystem::path& path) {
    return path.parent_path() / "real" / path.filename();
}

// The user's file inside the folder of the Directory case.
inline std::filesystem::path InsideOf(const std::filesystem::path& path) {
    return path / "inside.txt";
}

// A device that reads as /dev/zero does, made at `path` where this user may make devices (root);
// else /dev/zero itself. A test that writes through a link to it and a writer that wrongly
// followed the link would otherwise replace the system's /dev/zero as root.
inline std::filesystem::path MakeZeroDevice(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0) {
        return path;
    }
    return "/dev/zero";
}

// Makes the case's file at `path` holding `text`; returns the file that holds its bytes (a
// symlink's target, the file inside a folder).
inline std::filesystem::path MakeHostileFile(Hostility kind, const std::filesystem::path& path,
                                             const std::string& text) {
    namespace fs = std::filesystem;
    fs::path holder = path;
    switch (kind) {
        case Hostility::Symlink:
        case Hostility::DanglingSymlink:
            holder = LinkTargetOf(path);
            fs::create_directories(holder.parent_path());
            fs::create_symlink(fs::path("real") / holder.filename(), path);
            if (kind == Hostility::DanglingSymlink) {
                return holder;
            }
            break;
        case Hostility::Directory:
            fs::create_directories(path);
            holder = InsideOf(path);
            break;
        case Hostility::Fifo:
            mkfifo(path.c_str(), 0644);
            return path;
        case Hostility::DeviceLink:
            fs::create_symlink(MakeZeroDevice(path.parent_path() / "devices" / path.filename()), path);
            return path;
        case Hostility::Missing:
            return path;
        default:
            break;
    }
    PutBytes(holder, text);
    switch (kind) {
        case Hostility::Unreadable:
            chmod(holder.c_str(), 0200);
            break;
        case Hostility::ReadOnly:
            chmod(holder.c_str(), 0444);
            break;
        case Hostility::StaleTemporary:
            PutBytes(StaleTemporaryOf(holder), "[Preview]\nGain=");
            break;
        case Hostility::OtherOwner: {
            [[maybe_unused]] const int owned = chown(holder.c_str(), kOtherUser, kOtherGroup);
            chmod(holder.c_str(), 0666);
            break;
        }
        case Hostility::StrangersFile: {
            [[maybe_unused]] const int owned = chown(holder.c_str(), kOtherUser, kOtherGroup);
            chmod(holder.c_str(), 0666);
            chmod(holder.parent_path().c_str(), 01777);
            break;
        }
        default:
            break;
    }
    return holder;
}

// The process's umask for the life of the object.
class UmaskScope {
  public:
    explicit UmaskScope(mode_t mask) : previous_(umask(mask)) {}
    ~UmaskScope() { umask(previous_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

  private:
    mode_t previous_;
};

// A file system with room for only `bytes` more in any one file, for the life of the object:
// a write beyond fails as on a full disk (EFBIG), also for root, without mounting anything.
class FileSystemRoom {
  public:
    explicit FileSystemRoom(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSystemRoom() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSystemRoom(const FileSystemRoom&) = delete;
    FileSystemRoom& operator=(const FileSystemRoom&) = delete;

  private:
    rlimit previous_{};
    void (*previousSignal_)(int) = SIG_DFL;
};

// Ends the test program (SIGALRM) when the scope has not ended within `seconds`: a read that
// blocks on a pipe fails its test instead of hanging it.
class Deadline {
  public:
    explicit Deadline(unsigned seconds) {
        previousSignal_ = std::signal(SIGALRM, SIG_DFL);
        alarm(seconds);
    }
    ~Deadline() {
        alarm(0);
        std::signal(SIGALRM, previousSignal_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

  private:
    void (*previousSignal_)(int) = SIG_DFL;
};

}  // namespace celvix::testing
