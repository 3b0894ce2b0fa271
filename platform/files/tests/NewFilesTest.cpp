/*
 * Tests that a new file is only ever made at a free name, and that removing it takes away only
 * that file. SetUp makes a private folder with mkdtemp and TearDown deletes it, so each test
 * starts empty. The first test puts each kind of hostile entry at a name. It checks that a plain
 * MakeNewFile refuses with EEXIST, and that a next-name rule then makes a fresh regular file. The
 * second shows how the retries end, and the third changes the name between MakeNewFile and Remove.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files/UserFiles.h"
#include "platform/files/tests/HostileFiles.h"

namespace {

namespace fs = std::filesystem;
using celvix::files::MakeNewFile;
using celvix::files::NewFileOutcome;
using celvix::files::NextNameFunction;
using namespace celvix::testing;

// Two different texts, so a check can tell whether a file still holds the earlier bytes or the
// program's.
const std::string kTheirs = "what was there before\n";
const std::string kMine = "what the program wrote\n";

// A next-name rule that always grows the name: "M31.fit" becomes "M31.fit-2", then "M31.fit-2-2".
std::string AppendTwo(const std::string& taken) {
    return taken + "-2";
}

// A rule that gives back the taken name unchanged, so every try meets the same entry.
std::string SameName(const std::string& taken) {
    return taken;
}

class NewFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in the buffer itself, so after the call `pattern`
        // holds the folder's real name.
        std::string pattern = (fs::temp_directory_path() / "celvix-new-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps TearDown from throwing when the folder is already gone.
        fs::remove_all(folder_, ignored);
    }

    bool WriteMine(const celvix::files::NewFile& file) {
        // Only a complete write counts; a short write is a failure.
        return write(file.Fd(), kMine.data(), kMine.size()) == ssize_t(kMine.size());
    }

    fs::path folder_;
};

// Whatever is at the name is never opened, truncated, followed or waited on: the create fails
// with EEXIST, and with a rule for the next name the file is made there instead, new and empty,
// with 0666 less the umask.
TEST_F(NewFilesTest, AnythingAtTheNameIsLeftAloneAndTheNextNameIsMade) {
    const Hostility kinds[] = {Hostility::OtherOwner, Hostility::Symlink, Hostility::DanglingSymlink,
                               Hostility::Directory,  Hostility::Fifo,    Hostility::DeviceLink};
    const Deadline deadline(20);
    const UmaskScope mask(027);
    int index = 0;
    for (const Hostility kind : kinds) {
        SCOPED_TRACE(index);
        // Each kind gets its own subfolder, so the "-2" name made in one case is never already
        // taken in the next.
        const fs::path path = folder_ / ("case" + std::to_string(index++)) / "M31.fit";
        fs::create_directories(path.parent_path());
        const fs::path holder = MakeHostileFile(kind, path, kTheirs);
        // symlink_status records the entry itself and not what a link points at, so the later
        // check sees a link that was replaced.
        const fs::file_status before = fs::symlink_status(path);

        const NewFileOutcome refused = MakeNewFile(path.string());
        EXPECT_FALSE(refused.file.IsOpen());
        EXPECT_EQ(refused.error, EEXIST);
        EXPECT_EQ(refused.name, path.string());

        NewFileOutcome made = MakeNewFile(path.string(), AppendTwo);
        ASSERT_TRUE(made.file.IsOpen()) << std::strerror(made.error);
        EXPECT_EQ(made.name, path.string() + "-2");
        EXPECT_EQ(made.file.Name(), made.name);
        EXPECT_TRUE(WriteMine(made.file));
        struct stat file {};
        ASSERT_EQ(lstat(made.name.c_str(), &file), 0);
        EXPECT_TRUE(S_ISREG(file.st_mode));
        // 0666 less the umask 027 gives 0640.
        EXPECT_EQ(file.st_mode & 07777, 0640u);

        EXPECT_EQ(fs::symlink_status(path).type(), before.type());
        // A dangling link's target must still not exist, which shows the create did not follow the
        // link. The pipe and the device link are not read back.
        if (kind == Hostility::DanglingSymlink) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(holder)));
        } else if (kind != Hostility::Fifo && kind != Hostility::DeviceLink) {
            EXPECT_EQ(FileBytes(holder), kTheirs);
        }
    }
}

// The tries end: names that keep growing end in one too long for the system, and a rule that
// stops growing them ends there.
TEST_F(NewFilesTest, TakenNamesEndTheTries) {
    struct Case {
        const char* what;
        NextNameFunction next;
        int error;
    };
    const Case cases[] = {
        {"every longer name taken", AppendTwo, ENAMETOOLONG},
        {"a rule that gives the same name", SameName, EEXIST},
    };
    const fs::path path = folder_ / "M31";
    // Creates M31, M31-2, M31-2-2 and so on until a create fails, so every name the growing rule
    // can give is taken.
    for (std::string name = path.string(); MakeNewFile(name).file.IsOpen(); name = AppendTwo(name)) {
    }
    const Deadline deadline(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NewFileOutcome outcome = MakeNewFile(path.string(), c.next);
        EXPECT_FALSE(outcome.file.IsOpen());
        EXPECT_EQ(outcome.error, c.error) << std::strerror(outcome.error);
    }
}

// A removal takes the name away only while it still leads to the file made; whatever was put at
// the name since stays as it is.
TEST_F(NewFilesTest, RemoveTakesOnlyTheFileItMade) {
    enum class Meanwhile { kNothing, kAnotherFile, kLinkToTheUsersFile, kNameRemoved };
    struct Case {
        const char* what;
        Meanwhile meanwhile;
        bool removed;
    };
    const Case cases[] = {
        {"nothing happened", Meanwhile::kNothing, true},
        {"another file renamed over it", Meanwhile::kAnotherFile, false},
        {"a link to the user's file put in its place", Meanwhile::kLinkToTheUsersFile, false},
        {"its name removed", Meanwhile::kNameRemoved, false},
    };
    const fs::path notes = folder_ / "notes.txt";
    PutBytes(notes, kTheirs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder_ / "M31.fit";
        NewFileOutcome made = MakeNewFile(path.string());
        ASSERT_TRUE(made.file.IsOpen());
        ASSERT_TRUE(WriteMine(made.file));
        switch (c.meanwhile) {
            case Meanwhile::kNothing:
                break;
            case Meanwhile::kAnotherFile:
                PutBytes(folder_ / "other", kTheirs);
                fs::rename(folder_ / "other", path);
                break;
            case Meanwhile::kLinkToTheUsersFile:
                fs::create_symlink(notes, folder_ / "link");
                fs::rename(folder_ / "link", path);
                break;
            case Meanwhile::kNameRemoved:
                fs::remove(path);
                break;
        }
        // An empty string means the file was removed; otherwise it holds the reason. The file is
        // closed either way.
        const std::string reason = made.file.Remove();
        EXPECT_EQ(reason.empty(), c.removed) << reason;
        EXPECT_FALSE(made.file.IsOpen());
        switch (c.meanwhile) {
            case Meanwhile::kNothing:
            case Meanwhile::kNameRemoved:
                // When the name was removed beforehand, Remove reports a reason, and nothing is
                // left at the name.
                EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
                break;
            case Meanwhile::kAnotherFile:
                EXPECT_EQ(FileBytes(path), kTheirs);
                break;
            case Meanwhile::kLinkToTheUsersFile:
                EXPECT_TRUE(fs::is_symlink(path));
                break;
        }
        // The user's notes are unchanged in every case, so Remove never acted through the
        // swapped-in link.
        EXPECT_EQ(FileBytes(notes), kTheirs);
        fs::remove(path);
    }
}

}  // namespace
