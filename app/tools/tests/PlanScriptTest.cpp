/*
 * Tests the plan script helpers: turning seconds text into milliseconds, writing and reading the
 * INI-style Script.ini with its [SciptName], [Total], [Loop] and [CAPn] sections, and the naming,
 * free-space and binning helpers used when a plan runs. The ScriptFile fixture gives each test its
 * own temporary folder, so the writes and reads of a test share one Script.ini path. The writer's
 * output is compared byte for byte, line endings included. Reading clamps every value to its range
 * and reports an unusable file through an out-parameter rather than failing.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>

#include "app/tools/PlanScript.h"

namespace celvix::plan {
namespace {

// Digits after the third decimal are dropped rather than rounded: 0.0009 gives 0 and 1.0009 gives
// 1000. A double product of 1.005 and 1000 lies just under 1005, so getting 1005 needs the
// conversion to work from the decimal text. Surrounding blanks, a leading sign and a bare leading
// or trailing point are accepted. Exponents, hex, commas, units, NaN and infinity give no value.
TEST(PlanScript, SecondsBecomeMillisecondsFromTheDecimalTextExactly) {
    struct Case {
        const char* text;
        // Empty when the text must be rejected.
        std::optional<int64_t> ms;
    };
    const Case cases[] = {
        {"1.005", 1005},  {"0.01", 10},  {"2.5", 2500},     {"3600", 3600000}, {"0.001", 1}, {"0.0009", 0},
        {"1.0009", 1000}, {"-2", -2000}, {"-0.5", -500},    {" 5 ", 5000},     {".5", 500},  {"5.", 5000},
        {"+1.5", 1500},   {"0", 0},      {"5000", 5000000}, {"NAN", {}},       {"INF", {}},  {"inf", {}},
        {"", {}},         {" ", {}},     {".", {}},         {"-", {}},         {"1,5", {}},  {"1e3", {}},
        {"1.2.3", {}},    {"0x10", {}},  {"5 s", {}},
    };
    for (const Case& c : cases) {
        // The text is quoted in the failure message so blank and space-only inputs stay visible.
        EXPECT_EQ(SecondsTextToMs(c.text), c.ms) << "'" << c.text << "'";
    }
}

class ScriptFile : public ::testing::Test {
  protected:
    std::string Path() const { return (folder_.path() + "/Script.ini").toStdString(); }
    // Binary mode keeps CRLF endings intact for the byte-for-byte comparisons.
    std::string Read() const {
        std::ifstream in(Path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    QTemporaryDir folder_;
};

PlanScript TwoRows() {
    PlanScript script;
    script.fileHead = "/data/sky/M31";
    script.loop = 3;
    // Fields run enabled, bin, exposure in ms, repeat, color, matching the Enabled, BIN, EXP,
    // Repeat and Color keys the writer emits.
    script.rows = {{true, 2, 30000, 5, 3}, {false, 1, 10, 1, 0}};
    return script;
}

// With no earlier file the writer uses LF endings, writes Total as the row count (2 here) and
// writes booleans as 1 or 0.
TEST_F(ScriptFile, KeysAreWrittenInTheirOrder) {
    std::string error;
    ASSERT_TRUE(WritePlanScript(Path(), TwoRows(), error)) << error;
    EXPECT_EQ(Read(),
              "[SciptName]\nFileHead=/data/sky/M31\n"
              "[Total]\nValue=2\n"
              "[Loop]\nValue=3\n"
              "[CAP1]\nEnabled=1\nBIN=2\nEXP=30000\nRepeat=5\nColor=3\n"
              "[CAP2]\nEnabled=0\nBIN=1\nEXP=10\nRepeat=1\nColor=0\n");
}

// The earlier file has three CAP sections and CRLF endings. After two rows are written, the header
// values, CAP1 and CAP2 are replaced in place, CAP3 survives untouched, and CRLF is kept
// throughout.
TEST_F(ScriptFile, AnEarlierLongerPlanKeepsItsOtherSections) {
    std::ofstream(Path(), std::ios::binary)
        << "[SciptName]\r\nFileHead=old\r\n[Total]\r\nValue=3\r\n[Loop]\r\nValue=1\r\n"
           "[CAP1]\r\nEnabled=0\r\nBIN=4\r\nEXP=1\r\nRepeat=9\r\nColor=5\r\n"
           "[CAP2]\r\nEnabled=1\r\nBIN=1\r\nEXP=1\r\nRepeat=1\r\nColor=0\r\n"
           "[CAP3]\r\nEnabled=1\r\nBIN=3\r\nEXP=500\r\nRepeat=2\r\nColor=1\r\n";
    std::string error;
    ASSERT_TRUE(WritePlanScript(Path(), TwoRows(), error)) << error;
    EXPECT_EQ(Read(),
              "[SciptName]\r\nFileHead=/data/sky/M31\r\n[Total]\r\nValue=2\r\n[Loop]\r\nValue=3\r\n"
              "[CAP1]\r\nEnabled=1\r\nBIN=2\r\nEXP=30000\r\nRepeat=5\r\nColor=3\r\n"
              "[CAP2]\r\nEnabled=0\r\nBIN=1\r\nEXP=10\r\nRepeat=1\r\nColor=0\r\n"
              "[CAP3]\r\nEnabled=1\r\nBIN=3\r\nEXP=500\r\nRepeat=2\r\nColor=1\r\n");
}

TEST_F(ScriptFile, AFailedWriteSaysWhy) {
    // Path now names a regular file, so no Script.ini can be created beneath it; the writer must
    // return false and fill error.
    std::ofstream(Path(), std::ios::binary) << "a file";
    std::string error;
    EXPECT_FALSE(WritePlanScript(Path() + "/Script.ini", TwoRows(), error));
    EXPECT_FALSE(error.empty());
}

// Each value is clamped: Loop 51 becomes 50, BIN 0 and 5 become 1 and 4, EXP 3600001 and -1 become
// 3600000 and 0, Repeat 1000 and 0 become 999 and 1, and Color 6 and -1 become 5 and 0. Enabled is
// true for any nonzero number. An EXP beyond the 32-bit range counts as not a number and takes the
// default 1.
TEST_F(ScriptFile, ReadingHoldsEveryValueToItsLimits) {
    std::ofstream(Path(), std::ios::binary)
        << "[SciptName]\nFileHead=/sky/M31\n[Total]\nValue=4\n[Loop]\nValue=51\n"
           "[CAP1]\nEnabled=1\nBIN=0\nEXP=3600001\nRepeat=1000\nColor=6\n"
           "[CAP2]\nEnabled=7\nBIN=5\nEXP=-1\nRepeat=0\nColor=-1\n"
           "[CAP3]\nEnabled=no\nBIN=two\nEXP=99999999999\nRepeat= 3 \nColor=0x2\n";
    // Seeded with text so the test shows that a successful read clears it.
    std::string problem = "left from before";
    const PlanScript script = ReadPlanScript(Path(), problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(script.fileHead, "/sky/M31");
    EXPECT_EQ(script.loop, 50);
    // Total says 4 while only three CAP sections exist, so the reader still yields four rows.
    ASSERT_EQ(script.rows.size(), 4u);
    struct Expected {
        bool enabled;
        int32_t bin, exposureMs, repeat, color;
    };
    const Expected expected[] = {
        {true, 1, 3'600'000, 999, 5},
        {true, 4, 0, 1, 0},
        {false, 1, 1, 3, 2},  // what is not a number takes the default
        {false, 1, 1, 1, 0},  // a missing section: the defaults
    };
    for (size_t i = 0; i < 4; ++i) {
        // Labels failures with the CAP number rather than the zero-based index.
        SCOPED_TRACE(i + 1);
        const PlanRow& row = script.rows[i];
        EXPECT_EQ(row.enabled, expected[i].enabled);
        EXPECT_EQ(row.bin, expected[i].bin);
        EXPECT_EQ(row.exposureMs, expected[i].exposureMs);
        EXPECT_EQ(row.repeat, expected[i].repeat);
        EXPECT_EQ(row.color, expected[i].color);
    }
}

// Total is held to 0..999 rows, so 100000 gives 999 and -3 gives 0. Loop is held to at least 1, so
// -7 and 0 give 1, while 50 passes unchanged.
TEST_F(ScriptFile, TotalAndLoopAreBoundedAndAMissingFileIsOnePassOfOneRow) {
    struct Case {
        const char* total;
        const char* loop;
        size_t rows;
        int32_t loops;
    };
    for (const Case& c : {Case{"100000", "-7", 999, 1}, Case{"-3", "0", 0, 1}, Case{"2", "50", 2, 50}}) {
        SCOPED_TRACE(c.total);
        // Opening the temporary stream truncates the file, so each case reads only its own two
        // sections.
        std::ofstream(Path(), std::ios::binary)
            << "[Total]\nValue=" << c.total << "\n[Loop]\nValue=" << c.loop << "\n";
        std::string problem;
        const PlanScript script = ReadPlanScript(Path(), problem);
        EXPECT_EQ(problem, "");
        EXPECT_EQ(script.rows.size(), c.rows);
        EXPECT_EQ(script.loop, c.loops);
    }
    std::string problem;
    // A missing file yields the default plan: one pass of a single unticked row with an empty file
    // head, and no problem text.
    const PlanScript none = ReadPlanScript(Path() + ".missing", problem);
    EXPECT_EQ(problem, "") << "a missing file is no problem";
    EXPECT_EQ(none.loop, 1);
    ASSERT_EQ(none.rows.size(), 1u);
    EXPECT_FALSE(none.rows[0].enabled);
    EXPECT_EQ(none.fileHead, "");
}

// A plan that cannot be read runs nothing, and the reader says why.
TEST_F(ScriptFile, AFileThatCannotBeUsedGivesNoRowsAndItsReason) {
    // make builds the bad file at Path, and reason is a substring the problem text must contain.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"too large",
         [&] {
             std::ofstream out(Path(), std::ios::binary);
             // 2 << 20 is 2,097,152 bytes, twice the 1,048,576 of 1 MiB. The valid header in front
             // shows that size alone is enough to reject the file.
             out << "[Total]\nValue=2\n[CAP1]\nEnabled=1\n" << std::string(2 << 20, ';');
         },
         "is larger than 1 MiB"},
        {"a folder", [&] { std::filesystem::create_directory(Path()); }, "is not a regular file"},
        {"unreadable",
         [&] {
             std::ofstream(Path(), std::ios::binary) << "[Total]\nValue=2\n[CAP1]\nEnabled=1\n";
             // Removing every permission bit makes the open fail while the file still exists.
             std::filesystem::permissions(Path(), std::filesystem::perms::none);
         },
         "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the folder or locked file the previous case left, so make starts from an empty
        // path.
        std::filesystem::remove_all(Path());
        c.make();
        std::string problem;
        const PlanScript script = ReadPlanScript(Path(), problem);
        EXPECT_TRUE(script.rows.empty());
        EXPECT_EQ(script.loop, 1);
        // The problem must name both the path and the reason, and the plan must be empty with one
        // loop so nothing runs.
        EXPECT_NE(problem.find(Path()), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
}

// Writing TwoRows and reading it back must give the same head, loop and row values.
TEST_F(ScriptFile, WhatIsWrittenIsReadBack) {
    std::string error;
    ASSERT_TRUE(WritePlanScript(Path(), TwoRows(), error)) << error;
    std::string problem;
    const PlanScript script = ReadPlanScript(Path(), problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(script.fileHead, "/data/sky/M31");
    EXPECT_EQ(script.loop, 3);
    ASSERT_EQ(script.rows.size(), 2u);
    EXPECT_TRUE(script.rows[0].enabled);
    EXPECT_EQ(script.rows[0].exposureMs, 30000);
    EXPECT_EQ(script.rows[0].repeat, 5);
    EXPECT_EQ(script.rows[0].color, 3);
    EXPECT_FALSE(script.rows[1].enabled);
}

// Only whole seconds above one second switch to the s unit: 1000 ms stays 1000 ms, while 2000
// becomes 2 s.
TEST(PlanNames, ExposureUnitAndFileName) {
    struct Case {
        int32_t ms;
        int32_t position;
        const char* unit;
    };
    // Whole seconds above one second in "s"; all else in "ms", so 1.5 s is not cut to 1 s.
    for (const Case& c :
         {Case{1000, 1000, "ms"}, Case{1500, 1500, "ms"}, Case{10, 10, "ms"}, Case{0, 0, "ms"},
          Case{2000, 2, "s"}, Case{30000, 30, "s"}, Case{3'600'000, 3600, "s"}}) {
        SCOPED_TRACE(c.ms);
        const PlannedExposure exposure = ExposureSetting(c.ms);
        EXPECT_EQ(exposure.position, c.position);
        EXPECT_EQ(exposure.unit, c.unit);
    }
    // The name joins the head, the numbers and the exposure with dashes, and the fifth argument
    // gets a C prefix. A -LoopN suffix is added only when the last argument is above 1, and with 1
    // it is left out.
    EXPECT_EQ(PlanFileName("D:\\sky\\M31", 2, {30, "s"}, 0, 3, 0, 1), "D:\\sky\\M31-2-30s-0-C3.fit");
    EXPECT_EQ(PlanFileName("D:\\sky\\M31", 2, {30, "s"}, 0, 3, 1, 3), "D:\\sky\\M31-2-30s-0-C3-Loop1.fit");
    EXPECT_EQ(PlanFileName("D:\\sky\\M31", 2, {500, "ms"}, 0, 3, 0, 1), "D:\\sky\\M31-2-500ms-0-C3.fit");
    EXPECT_EQ(PlanFileName("M31", 1, {1, "s"}, 2, 0, 1, 2), "M31-1-1s-2-C0-Loop1.fit");
    // The first argument becomes the CAP number and the next two read as x of y.
    EXPECT_EQ(ProgressText(2, 1, 5, 1), "CAP2 1of5 Loop:1");
    EXPECT_EQ(ProgressText(1, 3, 3, 1), "CAP1 3of3 Loop:1");
}

TEST(PlanNames, FreeSpaceIsThatOfTheHeadsFolder) {
    QTemporaryDir folder;
    // Free space is measured for the folder that holds the head, not for the head itself, which
    // does not exist.
    const std::string text = FreeSpaceText(folder.path().toStdString() + "/M31");
    EXPECT_TRUE(text.starts_with("Free:") && text.ends_with("MB")) << text;
    EXPECT_NE(text, "Free:?MB");
    // A head with no folder part falls back to the current folder.
    EXPECT_NE(FreeSpaceText("FolderFileName"), "Free:?MB") << "the current folder";
    EXPECT_EQ(FreeSpaceText("/no/such/folder/M31"), "Free:?MB");
}

TEST(PlanBins, ARowRunsAtTheNearestBinningTheCameraHas) {
    // has turns a list of bins into the predicate that FitBin asks about each candidate.
    auto has = [](std::initializer_list<int32_t> bins) {
        return [bins](int32_t bin) { return std::find(bins.begin(), bins.end(), bin) != bins.end(); };
    };
    EXPECT_EQ(FitBin(3, has({1, 2, 3, 4})), 3);
    // On a tie the lower bin wins: 3 is as near to 2 as to 4 and gives 2.
    EXPECT_EQ(FitBin(3, has({1, 2, 4})), 2);
    EXPECT_EQ(FitBin(1, has({2, 4})), 2);
    EXPECT_EQ(FitBin(4, has({1, 2})), 2);
    // Requests outside 1..4 land on the nearest bin the camera has, and a camera with no bins
    // gives no value.
    EXPECT_EQ(FitBin(9, has({1, 2, 3, 4})), 4);
    EXPECT_EQ(FitBin(-2, has({1, 2, 3, 4})), 1);
    EXPECT_EQ(FitBin(2, has({})), std::nullopt);
}

}  // namespace
}  // namespace celvix::plan
