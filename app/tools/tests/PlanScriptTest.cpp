#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "app/tools/PlanScript.h"

namespace celvix::plan {
namespace {

TEST(PlanScript, SecondsBecomeMillisecondsFromTheDecimalTextExactly) {
    struct Case {
        const char* text;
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
        EXPECT_EQ(SecondsTextToMs(c.text), c.ms) << "'" << c.text << "'";
    }
}

class ScriptFile : public ::testing::Test {
  protected:
    std::string Path() const { return (folder_.path() + "/Script.ini").toStdString(); }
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
    script.rows = {{true, 2, 30000, 5, 3}, {false, 1, 10, 1, 0}};
    return script;
}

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
    std::ofstream(Path(), std::ios::binary) << "a file";
    std::string error;
    EXPECT_FALSE(WritePlanScript(Path() + "/Script.ini", TwoRows(), error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace celvix::plan
