#include "platform/files/UserFiles.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/tests/HostileFiles.h"

namespace {

namespace fs = std::filesystem;
using celvix::files::FoundBy;
using celvix::files::ReadOutcome;
using celvix::files::ReadRegularFile;
using celvix::files::ReplaceFile;
using celvix::files::ReplaceOptions;
using namespace celvix::testing;
using ::testing::HasSubstr;

constexpr uint64_t kLimit = 4096;
// Long enough that a file system with kRoom bytes left cannot take it.
const std::string kEarlier = "the user's earlier file\n" + std::string(200, 'e');
const std::string kNew = "what the program writes now\n" + std::string(300, 'n');
constexpr rlim_t kRoom = 64;

// What the sync of a folder after a write saw: is it the folder of `file`, which already held the
// new bytes (the rename was done)?
struct FolderSyncSeen {
    fs::path file;
    int calls = 0;
    bool ofItsFolder = false;
    std::string bytes{};
};
FolderSyncSeen folderSync;

int SeeFolderSync(int fd) {
    struct stat synced {};
    struct stat folder {};
    ++folderSync.calls;
    folderSync.ofItsFolder =
        fstat(fd, &synced) == 0 && stat(folderSync.file.parent_path().c_str(), &folder) == 0 &&
        S_ISDIR(synced.st_mode) && synced.st_dev == folder.st_dev && synced.st_ino == folder.st_ino;
    folderSync.bytes = FileBytes(folderSync.file);
    return fsync(fd);
}

// A file name of `bytes` bytes, of two-byte characters after the first, so that cutting it at an
// even length would split one.
std::string LongName(size_t bytes) {
    std::string name = "n";
    while (name.size() + 2 + 4 <= bytes) {
        name += "\xC3\xA9";  // é
    }
    name += std::string(bytes - 4 - name.size(), 'n');
    return name + ".txt";
}

class UserFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("celvix-files-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A fresh folder for one case.
    fs::path CaseFolder() {
        const fs::path folder = folder_ / "case";
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    }

    fs::path folder_;
};

// Whatever stands at the name, a read answers at once: read, missing or refused with a reason.
TEST_F(UserFilesTest, AReadTakesOnlyARegularFileWithinItsLimitAndNeverWaits) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& path);
        ReadOutcome::Status status;
        const char* reason;
        std::string bytes;
    };
    const Case cases[] = {
        {"a regular file", [](const fs::path& path) { PutBytes(path, "abc"); }, ReadOutcome::Status::kRead,
         "", "abc"},
        {"an empty file", [](const fs::path& path) { PutBytes(path, ""); }, ReadOutcome::Status::kRead, "",
         ""},
        {"exactly the limit", [](const fs::path& path) { PutBytes(path, std::string(kLimit, 'x')); },
         ReadOutcome::Status::kRead, "", std::string(kLimit, 'x')},
        {"a link to a regular file",
         [](const fs::path& path) { MakeHostileFile(Hostility::Symlink, path, "linked"); },
         ReadOutcome::Status::kRead, "", "linked"},
        {"nothing there", [](const fs::path&) {}, ReadOutcome::Status::kMissing, "No such file", ""},
        {"a dangling link",
         [](const fs::path& path) { MakeHostileFile(Hostility::DanglingSymlink, path, ""); },
         ReadOutcome::Status::kMissing, "No such file", ""},
        {"one byte over the limit",
         [](const fs::path& path) { PutBytes(path, std::string(kLimit + 1, 'x')); },
         ReadOutcome::Status::kRefused, "is larger than 4 KiB", ""},
        {"a folder", [](const fs::path& path) { MakeHostileFile(Hostility::Directory, path, "mine"); },
         ReadOutcome::Status::kRefused, "is not a regular file", ""},
        {"a pipe", [](const fs::path& path) { MakeHostileFile(Hostility::Fifo, path, ""); },
         ReadOutcome::Status::kRefused, "is not a regular file", ""},
        {"a link to /dev/zero",
         [](const fs::path& path) { MakeHostileFile(Hostility::DeviceLink, path, ""); },
         ReadOutcome::Status::kRefused, "is not a regular file", ""},
        {"unreadable", [](const fs::path& path) { MakeHostileFile(Hostility::Unreadable, path, "secret"); },
         ReadOutcome::Status::kRefused, "cannot be read (Permission denied)", ""},
        {"a link loop",
         [](const fs::path& path) {
             fs::create_symlink("other", path);
             fs::create_symlink(path.filename(), path.parent_path() / "other");
         },
         ReadOutcome::Status::kRefused, "cannot be read", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = CaseFolder() / "file.txt";
        c.make(path);
        // Opening the pipe for reading would wait for a writer that never comes.
        const Deadline deadline(30);
        const ReadOutcome read = ReadRegularFile(path.string(), kLimit, FoundBy::kProgram);
        EXPECT_EQ(read.status, c.status) << read.Problem();
        EXPECT_EQ(read.bytes, c.bytes);
        EXPECT_THAT(read.reason, HasSubstr(c.reason));
        EXPECT_THAT(read.Problem(), HasSubstr(path.string()));
        if (fs::is_symlink(path) && read.Read()) {
            EXPECT_EQ(read.name,
                      path.string() + " (linked to " + (path.parent_path() / "real/file.txt").string() + ")");
        }
    }
}

// One rule for every file written in place of an earlier one: no byte of the earlier file is
// lost, a link stays a link, and nothing of ours is left behind. The file keeps its mode, owner
// and group; a new one takes the umask; a save that succeeds has its folder synced after the
// rename.
TEST_F(UserFilesTest, AWriteReplacesOnlyWhatItMayAndLeavesTheEarlierFileWholeOtherwise) {
    struct Case {
        const char* name;
        Hostility kind;
        bool written;
        const char* reason;
        mode_t umask = 022;
        mode_t newMode = 0;    // of a file the write makes
        size_t nameBytes = 0;  // of a long file name; else "file.txt"
    };
    const Case cases[] = {
        {"symlink", Hostility::Symlink, true, ""},
        {"dangling symlink", Hostility::DanglingSymlink, true, "", 022, 0644},
        {"stale temporary file", Hostility::StaleTemporary, true, ""},
        {"read-only", Hostility::ReadOnly, false, "is read-only (no write permission); it was left as it is"},
        {"unreadable", Hostility::Unreadable, false,
         "cannot be read (Permission denied); it was left as it is"},
        {"too large", Hostility::TooLarge, false, "is larger than 4 KiB; it was left as it is"},
        {"a folder", Hostility::Directory, false, "is not a regular file; it was left as it is"},
        {"a pipe", Hostility::Fifo, false, "is not a regular file"},
        {"a link to a device", Hostility::DeviceLink, false, "is not a regular file"},
        {"a full file system", Hostility::FullFileSystem, false,
         "could not be written (File too large); the earlier file was left as it is"},
        {"a new file, umask 077", Hostility::Missing, true, "", 077, 0600},
        {"a new file, umask 002", Hostility::Missing, true, "", 002, 0664},
        {"another owner and group", Hostility::OtherOwner, true, "", 077},
        {"a 250-byte name beside a stale temporary file", Hostility::StaleTemporary, true, "", 022, 0, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = CaseFolder();
        const fs::path path = folder / (c.nameBytes > 0 ? LongName(c.nameBytes) : "file.txt");
        const std::string earlier = c.kind == Hostility::TooLarge ? std::string(kLimit + 1, 'e') : kEarlier;
        const fs::path holder = MakeHostileFile(c.kind, path, earlier);
        struct stat before {};
        const bool existed = stat(holder.c_str(), &before) == 0;
        if (c.kind == Hostility::OtherOwner && geteuid() == 0) {
            ASSERT_EQ(before.st_uid, kOtherUser);
        }
        const std::set<std::string> namesBefore = Names(folder);

        std::string error;
        ReplaceOptions options;
        options.maxEarlierBytes = kLimit;
        options.syncFolder = SeeFolderSync;
        folderSync = {holder};
        bool written = false;
        {
            const UmaskScope mask(c.umask);
            const FileSystemRoom room(c.kind == Hostility::FullFileSystem ? kRoom : RLIM_INFINITY);
            written = ReplaceFile(path.string(), kNew, error, options);
        }
        EXPECT_EQ(written, c.written) << error;
        if (c.written) {
            EXPECT_TRUE(error.empty()) << error;
            EXPECT_EQ(FileBytes(holder), kNew);
            EXPECT_EQ(folderSync.calls, 1);
            EXPECT_TRUE(folderSync.ofItsFolder) << "another folder was synced";
            EXPECT_EQ(folderSync.bytes, kNew) << "the folder was synced before the rename";
        } else {
            EXPECT_THAT(error, HasSubstr(path.string()));
            EXPECT_THAT(error, HasSubstr(c.reason));
            EXPECT_EQ(folderSync.calls, 0);
            if (existed && c.kind != Hostility::Fifo && c.kind != Hostility::DeviceLink) {
                EXPECT_EQ(FileBytes(holder), earlier) << "a byte of the earlier file was lost";
            }
        }
        struct stat after {};
        if (existed) {
            ASSERT_EQ(stat(holder.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid) << "the owner was not kept";
            EXPECT_EQ(after.st_gid, before.st_gid) << "the group was not kept";
        } else if (c.newMode != 0) {
            ASSERT_EQ(stat(holder.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & 07777, c.newMode) << std::oct << (after.st_mode & 07777);
        }
        if (c.kind == Hostility::Symlink || c.kind == Hostility::DanglingSymlink ||
            c.kind == Hostility::DeviceLink) {
            EXPECT_TRUE(fs::is_symlink(path)) << "the link was replaced by a file";
        }
        if (c.kind == Hostility::Symlink || c.kind == Hostility::DanglingSymlink) {
            EXPECT_EQ(Names(folder / "real"), std::set<std::string>{"file.txt"});
        }
        // Nothing of ours is left, and a stale temporary file of ours is gone.
        std::set<std::string> expected = namesBefore;
        expected.erase(StaleTemporaryOf(holder).filename().string());
        if (!existed && c.written && holder == path) {
            expected.insert(path.filename().string());
        }
        EXPECT_EQ(Names(folder), expected);
    }
}

// A rename that fails leaves the file whole and no temporary file; one the system refuses because
// the file is mounted at its name (a bind mount: EBUSY) or from elsewhere (EXDEV) is written into
// the file itself instead.
TEST_F(UserFilesTest, AFailedRenameLeavesTheFileWholeAndNoTemporaryAndAMountedFileIsWrittenInPlace) {
    struct Case {
        int error;
        const char* said;  // empty: written in place
    };
    static int renameError = 0;
    const Case cases[] = {
        {EIO, " could not be written (Input/output error); the earlier file was left as it is"},
        {EBUSY, ""},
        {EXDEV, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const fs::path path = CaseFolder() / "Celvix.ini";
        PutBytes(path, "[Preview]\nGain=10\n");
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        std::string error;
        ReplaceOptions options;
        renameError = c.error;
        options.rename = [](const char*, const char*) -> int {
            errno = renameError;
            return -1;
        };
        const bool written = ReplaceFile(path.string(), "[Preview]\nGain=", error, options);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        if (*c.said == '\0') {
            EXPECT_TRUE(written) << error;
            EXPECT_EQ(FileBytes(path), "[Preview]\nGain=");
            EXPECT_EQ(after.st_ino, before.st_ino);
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(error, path.string() + c.said);
            EXPECT_EQ(FileBytes(path), "[Preview]\nGain=10\n");
        }
        EXPECT_EQ(Names(path.parent_path()), std::set<std::string>{"Celvix.ini"});
    }
}

// The new file is in place, but a power cut may still undo the rename: the save does not say it
// succeeded.
TEST_F(UserFilesTest, AFolderThatCannotBeSyncedFailsTheSaveAndSaysTheFileWasWritten) {
    const fs::path path = CaseFolder() / "Celvix.ini";
    PutBytes(path, "[Preview]\nGain=10\n");
    std::string error;
    ReplaceOptions options;
    options.syncFolder = [](int) -> int {
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(ReplaceFile(path.string(), "[Preview]\nGain=", error, options));
    EXPECT_EQ(error, path.string() +
                         " was written but may not survive a power cut: its folder could not be synced "
                         "(Input/output error)");
    EXPECT_EQ(FileBytes(path), "[Preview]\nGain=");
    EXPECT_EQ(Names(path.parent_path()), std::set<std::string>{"Celvix.ini"});
}

// The binary form of an access ACL ("system.posix_acl_access") that gives the owner read and
// write, user `uid` `permissions` (4 read, 2 write), and the owning group and others nothing.
std::string AclFor(uid_t uid, uint16_t permissions) {
    constexpr uint32_t kVersion = 2;
    constexpr uint32_t kNoId = 0xFFFFFFFF;
    enum : uint16_t { kUserObject = 0x01, kUser = 0x02, kGroupObject = 0x04, kMask = 0x10, kOther = 0x20 };
    struct Entry {
        uint16_t tag;
        uint16_t permissions;
        uint32_t id;
    };
    const Entry entries[] = {{kUserObject, 6, kNoId},
                             {kUser, permissions, uid},
                             {kGroupObject, 0, kNoId},
                             {kMask, permissions, kNoId},
                             {kOther, 0, kNoId}};
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += char(value >> (8 * i));
        }
    };
    put(kVersion, 4);
    for (const Entry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// The access control list of `path` as stored, or none.
std::optional<std::string> AccessListOf(const fs::path& path) {
    std::array<char, 1024> bytes{};
    const ssize_t got = getxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
    return got < 0 ? std::nullopt : std::optional(std::string(bytes.data(), size_t(got)));
}

// Sets the access control list (or the default one of a folder) of `path`; false where the file
// system keeps none.
bool SetAccessList(const fs::path& path, const std::string& list, bool folderDefault = false) {
    return setxattr(path.c_str(), folderDefault ? "system.posix_acl_default" : "system.posix_acl_access",
                    list.data(), list.size(), 0) == 0;
}

// A group two users of the tests share.
constexpr gid_t kSharedGroup = kOtherGroup + 2;

// A user the tests act as (no account needs to exist), with their own group and the others they
// are a member of.
struct User {
    uid_t uid;
    gid_t group;
    std::vector<gid_t> groups{};
};

// A team of three whose shared group is kSharedGroup (A keeps the team's files), and a stranger.
const User kUserA{kOtherUser, kOtherGroup, {kSharedGroup}};
const User kUserB{kOtherUser + 1, kOtherGroup + 1, {kSharedGroup}};
const User kUserC{kOtherUser + 2, kOtherGroup + 3, {kSharedGroup}};
const User kStranger{kOtherUser + 3, kOtherGroup + 4};

// A's settings file in `folder`, holding kEarlier, shared with the team by its group (0664). The
// folder becomes A's, of `folderMode`, and the test's folder above it may be entered by all.
fs::path MakeTeamFile(const fs::path& folder, mode_t folderMode) {
    fs::permissions(folder.parent_path(), fs::perms::others_exec, fs::perm_options::add);
    EXPECT_EQ(chown(folder.c_str(), kUserA.uid, kUserA.group), 0);
    EXPECT_EQ(chmod(folder.c_str(), folderMode), 0);
    const fs::path path = folder / "Celvix.ini";
    PutBytes(path, kEarlier);
    EXPECT_EQ(chown(path.c_str(), kUserA.uid, kSharedGroup), 0);
    EXPECT_EQ(chmod(path.c_str(), 0664), 0);
    return path;
}

// Something done in a child process, as `user` or, without one, as this process's user.
struct Act {
    std::optional<User> user;
    std::function<std::string()> act;
};

// What each act says, all run at once, each in a child process of its own (acting as another
// user needs root).
std::vector<std::string> SaidAtOnce(const std::vector<Act>& acts) {
    struct Child {
        pid_t pid;
        int output;
    };
    std::vector<Child> children;
    for (const Act& act : acts) {
        std::array<int, 2> pipeEnds{};
        if (pipe(pipeEnds.data()) != 0) {
            ADD_FAILURE() << "no pipe: " << std::strerror(errno);
            children.push_back({-1, -1});
            continue;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            if (act.user && (setgroups(act.user->groups.size(), act.user->groups.data()) != 0 ||
                             setresgid(act.user->group, act.user->group, act.user->group) != 0 ||
                             setresuid(act.user->uid, act.user->uid, act.user->uid) != 0)) {
                _exit(2);
            }
            const std::string said = act.act();
            _exit(write(pipeEnds[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 3);
        }
        close(pipeEnds[1]);
        children.push_back({child, pipeEnds[0]});
    }
    std::vector<std::string> said;
    for (const Child& child : children) {
        std::string bytes;
        std::array<char, 512> chunk{};
        for (ssize_t got; child.pid > 0 && (got = read(child.output, chunk.data(), chunk.size())) > 0;) {
            bytes.append(chunk.data(), size_t(got));
        }
        if (child.output >= 0) {
            close(child.output);
        }
        int status = 0;
        if (child.pid < 0 || waitpid(child.pid, &status, 0) != child.pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "a child process failed: " << status
                          << (WIFSIGNALED(status) ? std::string(" (") + strsignal(WTERMSIG(status)) + ")"
                                                  : "");
        }
        said.push_back(std::move(bytes));
    }
    return said;
}

// What `act` says when run by `user`, in a child process of this root one.
std::string SaidAs(const User& user, const std::function<std::string()>& act) {
    return SaidAtOnce({{user, act}}).front();
}

// What `act` says in a child process of this one, as its user: for limits and namespaces that
// must not outlive the act.
std::string SaidInChild(const std::function<std::string()>& act) {
    return SaidAtOnce({{std::nullopt, act}}).front();
}

// A flag the child processes of a test share: set by one, seen by all.
class SharedFlag {
  public:
    SharedFlag()
        : flag_(
              static_cast<std::atomic<bool>*>(mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE,
                                                   MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
        new (flag_) std::atomic<bool>(false);
    }
    ~SharedFlag() { munmap(flag_, sizeof(std::atomic<bool>)); }
    SharedFlag(const SharedFlag&) = delete;
    SharedFlag& operator=(const SharedFlag&) = delete;
    void Set() { flag_->store(true); }
    bool IsSet() const { return flag_->load(); }

  private:
    std::atomic<bool>* flag_;
};

// A record the child processes of a test share, made of atomics: what one sets, all see.
template <typename T>
class Shared {
  public:
    Shared()
        : value_(static_cast<T*>(
              mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
        new (value_) T{};
    }
    ~Shared() {
        value_->~T();
        munmap(value_, sizeof(T));
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    T* Get() const { return value_; }
    T* operator->() const { return value_; }

  private:
    T* value_;
};

// What a read of `path` gives its user: the bytes, or why not.
std::string ReadSaid(const fs::path& path) {
    const ReadOutcome read = ReadRegularFile(path.string(), kLimit, FoundBy::kProgram);
    return read.Read() ? read.bytes : read.reason;
}

// What a save of `content` at `path` says: "replaced", or why not.
std::string ReplaceSaid(const fs::path& path, const std::string& content = kNew) {
    std::string error;
    return ReplaceFile(path.string(), content, error) ? std::string("replaced") : error;
}

// For a user other than root the system says what may be read and replaced, an ACL entry
// included: the permission bits alone would deny the first three files to this user. A file the
// user may write keeps its owner and group whoever saves it: root's file and their own of a group
// they are not in are written in place, since a new file could not be given them; their own file
// of their own group goes through a rename.
TEST_F(UserFilesTest, AnotherUserReadsAndReplacesWhatTheSystemAllowsAndTheFileKeepsItsOwnerAndGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    // The user's own group; kOtherGroup is one they are also a member of.
    constexpr gid_t kUsersGroup = 34567;
    const User user{kOtherUser, kUsersGroup, {kOtherGroup}};
    struct Case {
        const char* name;
        int aclPermissions;  // the user's ACL entry, or -1 for no ACL
        mode_t mode;
        gid_t group;
        const char* readReason;
        const char* replaceReason;
        uid_t owner = 0;
        bool inPlace = true;  // when replaced
    };
    const Case cases[] = {
        {"root's file, ACL: read and write", 6, 0600, 0, "", ""},
        {"root's file, ACL: read", 4, 0600, 0, "",
         "is read-only (no write permission); it was left as it is"},
        {"root's file, ACL: nothing", 0, 0600, 0, "cannot be read (Permission denied)",
         "cannot be read (Permission denied); it was left as it is"},
        {"root's file, a member of its group", -1, 0660, kOtherGroup, "", ""},
        {"their own file, a member of its group", -1, 0660, kOtherGroup, "", "", kOtherUser, false},
        {"their own file, not a member of its group", -1, 0640, 0, "", "", kOtherUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = CaseFolder();
        // The user reaches the folder and makes the temporary file there.
        fs::permissions(folder_, fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(folder, fs::perms::all);
        const fs::path path = folder / "Celvix.ini";
        PutBytes(path, kEarlier);
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        chmod(path.c_str(), c.mode);
        if (c.aclPermissions >= 0 && !SetAccessList(path, AclFor(kOtherUser, uint16_t(c.aclPermissions)))) {
            GTEST_SKIP() << "the file system of " << folder << " keeps no ACLs (" << std::strerror(errno)
                         << ")";
        }
        struct stat before {};  // the group bits of a file with an ACL are its mask's
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const std::optional<std::string> listBefore = AccessListOf(path);

        // What the user's read and replace answer, one line each.
        std::istringstream lines(SaidAs(user, [&path] {
            const ReadOutcome read = ReadRegularFile(path.string(), kLimit, FoundBy::kProgram);
            return (read.Read() && read.bytes == kEarlier ? std::string("read") : read.reason) + "\n" +
                   ReplaceSaid(path) + "\n";
        }));
        std::string readSaid, replaceSaid;
        std::getline(lines, readSaid);
        std::getline(lines, replaceSaid);

        if (*c.readReason == '\0') {
            EXPECT_EQ(readSaid, "read");
        } else {
            EXPECT_THAT(readSaid, HasSubstr(c.readReason));
        }
        struct stat file {};
        ASSERT_EQ(stat(path.c_str(), &file), 0);
        EXPECT_EQ(file.st_uid, before.st_uid) << "the owner was not kept";
        EXPECT_EQ(file.st_gid, before.st_gid) << "the group was not kept";
        EXPECT_EQ(file.st_mode, before.st_mode);
        EXPECT_EQ(AccessListOf(path), listBefore);
        if (*c.replaceReason == '\0') {
            EXPECT_EQ(replaceSaid, "replaced");
            EXPECT_EQ(FileBytes(path), kNew);
            EXPECT_EQ(file.st_ino == before.st_ino, c.inPlace) << "written in place: " << !c.inPlace;
        } else {
            EXPECT_EQ(replaceSaid, path.string() + " " + c.replaceReason);
            EXPECT_EQ(FileBytes(path), kEarlier);
        }
        EXPECT_EQ(Names(folder), std::set<std::string>{"Celvix.ini"});
    }
}

// Two users, neither of them root, so no privilege hides a fault, and a group they share. A's
// settings file is shared with B by that group or by an ACL entry. B's save can neither give a new
// file to A nor make one in a folder only A may write: it goes into A's file itself, which stays
// A's and shared, the same file under every name it has. A's own save of it, a file of two
// names, goes into it too. A file B may only read is left as it is; B may save a new file into
// A's drop-box folder, which B may write and enter but not list.
TEST_F(UserFilesTest, TwoUsersShareAFileThatStaysItsOwnersAndShared) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as two users needs root";
    }
    const User& userA = kUserA;
    const User& userB = kUserB;
    // How A's file is there for B.
    enum class Sharing { kNone, kByAcl, kByGroup, kReadOnly };
    struct Case {
        const char* name;
        const User& saver;
        mode_t folderMode;  // A's folder
        gid_t folderGroup;
        Sharing sharing;
        const char* reason;
        bool inPlace = false;
    };
    const Case cases[] = {
        {"A saves its file shared by an ACL", userA, 0755, userA.group, Sharing::kByAcl, "", true},
        {"B saves A's file shared by an ACL, in a folder both may write", userB, 0777, userA.group,
         Sharing::kByAcl, "", true},
        {"B saves A's file shared by their group, in a set-group-id folder the group may write", userB, 02775,
         kSharedGroup, Sharing::kByGroup, "", true},
        {"B saves A's file shared by their group, in A's folder B may not write", userB, 0755, userA.group,
         Sharing::kByGroup, "", true},
        {"B saves A's file that B may only read", userB, 0777, userA.group, Sharing::kReadOnly,
         "is read-only (no write permission); it was left as it is"},
        {"B saves a new file into A's drop-box folder", userB, 0733, userA.group, Sharing::kNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = CaseFolder();
        fs::permissions(folder_, fs::perms::others_exec, fs::perm_options::add);
        ASSERT_EQ(chown(folder.c_str(), userA.uid, c.folderGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const fs::path path = folder / "Celvix.ini";
        // Another name of the same file, outside the folder.
        const fs::path hardLink = folder_ / "hard link";
        fs::remove(hardLink);
        if (c.sharing != Sharing::kNone) {
            PutBytes(path, kEarlier);
            ASSERT_EQ(
                chown(path.c_str(), userA.uid, c.sharing == Sharing::kByGroup ? kSharedGroup : userA.group),
                0);
            ASSERT_EQ(chmod(path.c_str(), c.sharing == Sharing::kByAcl     ? 0600
                                          : c.sharing == Sharing::kByGroup ? 0664
                                                                           : 0644),
                      0);
            if (c.sharing == Sharing::kByAcl && !SetAccessList(path, AclFor(userB.uid, 6))) {
                GTEST_SKIP() << "the file system of " << folder << " keeps no ACLs (" << std::strerror(errno)
                             << ")";
            }
            fs::create_hard_link(path, hardLink);
        }
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before) == 0, c.sharing != Sharing::kNone);
        const std::optional<std::string> listBefore = AccessListOf(path);

        const std::string said = SaidAs(c.saver, [&path] {
            umask(022);
            return ReplaceSaid(path);
        });

        const bool replaced = *c.reason == '\0';
        if (replaced) {
            EXPECT_EQ(said, "replaced");
        } else {
            EXPECT_EQ(said, path.string() + " " + c.reason);
        }
        const std::string bytes = replaced ? kNew : kEarlier;
        EXPECT_EQ(FileBytes(path), bytes);
        struct stat file {};
        ASSERT_EQ(stat(path.c_str(), &file), 0);
        if (c.sharing != Sharing::kNone) {
            EXPECT_EQ(file.st_uid, userA.uid) << "the owner was not kept";
            EXPECT_EQ(file.st_gid, before.st_gid) << "the group was not kept";
            EXPECT_EQ(file.st_mode, before.st_mode);
            EXPECT_EQ(AccessListOf(path), listBefore) << "the sharing was not kept";
            EXPECT_EQ(file.st_ino == before.st_ino, !replaced || c.inPlace)
                << "written in place: " << !c.inPlace;
            if (c.inPlace) {
                EXPECT_EQ(FileBytes(hardLink), kNew) << "the file's other name holds another file";
            }
        } else {
            EXPECT_EQ(file.st_uid, c.saver.uid);
            EXPECT_EQ(file.st_mode & 07777, 0644);
        }
        EXPECT_EQ(SaidAs(userA, [&path] { return ReadSaid(path); }), bytes) << "A no longer reads it";
        EXPECT_EQ(SaidAs(userB, [&path] { return ReadSaid(path); }), bytes) << "B no longer reads it";
        EXPECT_EQ(Names(folder), std::set<std::string>{"Celvix.ini"});
    }
}

// Stands in for write(2) on a disk that fills up during a save: the write at the start of the
// file takes a little more than the earlier file held, and any later one finds no room.
ssize_t WriteTillFull(int fd, const void* data, size_t size) {
    if (lseek(fd, 0, SEEK_CUR) != 0) {
        errno = ENOSPC;
        return -1;
    }
    return write(fd, data, std::min(size, kEarlier.size() + 16));
}

// A save into the file itself that fails part way puts back every byte the file held, and no
// more: the file is as it was, under the same name and inode, and the failure names it.
TEST_F(UserFilesTest, ASaveInPlaceThatFailsPartWayPutsTheEarlierFileBack) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as two users needs root";
    }
    const User& userA = kUserA;
    const User& userB = kUserB;
    const fs::path folder = CaseFolder();
    fs::permissions(folder_, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(folder, fs::perms::all);
    const fs::path path = folder / "Celvix.ini";
    PutBytes(path, kEarlier);
    ASSERT_EQ(chown(path.c_str(), userA.uid, kSharedGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    const std::string said = SaidAs(userB, [&path] {
        std::string error;
        ReplaceOptions options;
        options.write = WriteTillFull;
        return ReplaceFile(path.string(), kNew, error, options) ? std::string("replaced") : error;
    });

    EXPECT_EQ(said, path.string() +
                        " could not be written (No space left on device); its earlier content was put back");
    EXPECT_EQ(FileBytes(path), kEarlier);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Names(folder), std::set<std::string>{"Celvix.ini"});
}

// A replaced file has exactly the earlier file's access control list: the sharing it had, and
// none where it had none even when the folder's default list would give the new file one. A list
// the system refuses to set on a new file is not dropped: the file is written in place, and keeps
// it. Any other failure to set it fails the save, and the file is left as it was.
TEST_F(UserFilesTest, AReplacedFileKeepsExactlyItsAccessControlList) {
    struct Case {
        const char* name;
        bool shared;         // the earlier file gives kOtherUser reading and writing
        bool folderDefault;  // the folder's default list gives every new file the same
        celvix::files::SetAttributeFunction setAccessList;
        const char* reason;
    };
    const Case cases[] = {
        {"a shared file", true, false, nullptr, ""},
        {"a file shared in a folder that shares every new file", true, true, nullptr, ""},
        {"an unshared file in a folder that shares every new file", false, true, nullptr, ""},
        {"a shared file whose list the system refuses a new file", true, false,
         [](int, const char*, const void*, size_t, int) -> int {
             errno = EPERM;
             return -1;
         },
         ""},
        {"a shared file whose list finds no room on a new file", true, false,
         [](int, const char*, const void*, size_t, int) -> int {
             errno = ENOSPC;
             return -1;
         },
         "could not be written (No space left on device); the earlier file was left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = CaseFolder();
        const fs::path path = folder / "Celvix.ini";
        const std::string shared = AclFor(kOtherUser, 6);
        if (c.folderDefault && !SetAccessList(folder, shared, true)) {
            GTEST_SKIP() << "the file system of " << folder << " keeps no ACLs (" << std::strerror(errno)
                         << ")";
        }
        PutBytes(path, kEarlier);
        chmod(path.c_str(), 0640);
        if (c.shared && !SetAccessList(path, shared)) {
            GTEST_SKIP() << "the file system of " << folder << " keeps no ACLs (" << std::strerror(errno)
                         << ")";
        }
        if (!c.shared) {
            ASSERT_TRUE(removexattr(path.c_str(), "system.posix_acl_access") == 0 || errno == ENODATA);
        }
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const std::optional<std::string> listBefore = AccessListOf(path);
        ASSERT_EQ(listBefore.has_value(), c.shared);

        std::string error;
        ReplaceOptions options;
        options.setAccessList = c.setAccessList;
        const bool written = ReplaceFile(path.string(), kNew, error, options);

        if (*c.reason == '\0') {
            EXPECT_TRUE(written) << error;
            EXPECT_EQ(FileBytes(path), kNew);
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(error, path.string() + " " + c.reason);
            EXPECT_EQ(FileBytes(path), kEarlier);
        }
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << std::oct << after.st_mode << " " << before.st_mode;
        EXPECT_EQ(AccessListOf(path), listBefore);
        EXPECT_EQ(Names(folder), std::set<std::string>{"Celvix.ini"});
    }
}

// What a save and another user watching its folder share: how many temporary files the save held
// at the moment it had made them, and how many of them the watcher tried to open and opened.
struct TemporaryWatch {
    std::atomic<int> held;
    std::atomic<int> tried;
    std::atomic<int> opened;
    std::atomic<bool> watching;
    std::atomic<bool> saved;
};

// In memory the save's and the watcher's processes share.
TemporaryWatch* temporaryWatch = nullptr;

// Stands in for fsetxattr(2) of the earlier file's access control list on the temporary file: the
// save waits there, its temporary file made but not yet given its list and mode, until the
// watcher has tried to open it (or a second has passed).
int HoldUntilTheWatcherTried(int fd, const char* name, const void* value, size_t size, int flags) {
    const int held = temporaryWatch->held.fetch_add(1) + 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (temporaryWatch->tried.load() < held && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return fsetxattr(fd, name, value, size, flags);
}

// Another user watches the folder (inotify) and opens each temporary file of a save as it appears,
// while the user saves a file that is theirs alone, over and over: the watcher never gets a
// descriptor, which would reach the new file after the rename. The temporary file is the user's
// alone until it has the earlier file's owner, list and mode, also where the umask or the folder's
// default list would give it to more.
TEST_F(UserFilesTest, NobodyOpensTheTemporaryFileWhoMayNotOpenTheFileItBecomes) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as two users needs root";
    }
    constexpr int kSaves = 20;
    constexpr auto kLongest = std::chrono::seconds(20);
    struct Case {
        const char* name;
        const User& watcher;
        int watcherOpens;  // O_RDONLY or O_RDWR
        mode_t folderMode;
        gid_t folderGroup;
        bool folderDefaultShares;  // the folder's default list lets the watcher read every new file
        mode_t umask;
    };
    const Case cases[] = {
        {"a stranger reads, in a folder anyone may write", kStranger, O_RDONLY, 01777, 0, false, 022},
        {"a team member writes, in the team's set-group-id folder, umask 002", kUserC, O_RDWR, 02775,
         kSharedGroup, false, 002},
        {"a stranger reads, in a folder whose default list lets them read every new file", kStranger,
         O_RDONLY, 01777, 0, true, 077},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = CaseFolder();
        fs::permissions(folder_, fs::perms::others_exec, fs::perm_options::add);
        ASSERT_EQ(chown(folder.c_str(), c.folderGroup == 0 ? 0 : kUserA.uid, c.folderGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        if (c.folderDefaultShares && !SetAccessList(folder, AclFor(c.watcher.uid, 4), true)) {
            GTEST_SKIP() << "the file system of " << folder << " keeps no ACLs (" << std::strerror(errno)
                         << ")";
        }
        // B's file, for B alone: its list names nobody but B (and so has a list to be given).
        const fs::path path = folder / "Celvix.ini";
        PutBytes(path, kEarlier);
        ASSERT_EQ(chown(path.c_str(), kUserB.uid, c.folderGroup == 0 ? kUserB.group : c.folderGroup), 0);
        if (!SetAccessList(path, AclFor(kUserB.uid, 6))) {
            GTEST_SKIP() << "the file system of " << folder << " keeps no ACLs (" << std::strerror(errno)
                         << ")";
        }
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        const std::optional<std::string> listBefore = AccessListOf(path);

        const Shared<TemporaryWatch> watch;
        temporaryWatch = watch.Get();
        const auto end = std::chrono::steady_clock::now() + kLongest;
        const std::vector<std::string> said = SaidAtOnce({
            {c.watcher,
             [&] {
                 const int notices = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
                 if (notices < 0 || inotify_add_watch(notices, folder.c_str(), IN_CREATE) < 0) {
                     temporaryWatch->watching = true;
                     return std::string("no watch: ") + std::strerror(errno);
                 }
                 temporaryWatch->watching = true;
                 alignas(inotify_event) std::array<char, 4096> events{};
                 while (!temporaryWatch->saved.load() && std::chrono::steady_clock::now() < end) {
                     pollfd ready{notices, POLLIN, 0};
                     if (poll(&ready, 1, 10) <= 0) {
                         continue;
                     }
                     const ssize_t got = read(notices, events.data(), events.size());
                     for (ssize_t at = 0; at < got;) {
                         const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
                         at += ssize_t(sizeof(inotify_event) + event->len);
                         if (event->len == 0 ||
                             std::string_view(event->name).find(".celvix-tmp-") == std::string_view::npos) {
                             continue;
                         }
                         const int fd = open((folder / event->name).c_str(),
                                             c.watcherOpens | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
                         if (fd >= 0) {
                             ++temporaryWatch->opened;
                             close(fd);
                         }
                         ++temporaryWatch->tried;
                     }
                 }
                 close(notices);
                 return "tried " + std::to_string(temporaryWatch->tried.load()) + ", opened " +
                        std::to_string(temporaryWatch->opened.load());
             }},
            {kUserB,
             [&] {
                 umask(c.umask);
                 while (!temporaryWatch->watching.load() && std::chrono::steady_clock::now() < end) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
                 ReplaceOptions options;
                 options.setAccessList = HoldUntilTheWatcherTried;
                 int replaced = 0;
                 std::string unexpected;
                 for (int save = 0; save < kSaves && std::chrono::steady_clock::now() < end; ++save) {
                     std::string error;
                     if (ReplaceFile(path.string(), kNew, error, options)) {
                         ++replaced;
                     } else {
                         unexpected = error;
                     }
                 }
                 temporaryWatch->saved = true;
                 return unexpected.empty() ? "saved " + std::to_string(replaced) : unexpected;
             }},
        });
        temporaryWatch = nullptr;

        EXPECT_EQ(said, (std::vector<std::string>{"tried " + std::to_string(kSaves) + ", opened 0",
                                                  "saved " + std::to_string(kSaves)}));
        EXPECT_EQ(FileBytes(path), kNew);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(AccessListOf(path), listBefore);
        EXPECT_EQ(Names(folder), std::set<std::string>{"Celvix.ini"});
    }
}

// Why a link in a shared sticky folder that neither the user nor the folder's owner made is not
// followed.
const std::string kStrangersLink =
    "is another user's link in a shared folder that anyone may write, and is not followed";

// In a sticky folder anyone may write (as /tmp), a link is followed only when the user or the
// folder's owner made it, as the kernel rules when it guards such folders: a stranger's link
// named like the user's file must not steer a read or a save into the team's file, which the
// stranger may not write.
TEST_F(UserFilesTest, ALinkInAStickyFolderAnyoneMayWriteIsFollowedOnlyWhenTheUserOrTheFoldersOwnerMadeIt) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as several users needs root";
    }
    struct Case {
        const char* name;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"a stranger's link", kStranger.uid, false},
        {"the user's own link", kUserB.uid, true},
        {"the folder owner's link", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path team = MakeTeamFile(CaseFolder(), 0755);
        const fs::path shared = folder_ / "shared";
        fs::remove_all(shared);
        fs::create_directories(shared);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        const fs::path link = shared / "Celvix.ini";
        fs::create_symlink(team, link);
        ASSERT_EQ(lchown(link.c_str(), c.linkOwner, c.linkOwner == 0 ? 0 : kOtherGroup), 0);

        const std::string said = SaidAs(kUserB, [&link] {
            const std::string read = ReadSaid(link);
            return read + "\n" + ReplaceSaid(link);
        });

        EXPECT_EQ(said, c.followed ? kEarlier + "\nreplaced"
                                   : kStrangersLink + "\n" + link.string() + " " + kStrangersLink +
                                         "; it was left as it is");
        EXPECT_EQ(FileBytes(team), c.followed ? kNew : kEarlier);
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// Why a file in a shared sticky folder that neither the user nor the folder's owner owns is
// neither written nor taken as one of the program's own.
const std::string kStrangersFile = "is another user's file in a shared folder that anyone may write";

// In a sticky folder anyone may write (as /tmp, or a drop folder), a stranger plants a file that
// anyone may write, named like the user's: a save does not go into it, where the stranger would
// read the user's data, and a read of a file the program finds by itself does not take it; a file
// the user picked is read. The user's own file there, and the folder owner's, are read and saved
// as anywhere, and so is a stranger's file in a folder that is not sticky.
TEST_F(UserFilesTest, AStrangersFileInASharedFolderIsNeitherWrittenNorTakenAsTheProgramsOwn) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as several users needs root";
    }
    struct Case {
        const char* name;
        const User& owner;  // of the file; the folder is A's
        mode_t folderMode;
        bool throughOwnLink;  // named through a link of the user's own beside it
        bool strangers;
    };
    const Case cases[] = {
        {"a stranger's file", kStranger, 01777, false, true},
        {"a stranger's file, named through the user's own link", kStranger, 01777, true, true},
        {"the user's own file", kUserB, 01777, false, false},
        {"the folder owner's file", kUserA, 01777, false, false},
        {"a stranger's file in a folder anyone may write that is not sticky", kStranger, 0777, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = CaseFolder();
        fs::permissions(folder_, fs::perms::others_exec, fs::perm_options::add);
        ASSERT_EQ(chown(folder.c_str(), kUserA.uid, kUserA.group), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const fs::path path = folder / "Celvix.ini";
        const fs::path file = c.throughOwnLink ? folder / "planted.ini" : path;
        PutBytes(file, kEarlier);
        ASSERT_EQ(chown(file.c_str(), c.owner.uid, c.owner.group), 0);
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        if (c.throughOwnLink) {
            fs::create_symlink(file.filename(), path);
            ASSERT_EQ(lchown(path.c_str(), kUserB.uid, kUserB.group), 0);
        }

        // What B's read as the program's own file, read of a picked file and save say.
        const std::string said = SaidAs(kUserB, [&path] {
            const auto read = [&path](FoundBy foundBy) {
                const ReadOutcome outcome = ReadRegularFile(path.string(), kLimit, foundBy);
                return outcome.Read() ? (outcome.bytes == kEarlier ? "read" : "read another")
                                      : outcome.reason;
            };
            const std::string found = read(FoundBy::kProgram);
            const std::string picked = read(FoundBy::kUser);
            return found + "\n" + picked + "\n" + ReplaceSaid(path);
        });

        const std::string name =
            c.throughOwnLink ? path.string() + " (linked to " + file.string() + ")" : path.string();
        EXPECT_EQ(said, c.strangers ? kStrangersFile + "\nread\n" + name + " " + kStrangersFile +
                                          "; it was left as it is"
                                    : "read\nread\nreplaced");
        EXPECT_EQ(FileBytes(file), c.strangers ? kEarlier : kNew);
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.owner.uid);
        EXPECT_EQ(after.st_mode & 07777, 0666);
        EXPECT_EQ(fs::is_symlink(path), c.throughOwnLink);
    }
}

// What a read or a save that waits for a file's lock and the program that holds it share.
struct LockWait {
    std::atomic<pid_t> waiter;
    std::atomic<bool> held;
};

// Whether process `pid` has the file at `path` open.
bool HoldsOpen(pid_t pid, const fs::path& path) {
    std::error_code error;
    for (fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && entry != end; entry.increment(error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry->path(), linkError) == path) {
            return true;
        }
    }
    return false;
}

// The user's own file in a shared sticky folder becomes a stranger's while a save in place, or a
// read of a file the program found, waits for the lock another program holds on it: once it has
// the lock, each looks again at the file it opened, and leaves it.
TEST_F(UserFilesTest, AFileThatBecomesAStrangersWhileItsLockIsAwaitedIsLeftAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as several users needs root";
    }
    constexpr auto kLongest = std::chrono::seconds(10);
    constexpr uint32_t kLockWaitMs = 10000;
    struct Case {
        const char* name;
        bool save;
    };
    const Case cases[] = {{"a save in place", true}, {"a read of a file the program found", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = CaseFolder();
        fs::permissions(folder_, fs::perms::others_exec, fs::perm_options::add);
        ASSERT_EQ(chown(folder.c_str(), kUserA.uid, kUserA.group), 0);
        ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
        const fs::path path = folder / "Celvix.ini";
        PutBytes(path, kEarlier);
        ASSERT_EQ(chown(path.c_str(), kUserB.uid, kUserB.group), 0);
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        // A file of two names is written in place.
        fs::create_hard_link(path, folder / "other name");

        const Shared<LockWait> wait;
        const auto end = std::chrono::steady_clock::now() + kLongest;
        const std::vector<std::string> said = SaidAtOnce({
            {std::nullopt,
             [&] {
                 const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
                 struct flock lock {};
                 lock.l_type = F_WRLCK;
                 lock.l_whence = SEEK_SET;
                 const bool locked = fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0;
                 wait->held = true;
                 bool opened = false;
                 while (locked && !opened && std::chrono::steady_clock::now() < end) {
                     const pid_t waiter = wait->waiter.load();
                     opened = waiter > 0 && HoldsOpen(waiter, path);
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
                 const bool given = opened && chown(path.c_str(), kStranger.uid, kStranger.group) == 0;
                 close(fd);
                 return std::string(!locked ? "no lock"
                                    : given ? "given to a stranger"
                                            : "the file was never opened");
             }},
            {kUserB,
             [&] {
                 wait->waiter = getpid();
                 while (!wait->held.load() && std::chrono::steady_clock::now() < end) {
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
                 if (c.save) {
                     std::string error;
                     ReplaceOptions options;
                     options.lockWaitMs = kLockWaitMs;
                     return ReplaceFile(path.string(), kNew, error, options) ? std::string("replaced")
                                                                             : error;
                 }
                 const ReadOutcome read =
                     ReadRegularFile(path.string(), kLimit, FoundBy::kProgram, kLockWaitMs);
                 return read.Read() ? std::string("read") : read.reason;
             }},
        });

        EXPECT_EQ(said, (std::vector<std::string>{
                            "given to a stranger",
                            c.save ? path.string() + " " + kStrangersFile + "; it was left as it is"
                                   : kStrangersFile}));
        EXPECT_EQ(FileBytes(path), kEarlier);
    }
}

// While the file's owner, who owns the sticky folder too, swaps it again and again for another
// user's link to a file of the saver's own, a link that is not followed there, a save goes only
// into the file it checked: the name is opened without following a link and the open file must be
// the one checked, or it is looked at again. (The file is the folder owner's: a file of anyone
// else there is not the saver's to write.)
TEST_F(UserFilesTest, ASaveWritesOnlyTheFileItCheckedWhileAnotherUserSwapsALinkIn) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as two users needs root";
    }
    constexpr int kSaves = 1000;
    constexpr auto kLongest = std::chrono::seconds(5);
    const fs::path shared = CaseFolder();
    const fs::path path = MakeTeamFile(shared, 0755);
    ASSERT_EQ(chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    fs::create_hard_link(path, shared / "kept");
    ASSERT_EQ(chown((shared / "kept").c_str(), 0, kSharedGroup), 0);
    // A file only the saver may write, which the swapped-in link names.
    const fs::path own = folder_ / "b";
    fs::create_directories(own);
    const fs::path notes = own / "notes.txt";
    PutBytes(notes, "B's notes\n");
    ASSERT_EQ(chown(own.c_str(), kUserB.uid, kUserB.group), 0);
    ASSERT_EQ(chown(notes.c_str(), kUserB.uid, kUserB.group), 0);
    ASSERT_EQ(chmod(own.c_str(), 0700), 0);
    ASSERT_EQ(chmod(notes.c_str(), 0600), 0);

    SharedFlag done;
    const std::vector<std::string> said = SaidAtOnce({
        {std::nullopt,
         [&] {
             int swaps = 0;
             const fs::path swappedIn = shared / "a-link";
             const fs::path again = shared / "a-file";
             while (!done.IsSet()) {
                 if (symlink(notes.c_str(), swappedIn.c_str()) != 0 ||
                     lchown(swappedIn.c_str(), kUserA.uid, kUserA.group) != 0 ||
                     rename(swappedIn.c_str(), path.c_str()) != 0 ||
                     link((shared / "kept").c_str(), again.c_str()) != 0 ||
                     rename(again.c_str(), path.c_str()) != 0) {
                     return std::string("a swap failed: ") + std::strerror(errno);
                 }
                 ++swaps;
             }
             return std::string(swaps > 0 ? "swapped" : "never swapped");
         }},
        {kUserB,
         [&] {
             const std::set<std::string> allowed = {
                 path.string() + " " + kStrangersLink + "; it was left as it is",
                 path.string() + " kept changing while it was looked at; it was left as it is"};
             int replaced = 0;
             std::string unexpected;
             const auto end = std::chrono::steady_clock::now() + kLongest;
             for (int save = 0; save < kSaves && std::chrono::steady_clock::now() < end; ++save) {
                 const std::string outcome = ReplaceSaid(path);
                 if (outcome == "replaced") {
                     ++replaced;
                 } else if (!allowed.contains(outcome)) {
                     unexpected = outcome;
                 }
             }
             done.Set();
             return unexpected.empty() ? std::string(replaced > 0 ? "saved" : "never saved") : unexpected;
         }},
    });
    EXPECT_EQ(said, (std::vector<std::string>{"swapped", "saved"}));
    EXPECT_EQ(FileBytes(notes), "B's notes\n") << "a save went into the swapped-in link's file";
    EXPECT_EQ(FileBytes(shared / "kept"), kNew);
}

// Two team members save one shared file at the same moment, over and over, while a third reads it:
// a write in place holds the file's lock from its first read to its sync, and a read takes it
// shared, so every read and the end meet one whole file, never a mix of two, and both saves
// succeed.
TEST_F(UserFilesTest, TwoSavesInPlaceAndAReadAtOnceEachMeetOnlyAWholeFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as three users needs root";
    }
    constexpr int kSaves = 300;
    const fs::path path = MakeTeamFile(CaseFolder(), 0755);
    const std::string fromB = "[B]\n" + std::string(3500, 'b') + "\n";
    const std::string fromC = "[C]\n" + std::string(1080, 'c') + "\n";
    SharedFlag bDone;
    SharedFlag cDone;
    const auto saves = [&path](const std::string& content, SharedFlag& done) {
        return [&path, &content, &done] {
            int replaced = 0;
            std::string unexpected;
            for (int save = 0; save < kSaves; ++save) {
                const std::string outcome = ReplaceSaid(path, content);
                if (outcome == "replaced") {
                    ++replaced;
                } else if (outcome != path.string() +
                                          " is being read or written by another program; it was "
                                          "left as it is") {
                    unexpected = outcome;
                }
            }
            done.Set();
            return unexpected.empty() ? std::string(replaced > 0 ? "saved" : "never saved") : unexpected;
        };
    };
    const std::vector<std::string> said = SaidAtOnce({
        {kUserB, saves(fromB, bDone)},
        {kUserC, saves(fromC, cDone)},
        {kUserA,
         [&] {
             int reads = 0;
             while (!bDone.IsSet() || !cDone.IsSet()) {
                 const ReadOutcome read = ReadRegularFile(path.string(), kLimit, FoundBy::kProgram);
                 if (read.Read() && read.bytes != kEarlier && read.bytes != fromB && read.bytes != fromC) {
                     return "a mix of " + std::to_string(read.bytes.size()) +
                            " bytes: " + read.bytes.substr(0, 8) + "..." +
                            read.bytes.substr(read.bytes.size() - 8);
                 }
                 if (!read.Read() && read.reason != "is being written by another program") {
                     return read.Problem();
                 }
                 reads += read.Read() ? 1 : 0;
             }
             return std::string(reads > 0 ? "read" : "never read");
         }},
    });
    EXPECT_EQ(said, (std::vector<std::string>{"saved", "saved", "read"}));
    const std::string last = FileBytes(path);
    EXPECT_TRUE(last == fromB || last == fromC) << last.size() << " bytes: " << last.substr(0, 8);
}

// While another program holds the file, a save in place and a read wait only the time they are
// given, then name the file and the reason; a read waits only for a writer.
TEST_F(UserFilesTest, AFileAnotherProgramHoldsIsWaitedForABoundedTimeThenNamed) {
    struct Case {
        const char* name;
        short lock;
        const char* readSaid;
    };
    const Case cases[] = {
        {"held for writing", F_WRLCK, "is being written by another program"},
        {"held for reading", F_RDLCK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = CaseFolder() / "Celvix.ini";
        PutBytes(path, kEarlier);
        // A file of two names is written in place.
        fs::create_hard_link(path, path.parent_path() / "other name");
        const int held = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        struct flock lock {};
        lock.l_type = c.lock;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0) << std::strerror(errno);

        std::string error;
        ReplaceOptions options;
        options.lockWaitMs = 20;
        EXPECT_FALSE(ReplaceFile(path.string(), kNew, error, options));
        EXPECT_EQ(error,
                  path.string() + " is being read or written by another program; it was left as it is");
        const ReadOutcome read = ReadRegularFile(path.string(), kLimit, FoundBy::kProgram, 20);
        EXPECT_EQ(read.Read() ? std::string() : read.reason, c.readSaid);
        EXPECT_EQ(FileBytes(path), kEarlier);

        close(held);
        EXPECT_TRUE(ReplaceFile(path.string(), kNew, error, options)) << error;
        EXPECT_EQ(FileBytes(path), kNew);
    }
}

// A file of more than one name is one file under each: whoever saves it, its owner included, it
// is written in place and every name sees the new content.
TEST_F(UserFilesTest, AFileOfSeveralNamesIsWrittenInPlaceWhoeverSavesIt) {
    const fs::path path = CaseFolder() / "Celvix.ini";
    PutBytes(path, kEarlier);
    const fs::path other = folder_ / "other name";
    fs::create_hard_link(path, other);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(ReplaceSaid(path), "replaced");
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(FileBytes(other), kNew);
    EXPECT_EQ(Names(path.parent_path()), std::set<std::string>{"Celvix.ini"});
}

// A settings file mounted over another, as a container mounts one, cannot be renamed over: it is
// written in place, into the file mounted there.
TEST_F(UserFilesTest, AFileMountedAtItsNameIsWrittenInPlace) {
    const fs::path folder = CaseFolder();
    const fs::path host = folder / "host.ini";
    const fs::path path = folder / "Celvix.ini";
    PutBytes(host, kEarlier);
    PutBytes(path, "under the mount\n");
    const std::string said = SaidInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(host.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return "no mount: " + std::string(std::strerror(errno));
        }
        return ReplaceSaid(path);
    });
    if (said.starts_with("no mount: ")) {
        GTEST_SKIP() << "no private mount namespace can be made here (" << said << ")";
    }
    EXPECT_EQ(said, "replaced");
    EXPECT_EQ(FileBytes(host), kNew);
    EXPECT_EQ(FileBytes(path), "under the mount\n");
    EXPECT_EQ(Names(folder), (std::set<std::string>{"Celvix.ini", "host.ini"}));
}

// Under a file-size limit (ulimit -f) a save larger than the limit fails with its reason and
// leaves the earlier file whole, whichever road it takes, and the program goes on: the write is
// not ended half way by SIGXFSZ.
TEST_F(UserFilesTest, AFileSizeLimitFailsTheSaveAndTheEarlierFileStaysWhole) {
    struct Case {
        const char* name;
        bool twoNames;  // so written in place
        const char* said;
    };
    const Case cases[] = {
        {"through a temporary file", false,
         " could not be written (File too large); the earlier file was left as it is"},
        {"in place", true, " could not be written (File too large); its earlier content was put back"},
    };
    constexpr rlim_t kLimitBytes = 10000;
    const std::string larger(kLimitBytes * 2, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = CaseFolder() / "picture.bmp";
        PutBytes(path, kEarlier);
        if (c.twoNames) {
            fs::create_hard_link(path, folder_ / "other name");
        }
        const std::string said = SaidInChild([&] {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = kLimitBytes;
            setrlimit(RLIMIT_FSIZE, &limit);
            return ReplaceSaid(path, larger) +
                   (ReplaceSaid(path, kNew) == "replaced" ? "" : " and then failed");
        });
        EXPECT_EQ(said, path.string() + c.said);
        EXPECT_EQ(FileBytes(path), kNew);
        EXPECT_EQ(Names(path.parent_path()), std::set<std::string>{"picture.bmp"});
        fs::remove(folder_ / "other name");
    }
}

// The address space this process has mapped, in bytes.
rlim_t MappedBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) {
            return rlim_t{std::stoull(line.substr(7))} * 1024;
        }
    }
    return 0;
}

// A team member's save into a shared earlier file of 3 GiB, written in place, keeps no more of it
// in memory than the new content covers: under an address-space limit of 1 GiB it succeeds.
TEST_F(UserFilesTest, AHugeEarlierFileWrittenInPlaceNeedsNoMoreMemoryThanTheNewContent) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    constexpr off_t kHuge = off_t{3} << 30;
    const fs::path path = MakeTeamFile(CaseFolder(), 0755);
    if (truncate(path.c_str(), kHuge) != 0) {
        GTEST_SKIP() << "no file of 3 GiB can be made here: " << std::strerror(errno);
    }
    const std::string said = SaidAs(kUserB, [&path] {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = MappedBytes() + (rlim_t{1} << 30);
        setrlimit(RLIMIT_AS, &limit);
        return ReplaceSaid(path);
    });
    EXPECT_EQ(said, "replaced");
    ASSERT_EQ(fs::file_size(path), kNew.size());
    EXPECT_EQ(FileBytes(path), kNew);
}

// A temporary name stays within a folder entry's 255 bytes and keeps the start of the file's
// name, never half a character of it.
TEST_F(UserFilesTest, TemporaryNamesFitAFolderEntry) {
    for (const size_t bytes : {10, 226, 227, 250, 255}) {
        SCOPED_TRACE(bytes);
        const std::string name = LongName(bytes);
        const std::string prefix = celvix::files::TemporaryPrefix(name, 2'147'483'647);
        EXPECT_LE(prefix.size() + 6, 255u);
        const std::string kept = prefix.substr(0, prefix.find(".celvix-tmp-"));
        EXPECT_TRUE(name.starts_with(kept));
        EXPECT_TRUE(kept.size() == name.size() ||
                    (static_cast<unsigned char>(name[kept.size()]) & 0xC0) != 0x80)
            << "a character was split";
        EXPECT_GE(kept.size(), std::min<size_t>(bytes, 220));
    }
}

TEST_F(UserFilesTest, SizesAreSaidInTheirLargestWholeUnit) {
    EXPECT_EQ(celvix::files::SizeText(1 << 20), "1 MiB");
    EXPECT_EQ(celvix::files::SizeText(4 << 20), "4 MiB");
    EXPECT_EQ(celvix::files::SizeText(64 << 10), "64 KiB");
    EXPECT_EQ(celvix::files::SizeText(1500), "1500 bytes");
}

}  // namespace
