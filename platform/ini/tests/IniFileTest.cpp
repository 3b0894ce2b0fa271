#include "platform/ini/IniFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using celvix::IniFile;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("celvix-ini-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = (folder_ / "Celvix.ini").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    void Put(const std::string& text) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string Get() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    size_t FilesInFolder() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
    std::string path_;
};

TEST_F(IniFileTest, ReadsIntegersBooleansAndStrings) {
    Put("; comment\n[Preview]\nGain=63\nOffset = 0x1F \nWPOS=-5\n[SaveImageAreaOnly]\nSaveImageAreaOnly=7\n"
        "[Text]\nName= M31 field \n");
    IniFile ini(path_);
    struct Case {
        const char* section;
        const char* key;
        int32_t defaultValue;
        int32_t expected;
    } cases[] = {
        {"Preview", "Gain", 50, 63},
        {"preview", "GAIN", 50, 63},       // names match without regard to case
        {"Preview", "Offset", 120, 31},    // hexadecimal after 0x, blanks around
        {"Preview", "WPOS", 65535, -5},
        {"Preview", "BPOS", 0, 0},         // missing key
        {"Focus", "Gain", 50, 50},         // missing section
        {"Text", "Name", 9, 9},            // not a number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, c.defaultValue), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_TRUE(ini.ReadBool("SaveImageAreaOnly", "saveimageareaonly", false));  // any non-zero
    EXPECT_FALSE(ini.ReadBool("Missing", "Key", false));
    EXPECT_TRUE(ini.ReadBool("Missing", "Key", true));
    EXPECT_EQ(ini.ReadString("TEXT", "name", "x"), "M31 field");
    EXPECT_EQ(ini.ReadString("Text", "Other", "x"), "x");
    EXPECT_TRUE(ini.SectionExists("preVIEW"));
    EXPECT_FALSE(ini.SectionExists("Capture"));
    EXPECT_TRUE(ini.ValueExists("Preview", "gain"));
}

TEST_F(IniFileTest, BadValuesGiveTheDefault) {
    const char* bad[] = {"", "abc", "12abc", "0x", "0xZZ", "1.5", "99999999999", "--3", "- 3"};
    for (const char* value : bad) {
        Put(std::string("[S]\nK=") + value + "\n");
        EXPECT_EQ(IniFile(path_).ReadInteger("S", "K", 77), 77) << "value '" << value << "'";
    }
    const std::pair<const char*, int32_t> good[] = {
        {"0", 0}, {"+12", 12}, {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"0XfF", 255}};
    for (const auto& [value, expected] : good) {
        Put(std::string("[S]\nK=") + value + "\n");
        EXPECT_EQ(IniFile(path_).ReadInteger("S", "K", 77), expected) << "value '" << value << "'";
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndWritingCreatesIt) {
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("Preview", "Gain", 50), 50);
    EXPECT_FALSE(ini.SectionExists("Preview"));
    ASSERT_TRUE(ini.WriteInteger("Preview", "Gain", 50));
    ASSERT_TRUE(ini.WriteBool("CLAMP", "Value", true));
    ASSERT_TRUE(ini.WriteBool("SLOWEST", "Slowest", false));
    EXPECT_EQ(Get(), "[Preview]\nGain=50\n[CLAMP]\nValue=1\n[SLOWEST]\nSlowest=0\n");
}

TEST_F(IniFileTest, UpdatesInPlaceKeepingOtherLinesAndComments) {
    Put("; settings\n[Unknown]\nfoo = bar\n\n[preview]\n; gain first\nGAIN = 10\nOffset=120\n\n[Focus]\nGain=3\n");
    IniFile ini(path_);
    ASSERT_TRUE(ini.WriteInteger("Preview", "Gain", 63));
    EXPECT_EQ(Get(), "; settings\n[Unknown]\nfoo = bar\n\n[preview]\n; gain first\nGAIN=63\nOffset=120\n\n[Focus]\nGain=3\n");
    // A missing key goes to the end of its section, before the blank separator.
    ASSERT_TRUE(ini.WriteInteger("PREVIEW", "WPOS", 65535));
    EXPECT_EQ(Get(),
              "; settings\n[Unknown]\nfoo = bar\n\n[preview]\n; gain first\nGAIN=63\nOffset=120\nWPOS=65535\n\n"
              "[Focus]\nGain=3\n");
    // A missing section goes to the end of the file.
    ASSERT_TRUE(ini.WriteInteger("Capture", "Gain", 1));
    EXPECT_TRUE(Get().ends_with("[Focus]\nGain=3\n[Capture]\nGain=1\n"));
    EXPECT_EQ(ini.ReadInteger("capture", "gain", 0), 1);
}

TEST_F(IniFileTest, AcceptsCrLfAndByteOrderMarkAndKeepsThem) {
    Put("\xEF\xBB\xBF[Preview]\r\nGain=12\r\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("Preview", "Gain", 0), 12);
    ASSERT_TRUE(ini.WriteInteger("Preview", "Offset", 7));
    EXPECT_EQ(Get(), "\xEF\xBB\xBF[Preview]\r\nGain=12\r\nOffset=7\r\n");
}

TEST_F(IniFileTest, FileWithoutFinalLineEndGetsAKeyAppended) {
    Put("[A]\nx=1");
    IniFile ini(path_);
    ASSERT_TRUE(ini.WriteInteger("A", "y", 2));
    EXPECT_EQ(IniFile(path_).ReadInteger("A", "x", 0), 1);
    EXPECT_EQ(IniFile(path_).ReadInteger("A", "y", 0), 2);
    ASSERT_TRUE(ini.WriteInteger("B", "z", 3));
    EXPECT_EQ(IniFile(path_).ReadInteger("B", "z", 0), 3);
    EXPECT_EQ(IniFile(path_).ReadInteger("A", "y", 0), 2);
}

TEST_F(IniFileTest, FailedRenameLeavesTheFileWholeAndNoTemporary) {
    Put("[Preview]\nGain=10\n");
    std::string error;
    auto failingRename = [](const char*, const char*) -> int {
        errno = EXDEV;
        return -1;
    };
    EXPECT_FALSE(celvix::ini_detail::WriteFileAtomically(path_, "[Preview]\nGain=", error, failingRename));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Get(), "[Preview]\nGain=10\n");
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(IniFileTest, UnwritableLocationIsReported) {
    // Tests run as root: a path under a regular file is what cannot be written.
    Put("x");
    IniFile ini(path_ + "/Celvix.ini");
    EXPECT_FALSE(ini.WriteInteger("Preview", "Gain", 1));
    EXPECT_FALSE(ini.LastError().empty());
    EXPECT_EQ(ini.ReadInteger("Preview", "Gain", 50), 50);
}

}  // namespace
