/*
 * Drives the planner window through its controls and covers these parts: the plan grid of Use,
 * BIN, ExpTime, Repeat and CFW columns; the correction that clamps and colours rows; the Start and
 * Stop buttons that write Script.ini and set the state text; saving and loading .PLN tables; the
 * exposure popup menu; the warning check boxes and the name keypad. The fixture builds the window
 * with the script path and a bin predicate backed by availableBins_, so a test can change which
 * binnings the camera offers. A PromptRecorder stands in for message boxes and file or folder
 * dialogs. Tests queue answers in it and inspect the messages it recorded.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "app/tools/PlannerWindow.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/Prompts.h"

namespace {

using celvix::StringGrid;

// After correction, every cell of a ticked row is painted kEnabled and every cell of an unticked
// row kDisabled.
const QColor kEnabled(80, 50, 0);
const QColor kDisabled(20, 20, 20);

class PlannerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // The predicate only reads availableBins_. That set outlives the window because planner_
        // is declared after it and members are destroyed in reverse order.
        planner_ = std::make_unique<TFormPlaner>(
            PlannerLinks{ScriptPath(), [this](int bin) { return availableBins_.contains(bin); }});
        // The folder button's text is the output folder, trailing slash included; Start joins it
        // with the name to form FileHead.
        planner_->ButtonFolder->setText(folder_.path() + "/");
    }

    std::string ScriptPath() const { return (folder_.path() + "/Script.ini").toStdString(); }
    std::string Script() const {
        std::ifstream in(ScriptPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool ScriptExists() const { return std::filesystem::exists(ScriptPath()); }
    // Cell access takes the column first, then the row. Row 0 holds the titles and column 0 the
    // row numbers.
    StringGrid& Grid() const { return *planner_->Grid1; }

    // Sets a plan row: Use box, BIN, ExpTime, Repeat, CFW.
    void SetRow(int row, bool use, const QString& bin, const QString& exposure, const QString& repeat,
                const QString& cfw) const {
        Grid().SetCheckBoxState(1, row, use);
        Grid().SetCell(2, row, bin);
        Grid().SetCell(3, row, exposure);
        Grid().SetCell(4, row, repeat);
        Grid().SetCell(5, row, cfw);
    }

    QTemporaryDir folder_;
    std::set<int> availableBins_{1, 2};
    // Declared before planner_, so the recorder is still alive while the window is being
    // destroyed.
    celvix::PromptRecorder prompts_;
    std::unique_ptr<TFormPlaner> planner_;
};

// The eleven rows are the title row plus ten plan rows. Each plan row starts unticked with BIN 1,
// ExpTime 1, Repeat 1 and CFW 0, and stays uncoloured until the correction runs.
TEST_F(PlannerTest, StartsWithTenUntickedPlanRowsOfDefaults) {
    EXPECT_EQ(planner_->objectName(), "FormPlaner");
    EXPECT_EQ(planner_->windowTitle(), "Planner");
    EXPECT_EQ(Grid().ColCount(), 6);
    EXPECT_EQ(Grid().RowCount(), 11);
    const QStringList titles = {"", "Use", "BIN", "ExpTime(s)", "Repeat", "CFW"};
    const int widths[] = {20, 35, 35, 70, 50, 40};
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(Grid().Cell(column, 0), titles[column]);
        EXPECT_EQ(Grid().ColWidth(column), widths[column]);
    }
    for (int row = 1; row <= 10; ++row) {
        EXPECT_EQ(Grid().Cell(0, row), QString::number(row));
        EXPECT_TRUE(Grid().HasCheckBox(1, row));
        EXPECT_FALSE(Grid().CheckBoxState(1, row));
        EXPECT_EQ(Grid().Cell(2, row), "1");
        EXPECT_EQ(Grid().Cell(3, row), "1");
        EXPECT_EQ(Grid().Cell(4, row), "1");
        EXPECT_EQ(Grid().Cell(5, row), "0");
        EXPECT_FALSE(Grid().CellColour(3, row).isValid()) << "no colour until checked";
    }
    // The loop spin box stays disabled, holding 2, until the loop check box is ticked.
    EXPECT_FALSE(planner_->SpinLoop->isEnabled());
    EXPECT_EQ(planner_->SpinLoop->value(), 2);
    EXPECT_FALSE(planner_->Shape1->isVisibleTo(planner_.get()));
    EXPECT_TRUE(planner_->StateText().isEmpty());
    EXPECT_EQ(planner_->EditName->text(), "FileName");

    // The editors of the columns; the binning goes up to 4.
    EXPECT_EQ(planner_->Grid1GetEditorType(2).kind, StringGrid::EditorKind::Spin);
    EXPECT_EQ(planner_->Grid1GetEditorType(2).maximum, 4);
    EXPECT_EQ(planner_->Grid1GetEditorType(3).kind, StringGrid::EditorKind::Float);
    EXPECT_EQ(planner_->Grid1GetEditorType(4).maximum, 999);
    EXPECT_EQ(planner_->Grid1GetEditorType(5).minimum, 0);
    EXPECT_EQ(planner_->Grid1GetEditorType(5).maximum, 5);

    // Every control without text has a name of its own.
    for (QWidget* widget : planner_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr) {
            EXPECT_FALSE(button->text().isEmpty()) << button->objectName().toStdString();
        }
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{planner_->Grid1, planner_->EditName,
                                                           planner_->SpinLoop, planner_->Shape1}) {
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
}

// The above case clamps 7, 5000, 1000 and 6 to 4, 3600, 999 and 5, then unticks the row because 4
// x 4 is not in the camera's set. The below case lifts its values to 1, 0, 1 and 0 and stays
// ticked. A cell already in range keeps its text as typed, blanks and plus signs included. A
// binning the camera lacks is left as it is, but the row is unticked.
TEST_F(PlannerTest, ValidatePlanTableCorrectsEveryRow) {
    struct Case {
        const char* what;
        bool use;
        const char *bin, *exposure, *repeat, *cfw;
        bool useAfter;
        const char *binAfter, *exposureAfter, *repeatAfter, *cfwAfter;
        QColor colour;
    };
    // This camera has 1 x 1 and 2 x 2 only.
    const Case cases[] = {
        {"in range", true, "2", "0.01", "5", "3", true, "2", "0.01", "5", "3", kEnabled},
        {"unticked", false, "1", "1", "1", "0", false, "1", "1", "1", "0", kDisabled},
        {"above", true, "7", "5000", "1000", "6", false, "4", "3600", "999", "5", kDisabled},
        {"below", true, "0", "-2", "0", "-1", true, "1", "0", "1", "0", kEnabled},
        {"a binning the camera lacks", true, "3", "1", "1", "0", false, "3", "1", "1", "0", kDisabled},
        {"unticked bin it lacks", false, "3", "1", "1", "0", false, "3", "1", "1", "0", kDisabled},
        {"at the limits", true, "1", "3600", "999", "5", true, "1", "3600", "999", "5", kEnabled},
        {"blanks and signs", true, " +2", "2.5", "+3 ", "1", true, " +2", "2.5", "+3 ", "1", kEnabled},
    };
    const int rows = static_cast<int>(std::size(cases));
    // Replaces the default ten rows with one row per case. AddCheckBox gives each new row an
    // unticked box, and SetRow then ticks it as the case says.
    Grid().SetRowCount(rows + 1);
    for (int row = 1; row <= rows; ++row) {
        Grid().AddCheckBox(1, row, false);
        const Case& c = cases[row - 1];
        SetRow(row, c.use, c.bin, c.exposure, c.repeat, c.cfw);
    }
    EXPECT_TRUE(planner_->ValidatePlanTable());
    for (int row = 1; row <= rows; ++row) {
        const Case& c = cases[row - 1];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Grid().CheckBoxState(1, row), c.useAfter);
        EXPECT_EQ(Grid().Cell(2, row), c.binAfter);
        EXPECT_EQ(Grid().Cell(3, row), c.exposureAfter);
        EXPECT_EQ(Grid().Cell(4, row), c.repeatAfter);
        EXPECT_EQ(Grid().Cell(5, row), c.cfwAfter);
        for (int column = 0; column < 6; ++column) {
            EXPECT_EQ(Grid().CellColour(column, row), c.colour) << column;
        }
    }
    EXPECT_TRUE(prompts_.messages.empty());
    planner_->NameButtons[16]->click();  // "Button17" runs the same correction
    EXPECT_TRUE(prompts_.messages.empty());
}

// Rows are corrected top to bottom, and the first unreadable cell ends the pass with one message
// naming its row and column title. The integer columns reject 1.5 in Repeat and the out-of-range
// 99999999999 in CFW. ExpTime rejects NaN, infinity, an empty cell and a decimal comma.
TEST_F(PlannerTest, ACellThatIsNotANumberStopsTheCorrectionAtItsRowAndColumn) {
    struct Case {
        int column;
        const char* text;
        const char* columnName;
    };
    const Case cases[] = {{3, "NAN", "ExpTime(s)"}, {3, "INF", "ExpTime(s)"}, {3, "", "ExpTime(s)"},
                          {3, "1,5", "ExpTime(s)"}, {2, "two", "BIN"},        {4, "1.5", "Repeat"},
                          {5, "99999999999", "CFW"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompts_.messages.clear();
        for (int row = 1; row <= 10; ++row) {
            // BIN 9 on every row shows how far the pass got: a corrected row reads 4, and a row
            // not yet reached still reads 9.
            SetRow(row, false, "9", "1", "1", "0");
        }
        Grid().SetCell(c.column, 3, c.text);
        EXPECT_FALSE(planner_->ValidatePlanTable());
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_TRUE(prompts_.messages[0].text.contains("Row 3")) << prompts_.messages[0].text.toStdString();
        EXPECT_TRUE(prompts_.messages[0].text.contains(c.columnName));
        EXPECT_EQ(Grid().Cell(2, 2), "4") << "earlier rows stay corrected";
        EXPECT_EQ(Grid().Cell(2, 4), "9") << "later rows are not reached";
        // The bad cell itself is left as typed.
        EXPECT_EQ(Grid().Cell(c.column, 3), c.text);
    }
}

// Row 2 asks for 3 x 3, which the camera lacks, so it is written as Enabled=0. ExpTime 1.005 and
// 0.001 become 1005 and 1 ms, and the untouched rows write 1000. After Add Row there are 11 plan
// rows, and Loop is 4 because the loop box is ticked.
TEST_F(PlannerTest, StartWritesScriptIniExactlyAndHandsThePlanOver) {
    planner_->EditName->setText("M31");
    SetRow(1, true, "2", "1.005", "5", "3");
    SetRow(2, true, "3", "0.001", "1", "0");  // a binning this camera lacks: unticked
    planner_->ButtonAddRow->click();
    EXPECT_EQ(Grid().RowCount(), 12);
    EXPECT_EQ(Grid().Cell(0, 11), "11");
    EXPECT_EQ(Grid().Cell(5, 11), "0");
    EXPECT_FALSE(Grid().CheckBoxState(1, 11));
    planner_->CheckBoxLoop->setChecked(true);
    planner_->SpinLoop->setValue(4);
    // An earlier, longer plan's sections stay.
    std::ofstream(ScriptPath(), std::ios::binary) << "[CAP12]\nEnabled=1\n";

    planner_->ButtonSTART->click();
    EXPECT_EQ(planner_->StateText(), "Begin");
    // The earlier [CAP12] stays first, and the sections the writer did not find are appended after
    // it.
    std::string expected = "[CAP12]\nEnabled=1\n[SciptName]\nFileHead=" + folder_.path().toStdString() +
                           "/M31\n[Total]\nValue=11\n[Loop]\nValue=4\n"
                           "[CAP1]\nEnabled=1\nBIN=2\nEXP=1005\nRepeat=5\nColor=3\n"
                           "[CAP2]\nEnabled=0\nBIN=3\nEXP=1\nRepeat=1\nColor=0\n";
    for (int row = 3; row <= 11; ++row) {
        expected += "[CAP" + std::to_string(row) + "]\nEnabled=0\nBIN=1\nEXP=1000\nRepeat=1\nColor=0\n";
    }
    EXPECT_EQ(Script(), expected);
    EXPECT_TRUE(prompts_.messages.empty());

    // Unticking the loop box writes Loop=1 whatever the spin box holds.
    planner_->CheckBoxLoop->setChecked(false);
    planner_->ButtonSTART->click();
    EXPECT_NE(Script().find("[Loop]\nValue=1\n"), std::string::npos) << "one pass without the loop option";

    planner_->ButtonSTOP->click();
    // Stop sets the state text to ForceSTOP.
    EXPECT_EQ(planner_->StateText(), "ForceSTOP");
}

TEST_F(PlannerTest, StartRefusesAnUnwritableFolderABadCellAndAFailedWrite) {
    // A folder that does not exist fails the writability check before anything else and gives one
    // ERROR message.
    planner_->ButtonFolder->setText(folder_.path() + "/missing/");
    planner_->ButtonSTART->click();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, "This folder can not be writen,Please select another folder");
    EXPECT_EQ(prompts_.messages[0].caption, "ERROR");

    planner_->ButtonFolder->setText(folder_.path() + "/");
    // A NAN cell stops Start at the correction. Its message is the second one, no state is set and
    // no Script.ini appears. The folder also stays empty, so no probe file from the writability
    // check remains.
    Grid().SetCell(3, 2, "NAN");
    planner_->ButtonSTART->click();
    EXPECT_EQ(prompts_.messages.size(), 2u);
    EXPECT_TRUE(planner_->StateText().isEmpty());
    EXPECT_FALSE(ScriptExists());
    EXPECT_EQ(std::filesystem::directory_iterator(folder_.path().toStdString()),
              std::filesystem::directory_iterator())
        << "no probe file is left";

    // Script.ini cannot be written: said, and "Begin" is not set.
    Grid().SetCell(3, 2, "1");
    // A folder named Script.ini makes the write fail. The third message says the plan has not been
    // started, and the state stays empty.
    std::filesystem::create_directory(ScriptPath());
    planner_->ButtonSTART->click();
    ASSERT_EQ(prompts_.messages.size(), 3u);
    EXPECT_TRUE(prompts_.messages[2].text.contains("not been started"));
    EXPECT_TRUE(planner_->StateText().isEmpty());
}

TEST_F(PlannerTest, TablesGoToPlnFilesAndComeBack) {
    SetRow(2, true, "2", "0.5", "3", "4");
    // Row 5 asks for 4 x 4, so the correction unticks it.
    SetRow(5, true, "4", "30", "2", "1");
    planner_->ButtonAddRow->click();
    planner_->ValidatePlanTable();
    Grid().SetCell(3, 11, "0.25");
    const QString base = folder_.path() + "/night.PLN";
    // The queued answer is returned by the next file dialog. The name already ends in .PLN, yet
    // the save still appends the extension.
    prompts_.fileAnswers.push_back(base);
    planner_->ButtonSaveTable->click();
    ASSERT_EQ(prompts_.fileRequests.size(), 1u);
    EXPECT_EQ(prompts_.fileRequests[0].filter, "Planner File(*.PLN)");
    const std::string saved = (base + ".PLN").toStdString();
    ASSERT_TRUE(std::filesystem::exists(saved)) << "the extension is added whatever the name ends in";

    // A second window with an empty bin predicate loads the file, and its grid must match the
    // first in cells, colours and ticks.
    TFormPlaner other(PlannerLinks{ScriptPath(), {}});
    prompts_.fileAnswers.push_back(QString::fromStdString(saved));
    other.ButtonLoadTable->click();
    EXPECT_TRUE(prompts_.messages.empty());
    ASSERT_EQ(other.Grid1->RowCount(), 12);
    for (int row = 0; row < 12; ++row) {
        for (int column = 0; column < 6; ++column) {
            EXPECT_EQ(other.Grid1->Cell(column, row), Grid().Cell(column, row)) << column << "," << row;
            EXPECT_EQ(other.Grid1->CellColour(column, row), Grid().CellColour(column, row))
                << column << "," << row;
        }
        EXPECT_EQ(other.Grid1->CheckBoxState(1, row), Grid().CheckBoxState(1, row)) << row;
    }
    EXPECT_TRUE(other.Grid1->CheckBoxState(1, 2));
    EXPECT_FALSE(other.Grid1->CheckBoxState(1, 5)) << "4 x 4 was unticked by the correction";

    // Corrupt files leave the table as it was, and say why.
    const std::string good = [&] {
        std::ifstream in(saved, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }();
    const std::pair<const char*, std::string> corrupt[] = {
        {"cut.PLN", good.substr(0, good.size() / 2)},
        {"text.PLN", "KeyWords,Value\r\n"},
        {"version.PLN", good.substr(0, 8) + std::string("\x07\x00", 2) + good.substr(10)},
        {"tail.PLN", good + "junk"},
        {"norows.PLN", good.substr(0, 12) + std::string("\x00\x00", 2) + good.substr(14)},
    };
    for (const auto& [name, bytes] : corrupt) {
        SCOPED_TRACE(name);
        const std::string path = (folder_.path() + "/" + name).toStdString();
        std::ofstream(path, std::ios::binary) << bytes;
        prompts_.messages.clear();
        prompts_.fileAnswers.push_back(QString::fromStdString(path));
        other.ButtonLoadTable->click();
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
        EXPECT_TRUE(prompts_.messages[0].text.contains(name));
        // Zeroing the two bytes at offset 12 must be reported as a table with no rows.
        if (std::string(name) == "norows.PLN") {
            EXPECT_TRUE(prompts_.messages[0].text.contains(": it has no rows."))
                << prompts_.messages[0].text.toStdString();
        }
        EXPECT_EQ(other.Grid1->RowCount(), 12);
        EXPECT_EQ(other.Grid1->Cell(3, 11), "0.25");
    }
}

TEST_F(PlannerTest, PopupExposuresGoOnlyIntoTheSelectedExpTimeCellOfAFocusedGrid) {
    // The window is shown and activated so the grid can really take the focus that the popup
    // checks for.
    planner_->show();
    QApplication::setActiveWindow(planner_.get());
    Grid().setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Grid().hasFocus());
    auto item = [&](const char* name) { return planner_->PopupMenu1->findChild<QAction*>(name); };
    ASSERT_EQ(planner_->PopupMenu1->actions().size(), 18);
    // The action named N120s1 carries the text 90s, and triggering it puts 90 in the cell.
    EXPECT_EQ(item("N120s1")->text(), "90s");

    // setCurrentCell takes the widget's row and then column, and widget row 3 is plan row 4, as
    // PlanRowIndex shows.
    Grid().setCurrentCell(3, 3);  // row 4, ExpTime
    EXPECT_EQ(planner_->PlanColIndex, 3);
    EXPECT_EQ(planner_->PlanRowIndex, 4);
    item("N0011")->trigger();
    EXPECT_EQ(Grid().Cell(3, 4), "0.01");
    item("N120s1")->trigger();
    EXPECT_EQ(Grid().Cell(3, 4), "90");

    // Column 4 is Repeat, so the popup leaves it alone.
    Grid().setCurrentCell(3, 4);  // Repeat: nothing
    item("N30s1")->trigger();
    EXPECT_EQ(Grid().Cell(4, 4), "1");

    Grid().setCurrentCell(3, 3);
    // With the focus on the name field, the popup changes nothing even though an ExpTime cell is
    // selected.
    planner_->EditName->setFocus();
    QApplication::processEvents();
    item("N30s1")->trigger();
    EXPECT_EQ(Grid().Cell(3, 4), "90") << "the grid does not have the focus";

    // A row that is gone since it was selected.
    Grid().setFocus();
    QApplication::processEvents();
    // Row 10 is selected and then removed by shrinking the grid to 5 rows. PlanColIndex is forced
    // to ExpTime so that only the stale row stops the write, and the trigger must not add rows
    // back.
    Grid().setCurrentCell(9, 3);
    Grid().SetRowCount(5);
    planner_->PlanColIndex = 3;
    item("N30s1")->trigger();
    EXPECT_EQ(Grid().RowCount(), 5);
}

TEST_F(PlannerTest, WarningsLoopMarkerKeypadAndClosing) {
    // Ticking Dark and ticking High Speed each warn once; unticking High Speed does not warn.
    planner_->CheckBoxDark->setChecked(true);
    planner_->CheckBoxHighSpeed->setChecked(true);
    planner_->CheckBoxHighSpeed->setChecked(false);
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[0].text,
              "Warn:This is dark frame capture.The shutter will not open during exposuring");
    EXPECT_EQ(prompts_.messages[0].caption, "Please confirm before capture");
    EXPECT_EQ(prompts_.messages[1].text, "Warn:High Readout Speed will increase readout noise");
    EXPECT_EQ(prompts_.messages[1].caption, "Please confirm before capture");

    planner_->show();
    // Closing the window unticks Dark without another message.
    planner_->close();
    EXPECT_FALSE(planner_->CheckBoxDark->isChecked()) << "dark frames end with the window";
    EXPECT_EQ(prompts_.messages.size(), 2u);

    // The loop box enables the spin box and shows Shape1. Each Shape1MouseDown moves its colour on
    // through blue, green, red and yellow.
    planner_->CheckBoxLoop->setChecked(true);
    EXPECT_TRUE(planner_->SpinLoop->isEnabled());
    EXPECT_TRUE(planner_->Shape1->isVisibleTo(planner_.get()));
    const QColor colours[] = {QColor(0, 0, 255), QColor(0, 128, 0), QColor(255, 0, 0), QColor(255, 255, 0)};
    for (const QColor& colour : colours) {
        planner_->Shape1MouseDown();
        EXPECT_EQ(planner_->Shape1->Colour(), colour);
    }
    planner_->CheckBoxLoop->setChecked(false);
    EXPECT_FALSE(planner_->SpinLoop->isEnabled());
    EXPECT_FALSE(planner_->Shape1->isVisibleTo(planner_.get()));

    auto press = [&](const char* caption) {
        for (QPushButton* button : planner_->NameButtons) {
            if (button->text() == caption) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << caption;
    };
    // NGC, M and IC replace the name, digits and brackets append to it, and Clear empties it.
    press("NGC");
    for (const char* key : {"7", "0", "0", "0"}) {
        press(key);
    }
    EXPECT_EQ(planner_->EditName->text(), "NGC7000");
    press("M");
    press("(");
    press("3");
    press("1");
    press(")");
    EXPECT_EQ(planner_->EditName->text(), "M(31)");
    press("IC");
    EXPECT_EQ(planner_->EditName->text(), "IC");
    press("Clear");
    EXPECT_EQ(planner_->EditName->text(), "");

    prompts_.folderAnswers.push_back("/data/sky");
    // The chosen folder is shown on the button with a trailing slash.
    planner_->ButtonFolder->click();
    EXPECT_EQ(planner_->ButtonFolder->text(), "/data/sky/");
}

TEST_F(PlannerTest, AddRowStopsAtTheLargestTableAFileCanHold) {
    // 999 plan rows plus the title row make 1000. One more Add Row reaches that limit silently,
    // and the next is refused with a message giving 999.
    Grid().SetRowCount(999);
    planner_->ButtonAddRow->click();
    EXPECT_EQ(Grid().RowCount(), 1000);
    EXPECT_TRUE(prompts_.messages.empty());
    planner_->ButtonAddRow->click();
    EXPECT_EQ(Grid().RowCount(), 1000);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_TRUE(prompts_.messages[0].text.contains("999"));
}

}  // namespace
