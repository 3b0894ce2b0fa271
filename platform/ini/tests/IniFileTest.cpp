/*
 * Tests IniFile, whose every read or write is an operation of its own on the file, and IniSession,
 * which parses the file once, keeps its writes in memory and writes them only on Save. Each test
 * gets a fresh folder under the system temporary directory, and the fixture's Put and Get move raw
 * bytes so exact line endings can be compared. Inode tells whether Save replaced the file or left
 * it untouched. The cases cover parsing of values, in-place updates, line endings, refused line
 * breaks, the hostile files from HostileSettingsFiles, paths that are no regular file, the size
 * limit and stale temporary files.
 */
#include "platform/ini/IniFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/ini/tests/HostileSettingsFiles.h"

namespace {

namespace fs = std::filesystem;
using celvix::IniFile;
using celvix::IniSession;
using celvix::files::FoundBy;
using celvix::testing::Names;
using ::testing::HasSubstr;

class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel test programs, and tests within one run, out
        // of each other's folders.
        folder_ =
            fs::temp_directory_path() / ("celvix-ini-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run of the same name may have left, so no old file changes a
        // result.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = (folder_ / "Celvix.ini").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Binary mode keeps "\r\n" and other bytes exactly as given, since several tests compare whole
    // files byte for byte.
    void Put(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string Get() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Gives 0 when stat fails; tests compare inodes to tell whether Save put a new file in place
    // or wrote nothing.
    static ino_t Inode(const std::string& path) {
        struct stat file {};
        return stat(path.c_str(), &file) == 0 ? file.st_ino : 0;
    }

    fs::path folder_;
    std::string path_;
};

TEST_F(IniFileTest, ReadsIntegersBooleansAndStrings) {
    Put("; comment\n[Preview]\nGain=63\nOffset = 0x1F \nWPOS=-5\n[SaveImageAreaOnly]\nSaveImageAreaOnly=7\n"
        "[Text]\nName= M31 field \n");
    IniFile ini(path_, FoundBy::kProgram);
    struct Case {
        const char* section;
        const char* key;
        int32_t defaultValue;
        int32_t expected;
    } cases[] = {
        {"Preview", "Gain", 50, 63},    {"preview", "GAIN", 50, 63},  // names match without regard to case
        {"Preview", "Offset", 120, 31},                               // hexadecimal after 0x, blanks around
        {"Preview", "WPOS", 65535, -5}, {"Preview", "BPOS", 0, 0},    // missing key
        {"Focus", "Gain", 50, 50},                                    // missing section
        {"Text", "Name", 9, 9},                                       // not a number
    };
    // The streamed section and key name which row of the table failed.
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, c.defaultValue), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_TRUE(ini.ReadBool("SaveImageAreaOnly", "saveimageareaonly", false));  // any non-zero
    EXPECT_FALSE(ini.ReadBool("Missing", "Key", false));
    EXPECT_TRUE(ini.ReadBool("Missing", "Key", true));
    // Blanks around the value are dropped but the inner one stays: " M31 field " reads as "M31
    // field".
    EXPECT_EQ(ini.ReadString("TEXT", "name", "x"), "M31 field");
    EXPECT_EQ(ini.ReadString("Text", "Other", "x"), "x");
    EXPECT_TRUE(ini.SectionExists("preVIEW"));
    EXPECT_FALSE(ini.SectionExists("Capture"));
    EXPECT_TRUE(ini.ValueExists("Preview", "gain"));
}

TEST_F(IniFileTest, BadValuesGiveTheDefault) {
    // Each of these falls back to 77: empty, trailing letters, a bare or bad hex prefix, a
    // fraction, a number beyond the int32 range (99999999999 is above 2147483647), or a doubled or
    // detached sign.
    const char* bad[] = {"", "abc", "12abc", "0x", "0xZZ", "1.5", "99999999999", "--3", "- 3"};
    for (const char* value : bad) {
        Put(std::string("[S]\nK=") + value + "\n");
        EXPECT_EQ(IniFile(path_, FoundBy::kProgram).ReadInteger("S", "K", 77), 77)
            << "value '" << value << "'";
    }
    // Both int32 bounds are accepted, and the hex prefix and digits may be in any case: "0XfF"
    // reads as 255.
    const std::pair<const char*, int32_t> good[] = {
        {"0", 0}, {"+12", 12}, {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"0XfF", 255}};
    for (const auto& [value, expected] : good) {
        Put(std::string("[S]\nK=") + value + "\n");
        EXPECT_EQ(IniFile(path_, FoundBy::kProgram).ReadInteger("S", "K", 77), expected)
            << "value '" << value << "'";
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndWritingCreatesIt) {
    IniFile ini(path_, FoundBy::kProgram);
    EXPECT_EQ(ini.ReadInteger("Preview", "Gain", 50), 50);
    EXPECT_FALSE(ini.SectionExists("Preview"));
    // A missing file reads as empty; each write adds its section at the end in the order of the
    // writes, with LF endings, and booleans are stored as 1 and 0.
    ASSERT_TRUE(ini.WriteInteger("Preview", "Gain", 50));
    ASSERT_TRUE(ini.WriteBool("CLAMP", "Value", true));
    ASSERT_TRUE(ini.WriteBool("SLOWEST", "Slowest", false));
    EXPECT_EQ(Get(), "[Preview]\nGain=50\n[CLAMP]\nValue=1\n[SLOWEST]\nSlowest=0\n");
}

TEST_F(IniFileTest, UpdatesInPlaceKeepingOtherLinesAndComments) {
    Put("; settings\n[Unknown]\nfoo = bar\n\n[preview]\n; gain first\nGAIN = "
        "10\nOffset=120\n\n[Focus]\nGain=3\n");
    IniFile ini(path_, FoundBy::kProgram);
    // The header "[preview]" and key "GAIN" match "Preview" and "Gain"; the key keeps its spelling
    // from the file while the blanks around "=" are dropped, and the comment and the other
    // sections stay as they were.
    ASSERT_TRUE(ini.WriteInteger("Preview", "Gain", 63));
    EXPECT_EQ(Get(),
              "; settings\n[Unknown]\nfoo = bar\n\n[preview]\n; gain "
              "first\nGAIN=63\nOffset=120\n\n[Focus]\nGain=3\n");
    // A missing key goes to the end of its section, before the blank separator.
    ASSERT_TRUE(ini.WriteInteger("PREVIEW", "WPOS", 65535));
    EXPECT_EQ(
        Get(),
        "; settings\n[Unknown]\nfoo = bar\n\n[preview]\n; gain first\nGAIN=63\nOffset=120\nWPOS=65535\n\n"
        "[Focus]\nGain=3\n");
    // A missing section goes to the end of the file.
    ASSERT_TRUE(ini.WriteInteger("Capture", "Gain", 1));
    EXPECT_TRUE(Get().ends_with("[Focus]\nGain=3\n[Capture]\nGain=1\n"));
    // Reads through the same object see the appended section.
    EXPECT_EQ(ini.ReadInteger("capture", "gain", 0), 1);
}

TEST_F(IniFileTest, AcceptsCrLfAndByteOrderMarkAndKeepsThem) {
    Put("\xEF\xBB\xBF[Preview]\r\nGain=12\r\n");
    IniFile ini(path_, FoundBy::kProgram);
    EXPECT_EQ(ini.ReadInteger("Preview", "Gain", 0), 12);
    ASSERT_TRUE(ini.WriteInteger("Preview", "Offset", 7));
    // The new key takes the CRLF of the line before it, and the byte order mark stays at the
    // start.
    EXPECT_EQ(Get(), "\xEF\xBB\xBF[Preview]\r\nGain=12\r\nOffset=7\r\n");
}

TEST_F(IniFileTest, FileWithoutFinalLineEndGetsAKeyAppended) {
    Put("[A]\nx=1");
    IniFile ini(path_, FoundBy::kProgram);
    // The last line "x=1" has no ending, so the appended key must not run into it; reading x as 1
    // and y as 2 from fresh objects proves they are separate lines.
    ASSERT_TRUE(ini.WriteInteger("A", "y", 2));
    EXPECT_EQ(IniFile(path_, FoundBy::kProgram).ReadInteger("A", "x", 0), 1);
    EXPECT_EQ(IniFile(path_, FoundBy::kProgram).ReadInteger("A", "y", 0), 2);
    ASSERT_TRUE(ini.WriteInteger("B", "z", 3));
    EXPECT_EQ(IniFile(path_, FoundBy::kProgram).ReadInteger("B", "z", 0), 3);
    EXPECT_EQ(IniFile(path_, FoundBy::kProgram).ReadInteger("A", "y", 0), 2);
}

TEST_F(IniFileTest, UnwritableLocationIsReported) {
    // Tests run as root: a path under a regular file is what cannot be written.
    Put("x");
    // The parent of this path is a regular file, so no file can be made there.
    IniFile ini(path_ + "/Celvix.ini", FoundBy::kProgram);
    EXPECT_FALSE(ini.WriteInteger("Preview", "Gain", 1));
    EXPECT_FALSE(ini.LastError().empty());
    // After the failed write nothing was stored, so the read gives its default.
    EXPECT_EQ(ini.ReadInteger("Preview", "Gain", 50), 50);
}

// The hostile files a user's machine produces: whatever happens, no byte of the user's own
// sections is lost, and a file that cannot be used is left exactly as it was.
TEST_F(IniFileTest, HostileFilesLoseNoByteOfTheUsersSections) {
    using namespace celvix::testing;
    // Each hostile case runs in a fresh "case" folder so a case cannot see what the one before
    // left.
    for (const HostileSettingsFile& file : HostileSettingsFiles()) {
        SCOPED_TRACE(file.name);
        const fs::path folder = folder_ / "case";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string path = (folder / "Celvix.ini").string();
        // The returned path is the one whose bytes and mode are checked below; in the symlink case
        // the file itself lives in the "real" folder.
        const fs::path holder = MakeHostileFile(file, path);
        struct stat before {};
        ASSERT_EQ(stat(holder.c_str(), &before), 0);

        IniSession session(path, FoundBy::kProgram);
        EXPECT_EQ(session.Usable(), file.readable);
        // The readable cases hold kPlainSettings, whose Gain is 7; the others give the default 50.
        EXPECT_EQ(session.ReadInteger("Preview", "Gain", 50), file.readable ? 7 : 50);
        // Section and key names match regardless of case: "mine" and "KEEP" find "[Mine]" and
        // "keep".
        EXPECT_EQ(session.ReadString("mine", "KEEP", "default"), file.readable ? "this" : "default");
        if (!file.readable) {
            EXPECT_THAT(session.Problem(), HasSubstr(path));
            EXPECT_THAT(session.Problem(), HasSubstr(file.reason));
        }
        // Writes are accepted in memory even when the file cannot be used; only Save reports
        // whether the file was reached.
        ASSERT_TRUE(session.WriteInteger("Preview", "Gain", 63));
        ASSERT_TRUE(session.WriteInteger("Capture", "Gain", 5));
        EXPECT_EQ(session.Save(), file.writable);

        const std::string now = FileBytes(holder);
        if (file.writable) {
            // For the mixed-line-ends case KeepsUsersSections checks the original CRLF and LF
            // endings, not just the text.
            EXPECT_TRUE(KeepsUsersSections(file, now)) << now;
            IniSession again(path, FoundBy::kProgram);
            EXPECT_EQ(again.ReadInteger("Preview", "Gain", 0), 63);
            // Offset 9 from the user's file survives the update of Gain in the same section.
            EXPECT_EQ(again.ReadInteger("Preview", "Offset", 0), 9);
            EXPECT_EQ(again.ReadInteger("Capture", "Gain", 0), 5);
        } else {
            // A file that could not be used must be byte-identical to what MakeHostileFile wrote.
            EXPECT_EQ(now, file.text) << "a file that could not be used was changed";
            EXPECT_THAT(session.LastError(), HasSubstr(path));
            EXPECT_THAT(session.LastError(), HasSubstr(file.reason));
            // The single-write form refuses alike.
            IniFile single(path, FoundBy::kProgram);
            EXPECT_FALSE(single.WriteInteger("Preview", "Gain", 1));
            EXPECT_THAT(single.LastError(), HasSubstr(file.reason));
            EXPECT_EQ(FileBytes(holder), file.text);
        }
        struct stat after {};
        ASSERT_EQ(stat(holder.c_str(), &after), 0);
        // The mode must not change, so a read-only file stays read-only and a replaced file keeps
        // its permissions.
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (file.kind == Hostility::Symlink) {
            EXPECT_TRUE(fs::is_symlink(path)) << "the link was replaced by a file";
            EXPECT_EQ(Names(folder / "real"), std::set<std::string>{"Celvix.ini"});
        }
        // No temporary file is left, and a stale one of ours is gone.
        const std::set<std::string> expected = file.kind == Hostility::Symlink
                                                   ? std::set<std::string>{"Celvix.ini", "real"}
                                                   : std::set<std::string>{"Celvix.ini"};
        EXPECT_EQ(Names(folder), expected);
        // Puts back ordinary permissions before the next case clears the folder.
        chmod(holder.c_str(), 0644);
    }
}

// Each case writes 7 and compares the whole file. In "last line without an ending", "[A]\r\nx=1"
// gets the CRLF of the line before, then the new "y=7\r\n"; in "key before blank lines" the new
// key follows "x=1\r\n" with its CRLF and the blank lines stay before "[B]". An empty file has no
// line to copy from and gets LF.
TEST_F(IniFileTest, EachLineKeepsItsOwnEndingAndANewLineTakesThatOfTheLineBefore) {
    struct Case {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    } cases[] = {
        {"value in place", "[A]\r\nx=1\ny=2\r\n[B]\nz=3\n", "A", "x", "[A]\r\nx=7\ny=2\r\n[B]\nz=3\n"},
        {"key after a CRLF line", "[A]\r\nx=1\ny=2\r\n[B]\nz=3\n", "A", "w",
         "[A]\r\nx=1\ny=2\r\nw=7\r\n[B]\nz=3\n"},
        {"key after an LF line", "[A]\r\nx=1\r\n[B]\nz=3\n", "B", "w", "[A]\r\nx=1\r\n[B]\nz=3\nw=7\n"},
        {"key before blank lines", "[A]\nx=1\r\n\n\n[B]\r\n", "A", "w", "[A]\nx=1\r\nw=7\r\n\n\n[B]\r\n"},
        {"section after a CRLF line", "[A]\nx=1\r\n", "C", "k", "[A]\nx=1\r\n[C]\r\nk=7\r\n"},
        {"last line without an ending", "[A]\r\nx=1", "A", "y", "[A]\r\nx=1\r\ny=7\r\n"},
        {"section after a last line without one", "[A]\nx=1\r\ny=2", "C", "k",
         "[A]\nx=1\r\ny=2\r\n[C]\r\nk=7\r\n"},
        {"empty file", "", "A", "x", "[A]\nx=7\n"},
    };
    for (const Case& c : cases) {
        Put(c.before);
        IniSession session(path_, FoundBy::kProgram);
        ASSERT_TRUE(session.WriteInteger(c.section, c.key, 7));
        // LastError is streamed so a failed save says why.
        ASSERT_TRUE(session.Save()) << session.LastError();
        EXPECT_EQ(Get(), c.after) << c.name;
    }
}

TEST_F(IniFileTest, ASessionParsesTheFileOnceAndWritesItOnce) {
    Put("[Preview]\nGain=7\n");
    IniSession session(path_, FoundBy::kProgram);
    // The file changes after the session parsed it.
    Put("[Preview]\nGain=8\n");  // changed after the session read it
    // The session answers from what it parsed, so it still sees 7.
    EXPECT_EQ(session.ReadInteger("Preview", "Gain", 0), 7);
    // A single read is an operation of its own and sees the file as it is now.
    EXPECT_EQ(IniFile(path_, FoundBy::kProgram).ReadInteger("Preview", "Gain", 0), 8);

    const ino_t original = Inode(path_);
    // Seventeen writes spread over Section0 to Section4 by i % 5: i = 6 goes to Section1/Key6 and
    // i = 12 to Section2/Key12.
    for (int i = 0; i < 17; ++i) {
        ASSERT_TRUE(session.WriteInteger("Section" + std::to_string(i % 5), "Key" + std::to_string(i), i));
    }
    EXPECT_EQ(session.ReadInteger("Section1", "Key6", -1), 6);  // reads see the session's writes
    EXPECT_EQ(Get(), "[Preview]\nGain=8\n") << "written before Save";
    ASSERT_TRUE(session.Save());
    const ino_t saved = Inode(path_);
    // A new inode shows Save put a new file in place instead of rewriting the old one.
    EXPECT_NE(saved, original);
    EXPECT_EQ(IniFile(path_, FoundBy::kProgram).ReadInteger("Section2", "Key12", -1), 12);
    // Save writes the session's whole parsed content, so the outside change to 8 is lost and Gain
    // is 7 again.
    EXPECT_EQ(IniFile(path_, FoundBy::kProgram).ReadInteger("Preview", "Gain", 0), 7);

    // Nothing changed since: nothing is written.
    EXPECT_TRUE(session.Save());
    IniSession same(path_, FoundBy::kProgram);
    // The same value under differently cased names counts as no change; the unchanged inode below
    // shows Save wrote nothing.
    ASSERT_TRUE(same.WriteInteger("preview", "GAIN", 7));
    EXPECT_TRUE(same.Save());
    EXPECT_EQ(Inode(path_), saved);

    // A session that only reads a missing file creates nothing.
    const std::string missing = (folder_ / "none.ini").string();
    IniSession reader(missing, FoundBy::kProgram);
    // A missing file is usable: it reads as empty and Save has nothing to create.
    EXPECT_TRUE(reader.Usable());
    EXPECT_EQ(reader.ReadInteger("A", "b", 3), 3);
    EXPECT_TRUE(reader.Save());
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(IniFileTest, ALineBreakInANameOrValueIsRefused) {
    Put("[A]\nx=1\n");
    // A line feed in a key, a carriage return in a section name, and a value whose CRLF and header
    // would slip in a section "[B]" of its own.
    const std::pair<const char*, const char*> entries[] = {{"A", "x\ny"}, {"A\r", "x"}, {"A", "x"}};
    const char* values[] = {"1", "1", "2\r\n[B]\nz=1"};
    IniSession session(path_, FoundBy::kProgram);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(session.WriteString(entries[i].first, entries[i].second, values[i])) << i;
        EXPECT_THAT(session.LastError(), HasSubstr("line break"));
    }
    // The refused writes stored nothing, so Save leaves the file as it was.
    EXPECT_TRUE(session.Save());
    EXPECT_EQ(Get(), "[A]\nx=1\n");
    // IniFile refuses a line break in a value too.
    EXPECT_FALSE(IniFile(path_, FoundBy::kProgram).WriteString("A", "x", "a\nb"));
}

// Files that cannot be used as settings are never written over, and reading them never waits.
TEST_F(IniFileTest, WhatIsNoRegularFileIsLeftAlone) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& path);
        const char* reason;
    } cases[] = {
        {"a folder", [](const fs::path& path) { fs::create_directories(path / "inside"); },
         "not a regular file"},
        {"a pipe", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         "not a regular file"},
        {"a symlink loop",
         [](const fs::path& path) {
             // The two links point at each other, so resolving either fails.
             fs::create_symlink("loop.ini", path);
             fs::create_symlink("Celvix.ini", path.parent_path() / "loop.ini");
         },
         "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = folder_ / "case";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path path = folder / "Celvix.ini";
        c.make(path);
        const auto namesBefore = Names(folder);
        IniSession session(path.string(), FoundBy::kProgram);
        EXPECT_FALSE(session.Usable());
        EXPECT_THAT(session.Problem(), HasSubstr(c.reason));
        // The write is kept in memory; Save then fails and the folder must hold exactly the names
        // it held before.
        ASSERT_TRUE(session.WriteInteger("A", "b", 1));
        EXPECT_FALSE(session.Save());
        EXPECT_EQ(Names(folder), namesBefore);
    }
}

TEST_F(IniFileTest, SizeLimitAndDanglingSymlink) {
    // Exactly 1 MiB is still a settings file.
    std::string text = "[A]\nx=1\n";
    // Padding with ';' makes one long comment line that brings the file to exactly
    // kMaxSettingsFileBytes.
    text.resize(celvix::kMaxSettingsFileBytes, ';');
    Put(text);
    EXPECT_TRUE(IniSession(path_, FoundBy::kProgram).Usable());
    EXPECT_TRUE(IniFile(path_, FoundBy::kProgram).WriteInteger("A", "x", 2));
    EXPECT_EQ(IniFile(path_, FoundBy::kProgram).ReadInteger("A", "x", 0), 2);

    // A link to a file not yet made: the first write makes the target.
    const fs::path link = folder_ / "link.ini";
    fs::create_directories(folder_ / "real");
    // The target is relative, so it resolves against the link's folder, and "made.ini" does not
    // exist yet.
    fs::create_symlink(fs::path("real") / "made.ini", link);
    EXPECT_TRUE(IniSession(link.string(), FoundBy::kProgram).Usable());
    EXPECT_TRUE(IniFile(link.string(), FoundBy::kProgram).WriteInteger("A", "x", 3));
    // The write goes through the link: the link stays and the file appears in "real".
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(celvix::testing::FileBytes(folder_ / "real" / "made.ini"), "[A]\nx=3\n");
}

TEST_F(IniFileTest, AWriteRemovesOnlyStaleTemporaryFilesOfOurs) {
    Put("[A]\nx=1\n");
    // TemporaryPrefix builds the name a write of ours gives its temporary file, from the settings
    // file's name and a process id.
    const std::string dead = celvix::files::TemporaryPrefix("Celvix.ini", celvix::testing::kDeadProcess);
    // The parent of the test process is running, so a file with its id may belong to a write in
    // progress.
    const std::string live = celvix::files::TemporaryPrefix("Celvix.ini", static_cast<long>(getppid()));
    const std::string other = celvix::files::TemporaryPrefix("Other.ini", celvix::testing::kDeadProcess);
    const std::pair<std::string, bool> names[] = {
        {dead + "Ab12Cd", false},     // a write of an ended process: removed
        {live + "Ab12Cd", true},      // a write that may still run
        {other + "Ab12Cd", true},     // another file's
        {dead + "Ab12", true},        // not a name we make
        {"Celvix.ini.Ab12Cd", true},  // the user's
        {"Celvix.ini.bak", true},
    };
    for (const auto& [name, kept] : names) {
        celvix::testing::PutBytes(folder_ / name, "x");
    }
    // Only the first name, ours for this file, of an ended process, with the full suffix, is
    // removed by the write.
    ASSERT_TRUE(IniFile(path_, FoundBy::kProgram).WriteInteger("A", "x", 2));
    for (const auto& [name, kept] : names) {
        EXPECT_EQ(fs::exists(folder_ / name), kept) << name;
    }
    EXPECT_EQ(Get(), "[A]\nx=2\n");
}

}  // namespace
