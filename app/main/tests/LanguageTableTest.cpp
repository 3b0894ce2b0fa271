/*
 * Checks the parser of the tab-separated language table and the names the Language menu maps to
 * languages. Each data line holds a window, a control, a property, an English text, a Chinese text
 * and an optional German text. Lines starting with # and empty lines are skipped. A single bad
 * line rejects the whole table, leaving no entries and an error that names the line.
 */
#include <gtest/gtest.h>

#include "app/main/LanguageTable.h"

using celvix::Language;
using celvix::LanguageByName;
using celvix::ParseLanguageTable;
using celvix::TextProperty;

namespace {

// Matching is exact and case-sensitive, and German is reached only through the name "Germany".
// Close variants and the empty string give no language.
TEST(LanguageNames, OnlyTheThreeMenuNamesExactly) {
    EXPECT_EQ(LanguageByName("English"), Language::English);
    EXPECT_EQ(LanguageByName("Chinese"), Language::Chinese);
    EXPECT_EQ(LanguageByName("Germany"), Language::German);
    for (const char* other : {"German", "english", "ENGLISH", " Chinese", "Germany ", "France", ""}) {
        EXPECT_EQ(LanguageByName(other), std::nullopt) << '"' << other << '"';
    }
}

TEST(LanguageTableReading, ReadsEveryKindOfEntryAndKeepsTextsAsTheyStand) {
    const QString text = QString::fromUtf8(
        "# notes and empty lines are skipped\n"
        "\n"
        "Form1\tFile1\tcaption\tFile\t文件\tDatei\r\n"
        "Form1\tCaptureExpBar\thint\tFast set it by right click \t点鼠标右键可快速设置\t Schnell \n"
        "Form1\tAutoStretchList\ttext\tAutoStretch\t自动灰度拉伸\tAutoStretch\n"
        "FormPlaner\tGrid1\theading 3\tExpTime(s)\t曝光(秒)\tBel.zei(s)\n"
        "Form1\tButtonCapture\tcaption\tCapture\t拍摄\n"
        "Form1\tButtonStop\tcaption\tSTOP\t停止\t\n");
    const celvix::LanguageTable table = ParseLanguageTable(text);
    ASSERT_EQ(table.error, "");
    // Eight lines are read, and the note and the empty line yield no entry.
    ASSERT_EQ(table.entries.size(), 6u);

    const celvix::LanguageEntry& file = table.entries[0];
    EXPECT_EQ(file.window, "Form1");
    EXPECT_EQ(file.control, "File1");
    EXPECT_EQ(file.property, TextProperty::Caption);
    EXPECT_EQ(file.TextIn(Language::English), "File");
    EXPECT_EQ(file.TextIn(Language::Chinese), QString::fromUtf8("文件"));
    EXPECT_EQ(file.TextIn(Language::German), "Datei") << "a Windows line end is not part of the text";

    EXPECT_EQ(table.entries[1].property, TextProperty::Hint);
    // Spaces at either end of a text are kept; only the line end is removed.
    EXPECT_EQ(table.entries[1].english, "Fast set it by right click ");
    EXPECT_EQ(table.entries[1].german, " Schnell ");
    EXPECT_EQ(table.entries[2].property, TextProperty::Text);
    EXPECT_EQ(table.entries[3].property, TextProperty::Heading);
    // A heading property carries its grid column, here 3.
    EXPECT_EQ(table.entries[3].column, 3);
    // Entry 4 has only five cells and entry 5 has an empty sixth cell. Both leave German empty,
    // and TextIn then gives the English text.
    for (size_t index : {4u, 5u}) {
        const celvix::LanguageEntry& noGerman = table.entries[index];
        EXPECT_EQ(noGerman.german, "");
        EXPECT_EQ(noGerman.TextIn(Language::German), noGerman.english);
        EXPECT_EQ(noGerman.TextIn(Language::Chinese), noGerman.chinese);
    }
}

// The bad line is always the third, after a note and a valid line, so the line number counts the
// note too, and the valid entry before the bad line is dropped as well. Five or seven cells are
// refused, as are spaces instead of tabs, which give one cell. An unknown property is refused, and
// so is heading with no number, with a non-number or with -1. An empty window, control, English or
// Chinese cell is refused too, while an empty German cell is accepted.
TEST(LanguageTableReading, AMalformedLineIsReportedWithItsNumberAndNothingIsKept) {
    struct Case {
        const char* line;
        const char* problem;
    };
    const Case cases[] = {
        {"Form1\tFile1\tcaption\tFile", "4 cells"},
        {"Form1\tFile1\tcaption\tFile\tA\tB\tC", "7 cells"},
        {"Form1 File1 caption File A B", "1 cells"},
        {"Form1\tFile1\ttitle\tFile\tA\tB", "unknown property \"title\""},
        {"Form1\tGrid1\theading\tUse\tA\tB", "unknown property \"heading\""},
        {"Form1\tGrid1\theading x\tUse\tA\tB", "unknown property \"heading x\""},
        {"Form1\tGrid1\theading -1\tUse\tA\tB", "unknown property"},
        {"\tFile1\tcaption\tFile\tA\tB", "needed"},
        {"Form1\t\tcaption\tFile\tA\tB", "needed"},
        {"Form1\tFile1\tcaption\t\tA\tB", "needed"},
        {"Form1\tFile1\tcaption\tFile\t\tB", "needed"},
    };
    for (const Case& bad : cases) {
        const QString text = QString("# a note\nForm1\tOpen1\tcaption\tOpen\tA\tB\n") + bad.line + "\n";
        const celvix::LanguageTable table = ParseLanguageTable(text);
        EXPECT_TRUE(table.entries.empty()) << bad.line;
        EXPECT_TRUE(table.error.startsWith("Language table, line 3: ")) << table.error.toStdString();
        EXPECT_TRUE(table.error.contains(bad.problem)) << table.error.toStdString();
    }
}

}  // namespace
