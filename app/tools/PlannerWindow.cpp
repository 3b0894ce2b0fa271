/*
 * Builds the planner window: a six-column table of plan rows, a colour loop marker, buttons that
 * compose the file name, option boxes, Start and Force STOP, and a status bar whose panel 0 holds
 * the state text the runner reads. ValidatePlanTable checks every row and corrects out-of-range
 * cells in place. WriteScript turns the rows into a PlanScript and writes it to links_.scriptPath.
 * Start sets "Begin" only after a writable folder, a valid table and a written file. Tables are
 * saved and loaded through the grid's own binary file calls.
 */
#include "app/tools/PlannerWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <limits>
#include <optional>

#include "app/view/FitsWriter.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/Prompts.h"

// The destructor clears this pointer only while it still points at the window being destroyed.
TFormPlaner* FormPlaner = nullptr;

namespace {

namespace plan = celvix::plan;
using celvix::StringGrid;

// Row 0 of the grid holds the titles, and column 0 holds the row numbers, so plan rows are 1 to
// RowCount() - 1.
constexpr int kColumns = 6;
// Eleven grid rows: the title row plus ten plan rows.
constexpr int kDefaultRows = 11;
constexpr int kUseColumn = 1;
constexpr int kBinColumn = 2;
constexpr int kExpTimeColumn = 3;
constexpr int kRepeatColumn = 4;
constexpr int kCfwColumn = 5;
// One hour in milliseconds; an exposure cell above it is rewritten as "3600" seconds.
constexpr int64_t kMaxExposureMs = 3600 * 1000;
constexpr std::array<const char*, kColumns> kTitles = {"", "Use", "BIN", "ExpTime(s)", "Repeat", "CFW"};
constexpr std::array<int, kColumns> kWidths = {20, 35, 35, 70, 50, 40};

// What a table file may hold: the six columns, at most 999 plan rows, short cells.
constexpr celvix::grid_files::TableFileLimits kTableLimits{kColumns, 999, 64};

const QString kErrorCaption = "ERROR";
const QString kConfirmCaption = "Please confirm before capture";
const QString kTableFilter = "Planner File(*.PLN)";

struct PopupItem {
    const char* name;
    const char* caption;
    const char* text;
};
// Each entry's second field is the menu caption and its third is the text written into the
// exposure cell. The first field only names the action.
constexpr std::array<PopupItem, 18> kPopupItems = {{
    {"N1S1", "1s", "1"},
    {"N5s1", "5s", "5"},
    {"N10s1", "10s", "10"},
    {"N30s1", "30s", "30"},
    {"N60s1", "60s", "60"},
    {"N120s1", "90s", "90"},
    {"N180s1", "120s", "120"},
    {"N240s1", "180s", "180"},
    {"N300s1", "240s", "240"},
    {"N600s1", "300s", "300"},
    {"N900s1", "600s", "600"},
    {"N900s2", "900s", "900"},
    {"N1800s1", "1200s", "1200"},
    {"N1800s2", "1800s", "1800"},
    {"N0s1", "0s", "0"},
    {"N0011", "0.01s", "0.01"},
    {"N011", "0.1s", "0.1"},
    {"N051", "0.5s", "0.5"},
}};

// The loop marker's colours, in the order a press moves through them.
const std::array<QColor, 4> kMarkerColours = {QColor(255, 255, 0), QColor(0, 0, 255), QColor(0, 128, 0),
                                              QColor(255, 0, 0)};

QColor ToQColor(const plan::RowColour& colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

void ShowMessage(const QString& text, const QString& caption) {
    celvix::Prompts().ShowMessage(text, caption);
}

// A whole number as the planner's cells hold it: blanks around it and a sign allowed.
std::optional<int32_t> ParseWhole(const QString& text) {
    // Surrounding blanks are dropped, but a blank inside fails the digit check below.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    for (int i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        // A sign is allowed only as the first character, so "1-2" fails. A lone "+" passes this
        // loop, but toLongLong rejects it.
        if (!(c >= '0' && c <= '9') && !(i == 0 && (c == '-' || c == '+'))) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    // The range is checked before narrowing, so "3000000000" gives nothing rather than a wrapped
    // value.
    if (!ok || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

// The marker starts at the first colour, so the first press moves it to the second.
TPlanLoopMarker::TPlanLoopMarker(QWidget* parent) : QFrame(parent), colour_(kMarkerColours[0]) {
    // Without auto-fill, the palette's Window colour set in SetColour would not be painted.
    setAutoFillBackground(true);
    SetColour(colour_);
}

void TPlanLoopMarker::SetColour(const QColor& colour) {
    colour_ = colour;
    QPalette shades = palette();
    shades.setColor(QPalette::Window, colour);
    setPalette(shades);
}

// The press is accepted here, so it is not passed on to the parent window.
void TPlanLoopMarker::mousePressEvent(QMouseEvent* event) {
    emit pressed();
    event->accept();
}

// BuildPopupMenu needs Grid1 from BuildControls, and FormCreate fills the grid, so this order must
// hold.
TFormPlaner::TFormPlaner(PlannerLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), links_(std::move(links)) {
    setObjectName("FormPlaner");
    setWindowTitle("Planner");
    setFixedSize(305, 606);
    BuildControls();
    BuildPopupMenu();
    ConnectHandlers();
    FormCreate();
}

TFormPlaner::~TFormPlaner() {
    if (FormPlaner == this) {
        FormPlaner = nullptr;
    }
}

void TFormPlaner::BuildControls() {
    auto named = [](auto* widget, const char* name) {
        widget->setObjectName(name);
        return widget;
    };
    // Six columns and eleven rows, matching kColumns and kDefaultRows.
    Grid1 = named(new StringGrid(kColumns, kDefaultRows, this), "Grid1");
    Grid1->setAccessibleName("Plan table");
    Grid1->setGeometry(4, 4, 280, 265);
    QFont gridFont = Grid1->font();
    gridFont.setPixelSize(16);
    Grid1->setFont(gridFont);
    Grid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Grid1->SetRowHeights(24);

    Shape1 = named(new TPlanLoopMarker(this), "Shape1");
    Shape1->setAccessibleName("Loop marker");
    // Placed beside the grid at the same height, and hidden until the loop box is ticked.
    Shape1->setGeometry(288, 4, 12, 265);
    Shape1->hide();

    ButtonAddRow = named(new QPushButton("Add Row", this), "ButtonAddRow");
    ButtonAddRow->setGeometry(4, 274, 95, 26);
    ButtonSaveTable = named(new QPushButton("Save Table", this), "ButtonSaveTable");
    ButtonSaveTable->setGeometry(104, 274, 95, 26);
    ButtonLoadTable = named(new QPushButton("Load Table", this), "ButtonLoadTable");
    ButtonLoadTable->setGeometry(204, 274, 96, 26);

    ButtonFolder = named(new QPushButton("Folder", this), "ButtonFolder");
    ButtonFolder->setToolTip("Set save folder here");
    ButtonFolder->setGeometry(4, 306, 296, 26);
    EditName = named(new QLineEdit("FileName", this), "EditName");
    EditName->setAccessibleName("File name");
    QFont nameFont = EditName->font();
    nameFont.setPixelSize(16);
    EditName->setFont(nameFont);
    EditName->setGeometry(4, 338, 296, 28);

    // Laid out six to a row: button i goes to column i % 6 and row i / 6. "Clear" (index 15) lands
    // at x 4 + 3 * 50 = 154 and y 372 + 2 * 30 = 432.
    const std::array<const char*, 17> captions = {"M", "NGC", "IC", "1", "2", "3", "4",     "5",       "6",
                                                  "7", "8",   "9",  "0", "(", ")", "Clear", "Button17"};
    for (size_t i = 0; i < captions.size(); ++i) {
        const QString name = QString("Button%1").arg(i + 1);
        NameButtons[i] = new QPushButton(captions[i], this);
        NameButtons[i]->setObjectName(name);
        const int column = static_cast<int>(i % 6);
        const int row = static_cast<int>(i / 6);
        NameButtons[i]->setGeometry(4 + column * 50, 372 + row * 30, 46, 26);
    }
    // Index 15 is "Clear", drawn bold and struck through.
    QFont clearFont = NameButtons[15]->font();
    clearFont.setBold(true);
    clearFont.setStrikeOut(true);
    NameButtons[15]->setFont(clearFont);

    CheckBoxDark = named(new QCheckBox("Capture DarkFrame", this), "CheckBoxDark");
    CheckBoxDark->setGeometry(4, 466, 200, 22);
    CheckBoxHighSpeed = named(new QCheckBox("High Readout Speed", this), "CheckBoxHighSpeed");
    CheckBoxHighSpeed->setGeometry(4, 490, 200, 22);
    CheckBoxLoop = named(new QCheckBox("Color Wheel LOOP", this), "CheckBoxLoop");
    CheckBoxLoop->setGeometry(4, 514, 180, 22);
    SpinLoop = named(new QSpinBox(this), "SpinLoop");
    SpinLoop->setAccessibleName("Loops");
    // The spin starts at 2; a plan of one loop comes only from leaving the loop box unticked.
    SpinLoop->setRange(2, 50);
    SpinLoop->setValue(2);
    SpinLoop->setGeometry(190, 512, 60, 26);

    ButtonSTART = named(new QPushButton("Start", this), "ButtonSTART");
    ButtonSTART->setGeometry(4, 544, 145, 32);
    ButtonSTOP = named(new QPushButton("Force STOP", this), "ButtonSTOP");
    ButtonSTOP->setGeometry(155, 544, 145, 32);

    // Three panels; panel 0 carries the plan state text.
    StatusBar1 = named(new celvix::PanelStatusBar({60, 100, 50}, this), "StatusBar1");
    StatusBar1->setGeometry(0, 582, 305, 24);
}

void TFormPlaner::BuildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // Each action captures its own copy of the text and writes it through SetExposureCell.
    for (const PopupItem& item : kPopupItems) {
        QAction* action = PopupMenu1->addAction(item.caption);
        action->setObjectName(item.name);
        const QString text = item.text;
        celvix::handlers::Connect(action, &QAction::triggered, this, [this, text] { SetExposureCell(text); });
    }
    Grid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, so it is mapped to global coordinates for the
    // popup.
    connect(Grid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Grid1->viewport()->mapToGlobal(at)); });
}

void TFormPlaner::ConnectHandlers() {
    using celvix::handlers::Connect;
    // The editor depends only on the column; the row is ignored.
    Grid1->SetEditorTypeHandler([this](int column, int) { return Grid1GetEditorType(column); });
    Connect(Grid1, &StringGrid::cellSelected, this,
            [this](int column, int row) { Grid1SelectCell(column, row); });
    Connect(Grid1, &StringGrid::checkBoxChanged, this,
            [this](int, int row, bool) { Grid1CheckBoxChange(row); });
    Connect(ButtonAddRow, &QPushButton::clicked, this, &TFormPlaner::ButtonAddRowClick);
    Connect(ButtonSaveTable, &QPushButton::clicked, this, &TFormPlaner::ButtonSaveTableClick);
    Connect(ButtonLoadTable, &QPushButton::clicked, this, &TFormPlaner::ButtonLoadTableClick);
    Connect(ButtonFolder, &QPushButton::clicked, this, &TFormPlaner::ButtonFolderClick);
    Connect(ButtonSTART, &QPushButton::clicked, this, &TFormPlaner::ButtonSTARTClick);
    Connect(ButtonSTOP, &QPushButton::clicked, this, &TFormPlaner::ButtonSTOPClick);
    // Set from code too, as a click would be.
    Connect(CheckBoxDark, &QCheckBox::toggled, this, &TFormPlaner::CheckBoxDarkClick);
    Connect(CheckBoxHighSpeed, &QCheckBox::toggled, this, &TFormPlaner::CheckBoxHighSpeedClick);
    Connect(CheckBoxLoop, &QCheckBox::toggled, this, &TFormPlaner::CheckBoxLoopClick);
    Connect(Shape1, &TPlanLoopMarker::pressed, this, &TFormPlaner::Shape1MouseDown);
    // "M", "NGC" and "IC" start a name; the digits and brackets go on the end of it.
    for (size_t i = 0; i < 15; ++i) {
        QPushButton* button = NameButtons[i];
        Connect(button, &QPushButton::clicked, this, [this, button, i] {
            EditName->setText(i < 3 ? button->text() : EditName->text() + button->text());
        });
    }
    Connect(NameButtons[15], &QPushButton::clicked, this, [this] { EditName->setText(QString()); });
    // The seventeenth button only runs the table check.
    Connect(NameButtons[16], &QPushButton::clicked, this, &TFormPlaner::Button17Click);
}

void TFormPlaner::FormCreate() {
    // The spin is enabled only while the loop box is ticked, and CheckBoxLoopClick keeps it so.
    SpinLoop->setEnabled(CheckBoxLoop->isChecked());
    Grid1->SetRowCount(kDefaultRows);
    for (int column = 0; column < kColumns; ++column) {
        Grid1->SetCell(column, 0, kTitles[static_cast<size_t>(column)]);
        Grid1->SetColWidth(column, kWidths[static_cast<size_t>(column)]);
    }
    for (int row = 1; row < kDefaultRows; ++row) {
        FillPlanRow(row);
    }
}

// Each new row gets its number, an unticked box, BIN 1, 1 second, Repeat 1 and CFW 0.
void TFormPlaner::FillPlanRow(int row) {
    Grid1->SetCell(0, row, QString::number(row));
    Grid1->AddCheckBox(kUseColumn, row, false);
    Grid1->SetCell(kBinColumn, row, "1");
    Grid1->SetCell(kExpTimeColumn, row, "1");
    Grid1->SetCell(kRepeatColumn, row, "1");
    Grid1->SetCell(kCfwColumn, row, "0");
}

// Unchecking fires CheckBoxDarkClick through `toggled`, which shows nothing for an unchecked box.
void TFormPlaner::FormClose() {
    // Dark frames end when the planner is closed.
    CheckBoxDark->setChecked(false);
}

// FormClose runs through handlers::Run, and the close is accepted whatever it does.
void TFormPlaner::closeEvent(QCloseEvent* event) {
    celvix::handlers::Run([this] { FormClose(); });
    event->accept();
}

// The BIN, Repeat and CFW editors use the same bounds that ValidatePlanTable enforces: 1..4,
// 1..999 and 0..5. The exposure cell gets a Float editor, and the other columns get the default
// spec.
StringGrid::EditorSpec TFormPlaner::Grid1GetEditorType(int column) const {
    switch (column) {
        case kBinColumn:
            return {StringGrid::EditorKind::Spin, 1, 4, 1};
        case kExpTimeColumn:
            return {StringGrid::EditorKind::Float, 0, 0, 0};
        case kRepeatColumn:
            return {StringGrid::EditorKind::Spin, 1, 999, 1};
        case kCfwColumn:
            return {StringGrid::EditorKind::Spin, 0, 5, 0};
        default:
            return {};
    }
}

// Remembered so that a popup choice knows which cell it is aimed at.
void TFormPlaner::Grid1SelectCell(int column, int row) {
    PlanColIndex = column;
    PlanRowIndex = row;
}

void TFormPlaner::Grid1CheckBoxChange(int row) {
    PaintPlanRow(row, Grid1->CheckBoxState(kUseColumn, row) ? plan::kPlanRowEnabledColour
                                                            : plan::kPlanRowDisabledColour);
}

void TFormPlaner::PaintPlanRow(int row, const plan::RowColour& colour) {
    // Colours every column of the row, 0 to kColumns - 1.
    Grid1->ColorRect(0, row, kColumns - 1, row, ToQColor(colour));
}

void TFormPlaner::ButtonAddRowClick() {
    // The title row is not counted, so a grid of 1000 rows (999 plan rows) takes no more.
    if (Grid1->RowCount() - 1 >= kTableLimits.maxRows) {
        ShowMessage(QString("The table holds at most %1 rows.").arg(kTableLimits.maxRows), kErrorCaption);
        return;
    }
    Grid1->AddRow();
    FillPlanRow(Grid1->RowCount() - 1);
}

// A popup choice changes nothing unless the grid has focus and the last selected cell is an
// exposure cell in a plan row.
void TFormPlaner::SetExposureCell(const QString& text) {
    if (!Grid1->hasFocus() || PlanColIndex != kExpTimeColumn || PlanRowIndex < 1 ||
        PlanRowIndex >= Grid1->RowCount()) {
        return;
    }
    Grid1->SetCell(kExpTimeColumn, PlanRowIndex, text);
}

void TFormPlaner::ButtonFolderClick() {
    const std::optional<QString> folder = celvix::Prompts().SelectFolder(ButtonFolder->toolTip(), QString());
    if (folder && !folder->isEmpty()) {
        // Native separators plus a trailing separator, so the button text plus the name forms the
        // file head directly.
        ButtonFolder->setText(QDir::toNativeSeparators(*folder) + QDir::separator());
    }
}

void TFormPlaner::CheckBoxDarkClick() {
    if (CheckBoxDark->isChecked()) {
        ShowMessage("Warn:This is dark frame capture.The shutter will not open during exposuring",
                    kConfirmCaption);
    }
}

void TFormPlaner::CheckBoxHighSpeedClick() {
    if (CheckBoxHighSpeed->isChecked()) {
        ShowMessage("Warn:High Readout Speed will increase readout noise", kConfirmCaption);
    }
}

void TFormPlaner::CheckBoxLoopClick() {
    Shape1->setVisible(CheckBoxLoop->isChecked());
    SpinLoop->setEnabled(CheckBoxLoop->isChecked());
}

// A press cycles through the four colours and wraps from the last to the first. Any colour not in
// the list resets to the first.
void TFormPlaner::Shape1MouseDown() {
    for (size_t i = 0; i < kMarkerColours.size(); ++i) {
        if (Shape1->Colour() == kMarkerColours[i]) {
            Shape1->SetColour(kMarkerColours[(i + 1) % kMarkerColours.size()]);
            return;
        }
    }
    Shape1->SetColour(kMarkerColours[0]);
}

void TFormPlaner::Button17Click() {
    ValidatePlanTable();
}

void TFormPlaner::ButtonSaveTableClick() {
    celvix::FileDialogRequest request;
    request.filter = kTableFilter;
    // The file written is the chosen name with ".PLN" after it.
    request.confirmOverwrite = false;
    const std::optional<QString> chosen = celvix::Prompts().SaveFileName(request);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    // For a chosen name "night", the file written is "night.PLN".
    const celvix::GridFileResult saved =
        Grid1->SaveToBinFile(QFile::encodeName(*chosen + ".PLN").toStdString());
    if (!saved.ok) {
        ShowMessage("The table could not be saved.\n" + saved.message, kErrorCaption);
    }
}

void TFormPlaner::ButtonLoadTableClick() {
    celvix::FileDialogRequest request;
    request.filter = kTableFilter;
    const std::optional<QString> chosen = celvix::Prompts().OpenFileName(request);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const celvix::GridFileResult loaded = Grid1->LoadFromBinFile(QFile::encodeName(*chosen).toStdString(),
                                                                 kTableLimits, celvix::files::FoundBy::kUser);
    if (!loaded.ok) {
        ShowMessage(loaded.message + "\nThe table is left as it was.", kErrorCaption);
    }
}

// Walks the plan rows in order and checks BIN, exposure, Repeat and CFW in that order. At the
// first cell that is not a number it shows a message and returns false; corrections already made
// to earlier cells and rows stay. Values outside their range are rewritten to the nearest bound,
// and ticked rows whose binning is unavailable are unticked. True only when every row parsed.
bool TFormPlaner::ValidatePlanTable() {
    // The error message names the row and the column title.
    auto read = [this](int column, int row, auto parse) {
        auto value = parse(Grid1->Cell(column, row));
        if (!value) {
            ShowMessage(QString("Row %1, column %2: \"%3\" is not a number.")
                            .arg(row)
                            .arg(kTitles[static_cast<size_t>(column)], Grid1->Cell(column, row)),
                        kErrorCaption);
        }
        return value;
    };
    auto seconds = [](const QString& text) { return plan::SecondsTextToMs(text.toStdString()); };
    // Only out-of-range cells are rewritten; a value in range stays as typed, so " 3 " is kept as
    // it is.
    auto clampCell = [this](int column, int row, int64_t value, int64_t low, int64_t high) {
        if (value > high) {
            Grid1->SetCell(column, row, QString::number(high));
        } else if (value < low) {
            Grid1->SetCell(column, row, QString::number(low));
        }
    };
    bool complete = true;
    for (int row = 1; row < Grid1->RowCount() && complete; ++row) {
        const std::optional<int32_t> bin = read(kBinColumn, row, ParseWhole);
        if (!bin) {
            complete = false;
            break;
        }
        clampCell(kBinColumn, row, *bin, 1, 4);
        // The clamped value is used because the check above has just rewritten any out-of-range
        // cell to it.
        const int32_t correctedBin = std::clamp(*bin, 1, 4);
        // Only ticked rows are checked, and only when a binAvailable callback is set; an
        // unavailable binning unticks the row.
        if (Grid1->CheckBoxState(kUseColumn, row) && links_.binAvailable) {
            Grid1->SetCheckBoxState(kUseColumn, row, links_.binAvailable(correctedBin));
        }
        PaintPlanRow(row, Grid1->CheckBoxState(kUseColumn, row) ? plan::kPlanRowEnabledColour
                                                                : plan::kPlanRowDisabledColour);
        const std::optional<int64_t> exposureMs = read(kExpTimeColumn, row, seconds);
        if (!exposureMs) {
            complete = false;
            break;
        }
        // Compared in whole milliseconds, as they are handed over.
        if (*exposureMs > kMaxExposureMs) {
            Grid1->SetCell(kExpTimeColumn, row, "3600");
        } else if (*exposureMs < 0) {
            Grid1->SetCell(kExpTimeColumn, row, "0");
        }
        const std::optional<int32_t> repeat = read(kRepeatColumn, row, ParseWhole);
        if (!repeat) {
            complete = false;
            break;
        }
        clampCell(kRepeatColumn, row, *repeat, 1, 999);
        const std::optional<int32_t> cfw = read(kCfwColumn, row, ParseWhole);
        if (!cfw) {
            complete = false;
            break;
        }
        clampCell(kCfwColumn, row, *cfw, 0, 5);
    }
    // Repaints the grid so the row colours and rewritten cells show.
    Grid1->viewport()->update();
    return complete;
}

bool TFormPlaner::WriteScript() {
    plan::PlanScript script;
    // The head is the folder text plus the name, for example "/sky/" + "M31" gives "/sky/M31".
    script.fileHead = (ButtonFolder->text() + EditName->text()).toStdString();
    // An unticked loop box hands over a single loop whatever the spin shows.
    script.loop = CheckBoxLoop->isChecked() ? SpinLoop->value() : 1;
    for (int row = 1; row < Grid1->RowCount(); ++row) {
        plan::PlanRow planRow;
        planRow.enabled = Grid1->CheckBoxState(kUseColumn, row);
        // Defaults apply only to cells that do not parse. After ValidatePlanTable every cell
        // parses, and exposures are within 0 to 3,600,000 ms, so the int32 cast keeps the value.
        planRow.bin = ParseWhole(Grid1->Cell(kBinColumn, row)).value_or(plan::kDefaultBin);
        planRow.exposureMs =
            static_cast<int32_t>(plan::SecondsTextToMs(Grid1->Cell(kExpTimeColumn, row).toStdString())
                                     .value_or(plan::kDefaultExposureMs));
        planRow.repeat = ParseWhole(Grid1->Cell(kRepeatColumn, row)).value_or(plan::kDefaultRepeat);
        planRow.color = ParseWhole(Grid1->Cell(kCfwColumn, row)).value_or(plan::kDefaultColor);
        script.rows.push_back(planRow);
    }
    std::string error;
    if (!plan::WritePlanScript(links_.scriptPath, script, error)) {
        // The writer's error text is taken as local 8-bit text.
        ShowMessage(QString("The plan could not be handed over: %1\nIt has not been started.")
                        .arg(QString::fromLocal8Bit(error.c_str())),
                    kErrorCaption);
        return false;
    }
    return true;
}

void TFormPlaner::ButtonSTARTClick() {
    const QString head = ButtonFolder->text() + EditName->text();
    // The head's folder is checked first; validation and the write happen only if it can be
    // written.
    if (!celvix::CanWriteFile(QFile::encodeName(head).toStdString())) {
        ShowMessage("This folder can not be writen,Please select another folder", kErrorCaption);
        return;
    }
    if (!ValidatePlanTable() || !WriteScript()) {
        return;
    }
    // "Begin" is set last, so the runner never sees it before the file is written.
    SetStateText(QString::fromLatin1(plan::kStateBegin));
}

void TFormPlaner::ButtonSTOPClick() {
    // Overwrites panel 0 whatever state it held.
    SetStateText(QString::fromLatin1(plan::kStateForceStop));
}

QString TFormPlaner::StateText() const {
    return StatusBar1->PanelText(0);
}

void TFormPlaner::SetStateText(const QString& text) {
    StatusBar1->SetPanelText(0, text);
}

bool TFormPlaner::PlanRunning() const {
    // True only while the text is exactly "Capture...", not in the "Begin" or "Done" states.
    return StateText() == QString::fromLatin1(plan::kStateCapturing);
}
