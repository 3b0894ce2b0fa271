/*
 * Drives the FIT header form. It fills a 60-row, four-column grid with built-in keywords, types
 * and descriptions, takes only the value column from the CSV file at the path it is given, writes
 * every row back as CSV when closed, and flags entries that cannot be stored. Read and save
 * failures reach the user only as prompts, which PromptRecorder captures for the tests. The last
 * test feeds the form's rows to SaveFitsWithHeader and checks the written FITS file.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <filesystem>
#include <memory>

#include "app/view/FitHeaderEditor.h"
#include "app/view/FitsWriter.h"
#include "app/view/tests/FitsVerify.h"
#include "app/view/tests/ImageFileReaders.h"
#include "app/view/tests/ImageFileTestSupport.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/StringGrid.h"

namespace {

using celvix::StringGrid;

// Rows of the built-in table, as the editor's description gives them.
struct Expected {
    // Cell row of the grid; row 0 holds the headings.
    int row;
    const char* keyword;
    const char* type;
    const char* description;
};
// A sample only; row 31's description ends in a blank, which the saved CSV keeps by quoting.
const Expected kSomeBuiltInRows[] = {
    {1, "AUTHOR", "TSTRING", "author of the data"},
    {3, "Camera", "TSTRING", "Camera model"},
    {11, "CDELTn", "TDOUBLE", "coordinate increment along axis"},
    {18, "EXTEND", "TLOGICAL", "may the FITS file contain extensions?"},
    {21, "EXTVER", "TINT", "version of the extension"},
    {26, "OBJECT", "TSTRING", "name of observed object"},
    {31, "PZEROn", "TDOUBLE", "parameter scaling zero point "},
    {33, "TBCOLn", "TINT", "begining column number"},
    {44, "XTENSION", "TSTRING", "marks beginning of new HDU"},
};

class FitHeaderEditorTest : public celvix::test::TempFolderTest {
  protected:
    // PathOf names a file in the fixture's folder; the form loads from that path as it is
    // constructed.
    std::string CsvPath() const { return PathOf("FITHEADER.csv"); }
    std::unique_ptr<TFormfitheader> Open() { return std::make_unique<TFormfitheader>(CsvPath()); }

    // The value column is left to callers, since it depends on the file; rows 49 to 59 are not
    // checked here.
    static void ExpectBuiltInRows(const StringGrid& grid) {
        EXPECT_EQ(grid.RowCount(), 60);
        EXPECT_EQ(grid.ColCount(), 4);
        const char* headings[] = {"KeyWords", "Value", "DataType", "Description"};
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(grid.Cell(column, 0), headings[column]);
        }
        for (const Expected& row : kSomeBuiltInRows) {
            EXPECT_EQ(grid.Cell(0, row.row), row.keyword);
            EXPECT_EQ(grid.Cell(2, row.row), row.type);
            EXPECT_EQ(grid.Cell(3, row.row), row.description);
        }
        // 44 keyword rows, each with one of the four types and a description; rows 45 to 48 empty.
        for (int row = 1; row <= 44; ++row) {
            EXPECT_FALSE(grid.Cell(0, row).isEmpty()) << row;
            EXPECT_TRUE(QStringList({"TSTRING", "TINT", "TDOUBLE", "TLOGICAL"}).contains(grid.Cell(2, row)))
                << row;
            EXPECT_FALSE(grid.Cell(3, row).isEmpty()) << row;
        }
        for (int row = 45; row <= 48; ++row) {
            EXPECT_EQ(grid.Cell(0, row), "") << row;
            EXPECT_EQ(grid.Cell(2, row), "") << row;
            EXPECT_EQ(grid.Cell(3, row), "") << row;
        }
    }

    // Types into a cell through its editor, as a user does.
    static void Type(StringGrid& grid, int column, int row, const QString& text) {
        // Cell rows count the heading as row 0 but the view's rows do not, so cell row r is view
        // row r - 1.
        grid.show();
        grid.setCurrentCell(row - 1, column);
        grid.edit(grid.model()->index(row - 1, column));
        auto* editor = grid.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents();  // the commit is queued
        // Deletes the closed line editor now, so the next Type's findChild cannot return it
        // instead of the new one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Holds the caption and text of each prompt; tests that expect no failure check that it is
    // empty.
    celvix::PromptRecorder prompts_;
};

TEST_F(FitHeaderEditorTest, FirstStartShowsTheBuiltInRowsAndClosingWritesEveryRow) {
    auto editor = Open();
    EXPECT_EQ(editor->objectName(), "Formfitheader");
    EXPECT_EQ(editor->windowTitle(), "FIT HEADER");
    EXPECT_EQ(editor->advstrngridfit->objectName(), "advstrngridfit");
    EXPECT_FALSE(editor->advstrngridfit->accessibleName().isEmpty());
    ExpectBuiltInRows(*editor->advstrngridfit);
    for (int row = 1; row < 60; ++row) {
        EXPECT_EQ(editor->advstrngridfit->Cell(1, row), "") << row;
    }
    EXPECT_FALSE(std::filesystem::exists(CsvPath())) << "reading writes nothing";

    // Closing saves a heading line and 59 rows with CRLF endings, empty values left empty: 60 line
    // feeds.
    editor->show();
    editor->close();
    const std::vector<unsigned char> bytes = celvix::test::ReadBytes(CsvPath());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(
        text.starts_with("KeyWords,Value,DataType,Description\r\nAUTHOR,,TSTRING,author of the data\r\n"));
    // Quoting keeps the trailing blank through a reload.
    EXPECT_NE(text.find("PZEROn,,TDOUBLE,\"parameter scaling zero point \"\r\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 60);
    EXPECT_TRUE(prompts_.messages.empty());
}

// FormClose inside the scope saves, and a second form reads the values back; row 49, past the
// keyword rows, keeps its value too.
TEST_F(FitHeaderEditorTest, ValuesWithCommasQuotesAndLeadingBlanksComeBackAsTyped) {
    const std::vector<std::pair<int, QString>> values = {{26, "M31, the \"big\" one"},
                                                         {1, "  two leading blanks"},
                                                         {2, "\""},
                                                         {9, "a,b,c"},
                                                         {49, "row 49 keeps it"}};
    {
        auto editor = Open();
        for (const auto& [row, value] : values) {
            editor->advstrngridfit->SetCell(1, row, value);
        }
        editor->FormClose();
    }
    auto editor = Open();
    for (const auto& [row, value] : values) {
        EXPECT_EQ(editor->advstrngridfit->Cell(1, row), value) << row;
    }
    EXPECT_TRUE(prompts_.messages.empty());
}

// Whatever keywords, types or descriptions the file holds, the built-in ones stay. Values are
// matched to rows by line order after the first line, which counts as the heading.
TEST_F(FitHeaderEditorTest, NoFileGivesTheBuiltInRowsEmptyValues) {
    std::string many;
    for (int i = 0; i < 80; ++i) {
        // Line k carries vk, so row 59 gets v59 and lines past the grid are dropped.
        many += "KEY" + std::to_string(i) + ",v" + std::to_string(i) + ",TINT,tampered\n";
    }
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<int, std::string>> values;  // value cells loaded
    };
    const Case cases[] = {
        {"CRLF with a byte order mark",
         "\xEF\xBB\xBFKeyWords,Value,DataType,Description\r\nAUTHOR,Ann,TSTRING,x\r\nTELESCOP,\"C8, "
         "f/10\",TSTRING,x\r\n"
         "Camera,,TINT,tampered\r\n",
         {{1, "Ann"}, {2, "C8, f/10"}, {3, ""}}},
        {"fewer than 49 lines", "h\nAUTHOR,Ann\nTELESCOP\n", {{1, "Ann"}, {2, ""}, {26, ""}, {49, ""}}},
        {"an empty file", "", {{1, ""}}},
        {"more than 60 lines", many, {{1, "v1"}, {59, "v59"}}},
        {"bytes that are not text", std::string("\x00\xFF\xFE,\x01\n\x80", 8), {{1, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        celvix::test::WriteText(CsvPath(), c.text);
        auto editor = Open();
        ExpectBuiltInRows(*editor->advstrngridfit);
        for (const auto& [row, value] : c.values) {
            EXPECT_EQ(editor->advstrngridfit->Cell(1, row).toStdString(), value) << row;
        }
    }
    EXPECT_TRUE(prompts_.messages.empty());
}

// A folder at the path cannot be read. The form reports it on opening, reports "not saved" on
// closing and leaves the folder in place.
TEST_F(FitHeaderEditorTest, AFileThatCannotBeReadIsReportedAndNotWrittenOver) {
    std::filesystem::create_directory(CsvPath());  // stands where the file should be
    auto editor = Open();
    ExpectBuiltInRows(*editor->advstrngridfit);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
    editor->FormClose();
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_TRUE(prompts_.messages[1].text.contains("not saved"));
    EXPECT_TRUE(std::filesystem::is_directory(CsvPath()));
}

// A missing file raises no prompt, as on first start, but saving into a missing folder fails with
// one message.
TEST_F(FitHeaderEditorTest, AFailedSaveIsReported) {
    TFormfitheader editor(PathOf("missing/FITHEADER.csv"));
    editor.FormClose();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
    EXPECT_TRUE(prompts_.messages[0].text.contains("could not be saved"));
}

// Cases run in order on one form, so a corrected entry clears the flag left by the one before.
// flaggedColumn 0 marks a refused keyword, 1 a value its type cannot hold, 2 a wrong type, and 3 a
// non-ASCII description written because the row has a value.
TEST_F(FitHeaderEditorTest, ValuesThatCannotBeStoredAreFlaggedAsTheyAreEntered) {
    auto editor = Open();
    StringGrid& grid = *editor->advstrngridfit;
    struct Case {
        int row;
        int column;
        QString text;
        int flaggedColumn;  // -1: no flag
    };
    const Case cases[] = {
        {26, 1, QString::fromUtf8("München"), 1},  // OBJECT: not ASCII
        {26, 1, "M31", -1},                        // corrected: the flag goes
        {17, 1, "J2000", 1},                       // EQUINOX: not a number
        {17, 1, "2000", -1},
        {17, 2, "TSTRING", 2},  // EQUINOX as text: the type is wrong
        {17, 2, "TDOUBLE", -1},
        {21, 1, "1.5", 1},                   // EXTVER: not a whole number
        {18, 1, "T", 0},                     // EXTEND: refused, written by the program
        {16, 1, "2000", 0},                  // EPOCH: refused, deprecated
        {36, 1, "3", 0},                     // TFIELDS: refused in an image
        {2, 3, QString::fromUtf8("°"), -1},  // a description without a value is not written
        {2, 1, "C8", 3},                     // ... but with one it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in row " + std::to_string(c.row));
        Type(grid, c.column, c.row, c.text);
        EXPECT_EQ(grid.Cell(c.column, c.row), c.text);
        for (int column = 0; column < 4; ++column) {
            // Exactly the expected column carries a reason.
            EXPECT_EQ(!grid.CellFlag(column, c.row).isEmpty(), column == c.flaggedColumn) << column;
        }
    }
    EXPECT_TRUE(grid.CellFlag(1, 26).isEmpty());
    EXPECT_TRUE(grid.CellFlag(0, 18).contains("EXTEND"));
    // The reason is what assistive tools read out with the cell.
    EXPECT_EQ(grid.item(17, 0)->data(Qt::AccessibleDescriptionRole).toString(), grid.CellFlag(0, 18));

    // A flagged value from the file is flagged at start too.
    editor->FormClose();
    // Reloading re-checks each row, so EXTEND T and EXTVER 1.5 are flagged again and OBJECT M31 is
    // not.
    auto reopened = Open();
    EXPECT_FALSE(reopened->advstrngridfit->CellFlag(0, 18).isEmpty());
    EXPECT_FALSE(reopened->advstrngridfit->CellFlag(1, 21).isEmpty());
    EXPECT_TRUE(reopened->advstrngridfit->CellFlag(1, 26).isEmpty());
}

TEST_F(FitHeaderEditorTest, TheRowsArriveInASavedFitsFileThatPassesVerification) {
    auto editor = Open();
    StringGrid& grid = *editor->advstrngridfit;
    grid.SetCell(1, 1, "Ann O'Hara");        // AUTHOR
    grid.SetCell(1, 2, "C8, f/10");          // TELESCOP
    grid.SetCell(1, 3, "my camera");         // Camera: the capture keyword replaces it
    grid.SetCell(1, 11, "0.000345");         // CDELTn
    grid.SetCell(1, 17, "2000");             // EQUINOX
    grid.SetCell(1, 18, "T");                // EXTEND: refused
    grid.SetCell(1, 16, "2000");             // EPOCH: refused
    grid.SetCell(1, 21, "2");                // EXTVER
    grid.SetCell(1, 24, "dark subtracted");  // HISTORY
    grid.SetCell(1, 26, "M31");              // OBJECT
    grid.SetCell(1, 36, "3");                // TFIELDS: refused
    grid.SetCell(1, 44, "IMAGE");            // XTENSION: refused
    grid.SetCell(1, 49, "never: below the first empty keyword");

    celvix::FrameBuffer frame(64 * 64 * 2);
    celvix::FrameRecord& record = frame.Record();
    record.width = 64;
    record.height = 48;
    record.complete = true;
    record.header = {50, 120, 3000, "2024-12-13", "21:30:00", "-10.5", "21-30-0-5", "ZEV5"};
    const std::string path = PathOf("M31.fit");
    ASSERT_TRUE(celvix::SaveFitsWithHeader(path, frame, false, editor->Rows()).ok);

    // The failure message names the checker used: fitsverify when installed, otherwise CFITSIO
    // checks.
    EXPECT_TRUE(celvix::test::FitsFileVerifies(path))
        << (celvix::test::FitsverifyInstalled() ? "fitsverify" : "CFITSIO checks");
    const auto content = celvix::test::ReadFits(path);
    ASSERT_TRUE(content);
    // Refused keywords never reach the file. The rest keep grid order with upper-cased names
    // (Camera becomes CAMERA), and then come the keywords taken from the frame record.
    const std::vector<std::string> names = {"AUTHOR", "TELESCOP", "CAMERA", "CDELTN",      "EQUINOX",
                                            "EXTVER", "HISTORY",  "OBJECT", "EXPOSURE",    "GAIN",
                                            "OFFSET", "TIME",     "DATE",   "TEMPERATURE", "PRESION TIME"};
    EXPECT_EQ(content->Names(), names);
    // FITS strings double an embedded quote.
    EXPECT_EQ(content->Keyword("AUTHOR"), "Ann O''Hara");
    EXPECT_EQ(content->Keyword("TELESCOP"), "C8, f/10");
    EXPECT_EQ(content->Keyword("CAMERA"), "ZEV5");
    // TDOUBLE rows become floats ('F') and TINT rows integers ('I'); the description becomes the
    // comment.
    EXPECT_EQ(content->Find("CDELTN")->type, 'F');
    EXPECT_EQ(content->Find("EXTVER")->type, 'I');
    EXPECT_EQ(content->Keyword("OBJECT"), "M31");
    EXPECT_EQ(content->Find("OBJECT")->comment, "name of observed object");
}

}  // namespace
