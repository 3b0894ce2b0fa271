/*
 * Exercises StringGrid, a table addressed as (column, row) whose row 0 is shown as the horizontal
 * header and whose column 0 is fixed, so grid row r is model row r-1. The fixture builds a 4-by-5
 * grid with headings in row 0 and labels in column 0, plus a temporary folder for file tests. The
 * tests cover cell bounds and editability, tick boxes and their change signal, editors chosen per
 * cell by a handler, and colours, flags and accessible names. They also cover CSV and binary table
 * files, where failed loads and saves must leave both the grid and the folder as they were.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QValidator>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/widgets/StringGrid.h"

using celvix::StringGrid;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class StringGridTest : public ::testing::Test {
  protected:
    // Four columns by five rows: row 0 holds the headings and column 0 the fixed row labels; cells
    // (1,1) to (3,4) start empty.
    StringGridTest() : grid_(4, 5) {
        grid_.SetCell(0, 0, "KeyWords");
        grid_.SetCell(1, 0, "Value");
        grid_.SetCell(0, 1, "OBJECT");
        grid_.SetCell(0, 2, "AUTHOR");
    }
    // Builds a path inside the per-fixture temporary folder, so each test writes only into its own
    // empty directory.
    std::string Path(const char* name) const { return (folder_.path() + "/" + name).toStdString(); }
    // Row 0 is the header and not a model row, so grid row r maps to model row r-1; for example
    // (1,2) becomes model row 1, column 1.
    QModelIndex IndexOf(int column, int row) const { return grid_.model()->index(row - 1, column); }
    // Sorted file names in the temporary folder; the file tests use this to show that a save or
    // failed write left no stray files.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path().toStdString())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir folder_;
    StringGrid grid_;
};

TEST_F(StringGridTest, CellsAreAddressedByColumnAndRowWithTheHeadingRowAsHeader) {
    EXPECT_EQ(grid_.ColCount(), 4);
    EXPECT_EQ(grid_.RowCount(), 5);
    EXPECT_EQ(grid_.Cell(1, 0), "Value");
    EXPECT_EQ(grid_.horizontalHeaderItem(1)->text(), "Value");
    EXPECT_EQ(grid_.Cell(0, 1), "OBJECT");
    grid_.SetCell(1, 1, "M31");
    // item() takes model coordinates (row, column), so item(0,1) is grid cell (1,1).
    EXPECT_EQ(grid_.item(0, 1)->text(), "M31");

    // Outside the grid: nothing, and no harm.
    grid_.SetCell(4, 1, "x");
    // Column 4 and row 5 are one past the last valid index; together with the negative column
    // these are ignored rather than stored.
    grid_.SetCell(1, 5, "x");
    grid_.SetCell(-1, 0, "x");
    EXPECT_EQ(grid_.Cell(4, 1), "");
    EXPECT_EQ(grid_.Cell(1, 5), "");

    // The fixed column cannot be edited; the others can.
    EXPECT_FALSE(grid_.item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid_.item(0, 1)->flags() & Qt::ItemIsEditable);
    // Non-fixed columns can be resized by the user.
    EXPECT_EQ(grid_.horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);

    grid_.AddRow();
    EXPECT_EQ(grid_.RowCount(), 6);
    EXPECT_EQ(grid_.Cell(1, 5), "");
    // item(4,0) is grid row 5, the new row's fixed cell, which is made read-only just like the
    // rows created at construction.
    EXPECT_FALSE(grid_.item(4, 0)->flags() & Qt::ItemIsEditable);
    grid_.SetRowCount(2);
    EXPECT_EQ(grid_.RowCount(), 2);
    // Shrinking the grid keeps the text of the rows that remain.
    EXPECT_EQ(grid_.Cell(1, 1), "M31");
    grid_.SetRowCount(0);
    EXPECT_EQ(grid_.RowCount(), 1) << "the heading row stays";
}

TEST_F(StringGridTest, TickBoxesReportTheUsersChangesOnly) {
    std::vector<std::tuple<int, int, bool>> changes;
    QObject::connect(&grid_, &StringGrid::checkBoxChanged,
                     [&](int column, int row, bool checked) { changes.emplace_back(column, row, checked); });
    grid_.AddCheckBox(1, 2, false);
    EXPECT_TRUE(grid_.HasCheckBox(1, 2));
    EXPECT_FALSE(grid_.HasCheckBox(1, 1));
    // item(1,1) is grid cell (1,2), the cell that now holds the tick box.
    EXPECT_FALSE(grid_.item(1, 1)->flags() & Qt::ItemIsEditable) << "a tick box is not typed into";

    // A click and an assistive tool's toggle both go through the model.
    grid_.model()->setData(IndexOf(1, 2), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(grid_.CheckBoxState(1, 2));
    // Unchecking through the model records the second change; the SetCheckBoxState call that
    // follows sets the box from code and adds nothing.
    grid_.model()->setData(IndexOf(1, 2), Qt::Unchecked, Qt::CheckStateRole);
    grid_.SetCheckBoxState(1, 2, true);
    EXPECT_TRUE(grid_.CheckBoxState(1, 2));
    grid_.SetCheckBoxState(1, 1, true);  // no box there
    EXPECT_FALSE(grid_.CheckBoxState(1, 1));
    // Only the two model-side toggles are reported; AddCheckBox, SetCheckBoxState and the call on
    // a cell without a box emit nothing.
    EXPECT_EQ(changes, (std::vector<std::tuple<int, int, bool>>{{1, 2, true}, {1, 2, false}}));
}

TEST_F(StringGridTest, EditorsFollowTheOwnersChoiceAndReportTheEdit) {
    grid_.SetEditorTypeHandler([](int column, int) {
        if (column == 1) {
            return StringGrid::EditorSpec{StringGrid::EditorKind::Spin, 1, 4, 1};
        }
        if (column == 2) {
            return StringGrid::EditorSpec{StringGrid::EditorKind::Float, 0, 0, 0};
        }
        return StringGrid::EditorSpec{};
    });
    std::vector<std::pair<int, int>> edits;
    QObject::connect(&grid_, &StringGrid::cellEdited,
                     [&](int column, int row) { edits.emplace_back(column, row); });
    grid_.show();

    auto commit = [](QWidget* editor) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        // The line below flushes the closed editor's deferred deletion. Without it the spin box,
        // which has its own QLineEdit child, could still be found by findChild<QLineEdit*> in
        // place of the float editor.
        QApplication::processEvents();  // the commit is queued
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    grid_.SetCell(1, 1, "not a number");
    grid_.edit(IndexOf(1, 1));
    auto* spin = grid_.findChild<QSpinBox*>();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 4);
    EXPECT_EQ(spin->value(), 1) << "the spin's start value stands in for a cell that is not a number";
    // The editor is named by its column heading and its row's fixed cell, not by the cell's text.
    EXPECT_EQ(spin->accessibleName(), "Value OBJECT");
    spin->setValue(3);
    commit(spin);
    EXPECT_EQ(grid_.Cell(1, 1), "3");

    grid_.SetCell(2, 2, "1.005");
    grid_.edit(IndexOf(2, 2));
    auto* number = grid_.findChild<QLineEdit*>();
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text(), "1.005");
    int position = 0;
    QString letters = "1e5";
    // The float editor accepts plain signed decimals but rejects exponent notation; the same
    // position variable is reused for both checks.
    EXPECT_EQ(number->validator()->validate(letters, position), QValidator::Invalid);
    QString decimal = "-0.25";
    EXPECT_EQ(number->validator()->validate(decimal, position), QValidator::Acceptable);
    number->setText("2.5");
    commit(number);
    EXPECT_EQ(grid_.Cell(2, 2), "2.5");
    // One report per committed edit and none for the SetCell calls, so cellEdited separates user
    // edits from code.
    EXPECT_EQ(edits, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
}

TEST_F(StringGridTest, ColoursFlagsAndNamesForAssistiveTools) {
    grid_.SetCell(2, 0, "DataType");
    grid_.SetCell(2, 1, "TSTRING");
    // The arguments are left column, top row, right column, bottom row: this call colours columns
    // 0 to 3 of row 2, as the loop checks.
    grid_.ColorRect(0, 2, 3, 2, QColor(80, 50, 0));
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(grid_.CellColour(column, 2), QColor(80, 50, 0));
    }
    EXPECT_FALSE(grid_.CellColour(1, 1).isValid());
    // item(1,1) is grid cell (1,2), inside the dark row just coloured.
    EXPECT_EQ(grid_.item(1, 1)->data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white))
        << "text stays readable on a dark row";

    grid_.SetCellFlag(1, 1, "Not a number");
    EXPECT_EQ(grid_.CellFlag(1, 1), "Not a number");
    // Setting a flag on (1,1) also gives item(0,1) an accessible description, a tooltip and a
    // background; clearing it with an empty string removes the description.
    EXPECT_EQ(grid_.item(0, 1)->data(Qt::AccessibleDescriptionRole).toString(), "Not a number");
    EXPECT_EQ(grid_.item(0, 1)->data(Qt::ToolTipRole).toString(), "Not a number");
    EXPECT_NE(grid_.item(0, 1)->data(Qt::BackgroundRole).value<QBrush>().color(), QColor());
    grid_.SetCellFlag(1, 1, "");
    EXPECT_FALSE(grid_.item(0, 1)->data(Qt::AccessibleDescriptionRole).isValid());

    // A cell with text is named by it; an empty one by its heading and its row's fixed cell.
    EXPECT_EQ(grid_.CellLabel(2, 1), "DataType OBJECT");
    // Cell (2,1) has text, so assistive tools read the text itself.
    EXPECT_EQ(grid_.item(0, 2)->data(Qt::AccessibleTextRole).toString(), "TSTRING");
    // Cell (1,1) is empty, so it falls back to its label: the heading "Value" and the fixed cell
    // "OBJECT".
    EXPECT_EQ(grid_.item(0, 1)->data(Qt::AccessibleTextRole).toString(), "Value OBJECT");
    // item(2,1) is cell (1,3), whose row has no fixed text, so only the heading remains.
    EXPECT_EQ(grid_.item(2, 1)->data(Qt::AccessibleTextRole).toString(), "Value");
    // Column 3 has no heading and row 3 has no fixed text, so the name falls back to the cell's
    // numbers.
    EXPECT_EQ(grid_.CellAccessibleName(3, 3), "Cell 3, 3");
}

TEST_F(StringGridTest, CsvLoadsBackWhatItSaves) {
    // A comma, embedded quotes and a leading blank must survive quoting on save and parsing on
    // load.
    grid_.SetCell(1, 1, "M31, the \"big\" one");
    grid_.SetCell(1, 2, " leading blank");
    grid_.SetCell(3, 4, "last");
    ASSERT_TRUE(grid_.SaveToCSV(Path("grid.csv")).ok);
    EXPECT_EQ(Entries(), std::vector<std::string>{"grid.csv"}) << "no temporary file is left";

    // The copy starts with 60 rows; after loading, its row count comes from the file instead.
    StringGrid copy(4, 60);
    const celvix::GridFileResult loaded =
        copy.LoadFromCSV(Path("grid.csv"), 60, celvix::files::FoundBy::kProgram);
    ASSERT_TRUE(loaded.ok) << loaded.message.toStdString();
    EXPECT_EQ(copy.RowCount(), 5) << "the row count follows the lines read";
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(copy.Cell(column, row), grid_.Cell(column, row)) << column << "," << row;
        }
    }
}

TEST_F(StringGridTest, CsvLoadTakesShortLinesAndStopsAtTheMostRows) {
    // The first line has two fields for four columns; the second has five, so the fifth is
    // dropped; the third has one. Loaded text replaces "old" in (2,1).
    WriteAll(Path("short.csv"), "\xEF\xBB\xBFH0,H1\r\nA,1,extra,more,too many\r\nB\r\n");
    grid_.SetCell(2, 1, "old");
    ASSERT_TRUE(grid_.LoadFromCSV(Path("short.csv"), 60, celvix::files::FoundBy::kProgram).ok);
    EXPECT_EQ(grid_.RowCount(), 3);
    EXPECT_EQ(grid_.ColCount(), 4) << "extra fields do not add columns";
    EXPECT_EQ(grid_.Cell(0, 0), "H0");
    EXPECT_EQ(grid_.Cell(2, 0), "");
    EXPECT_EQ(grid_.Cell(1, 1), "1");
    EXPECT_EQ(grid_.Cell(2, 1), "extra");
    EXPECT_EQ(grid_.Cell(0, 2), "B");
    EXPECT_EQ(grid_.Cell(1, 2), "");

    std::string many;
    for (int i = 0; i < 100; ++i) {
        many += std::to_string(i) + "\n";
    }
    WriteAll(Path("many.csv"), many);
    ASSERT_TRUE(grid_.LoadFromCSV(Path("many.csv"), 60, celvix::files::FoundBy::kProgram).ok);
    EXPECT_EQ(grid_.RowCount(), 60);
    EXPECT_EQ(grid_.Cell(0, 59), "59");
}

TEST_F(StringGridTest, FilesThatCannotBeReadOrWrittenLeaveEverythingAsItWas) {
    grid_.SetCell(1, 1, "M31");
    const celvix::GridFileResult missing =
        grid_.LoadFromCSV(Path("missing.csv"), 60, celvix::files::FoundBy::kProgram);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.contains("missing.csv"));
    // A path to a directory also fails to load.
    EXPECT_FALSE(grid_.LoadFromCSV(folder_.path().toStdString(), 60, celvix::files::FoundBy::kProgram).ok)
        << "a folder";
    EXPECT_EQ(grid_.Cell(1, 1), "M31");
    EXPECT_EQ(grid_.RowCount(), 5);

    const celvix::GridFileResult unwritable = grid_.SaveToCSV(Path("missing/grid.csv"));
    EXPECT_FALSE(unwritable.ok);
    EXPECT_FALSE(unwritable.message.isEmpty());
    EXPECT_FALSE(grid_.SaveToBinFile(Path("missing/grid.PLN")).ok);
    // Neither the failed loads nor the failed saves created anything in the folder.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(StringGridTest, TableFileRestoresSizeWidthsTextsColoursAndTickBoxes) {
    // The first field is the expected column count: the load at the end with 6 in its place is
    // refused for a 4-column table.
    const celvix::grid_files::TableFileLimits limits{4, 999, 64};
    grid_.SetColWidth(2, 70);
    grid_.AddRow();
    grid_.SetCell(2, 5, "0.01");
    grid_.AddCheckBox(1, 1, true);
    grid_.AddCheckBox(1, 5, false);
    grid_.ColorRect(0, 1, 3, 1, QColor(80, 50, 0));
    ASSERT_TRUE(grid_.SaveToBinFile(Path("night.PLN")).ok);

    StringGrid copy(4, 11);
    copy.AddCheckBox(1, 3, true);  // not in the file: goes
    // The copy's own colours and tick box differ from the file; after loading, only what the file
    // holds remains.
    copy.ColorRect(0, 2, 3, 2, QColor(20, 20, 20));
    const celvix::GridFileResult loaded =
        copy.LoadFromBinFile(Path("night.PLN"), limits, celvix::files::FoundBy::kUser);
    ASSERT_TRUE(loaded.ok) << loaded.message.toStdString();
    EXPECT_EQ(copy.RowCount(), 6);
    EXPECT_EQ(copy.ColWidth(2), 70);
    EXPECT_EQ(copy.Cell(0, 1), "OBJECT");
    EXPECT_EQ(copy.Cell(1, 0), "Value");
    EXPECT_EQ(copy.Cell(2, 5), "0.01");
    EXPECT_TRUE(copy.HasCheckBox(1, 1));
    EXPECT_TRUE(copy.CheckBoxState(1, 1));
    EXPECT_TRUE(copy.HasCheckBox(1, 5));
    EXPECT_FALSE(copy.CheckBoxState(1, 5));
    EXPECT_FALSE(copy.HasCheckBox(1, 3));
    EXPECT_EQ(copy.CellColour(3, 1), QColor(80, 50, 0));
    EXPECT_FALSE(copy.CellColour(0, 2).isValid());

    // A corrupt or foreign file leaves the table as it was and says why.
    WriteAll(Path("cut.PLN"), ReadAll(Path("night.PLN")).substr(0, 40));
    // A file of 1,048,577 bytes of filler.
    WriteAll(Path("big.PLN"), std::string((1 << 20) + 1, 'x'));
    for (const char* name : {"cut.PLN", "big.PLN", "missing.PLN"}) {
        SCOPED_TRACE(name);
        const celvix::GridFileResult refused =
            copy.LoadFromBinFile(Path(name), limits, celvix::files::FoundBy::kUser);
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.message.contains(name)) << refused.message.toStdString();
        // After each refusal the copy still shows what the good load gave it.
        EXPECT_EQ(copy.RowCount(), 6);
        EXPECT_EQ(copy.Cell(2, 5), "0.01");
    }
    EXPECT_FALSE(copy.LoadFromBinFile(Path("night.PLN"), {6, 999, 64}, celvix::files::FoundBy::kUser).ok)
        << "a table of other columns";
}

}  // namespace
