/*
 * A window holding a 4 x 60 string grid of FITS header keywords, values, types and descriptions,
 * kept in a CSV file. On creation FormCreate loads the file, then overwrites rows 1 to 44 with the
 * built-in keyword, type and description, blanks rows 45 to 48 except the value, and checks every
 * row. Each cell edit rechecks its row and flags the first problem found. Closing the window, or
 * ProgramEnding while it is visible, saves the grid back, unless the load failed; keepFile_ then
 * blocks writing over the file.
 */
#include "app/view/FitHeaderEditor.h"

#include <QCloseEvent>
#include <QFile>
#include <array>
#include <filesystem>
#include <optional>

#include "app/view/FitsKeywordCheck.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/StringGrid.h"

// Cleared by the destructor only while it still points to the instance being destroyed.
TFormfitheader* Formfitheader = nullptr;

namespace {

constexpr int kColumns = 4;
constexpr int kRows = 60;
constexpr int kKeywordColumn = 0;
constexpr int kValueColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kCommentColumn = 3;
// Rows whose keyword, type and description are emptied at creation.
constexpr int kFirstEmptiedRow = 45;
constexpr int kLastEmptiedRow = 48;

struct BuiltInRow {
    const char* keyword;
    const char* type;
    const char* description;
};

constexpr std::array<BuiltInRow, 44> kBuiltInRows = {{
    {"AUTHOR", "TSTRING", "author of the data"},
    {"TELESCOP", "TSTRING", "name of telescope"},
    {"Camera", "TSTRING", "Camera model"},
    {"SITELONG", "TSTRING", "longitude"},
    {"SITENAME", "TSTRING", "name of the spot for photography"},
    {"SITELAT", "TSTRING", "latitude"},
    {"SWCREATE", "TSTRING", "Description"},
    {"SITEELVE", "TSTRING", "altitude"},
    {"OBSERVER", "TSTRING", "observer who acquired the data"},
    {"BUNIT", "TSTRING", "physical units of the array values"},
    {"CDELTn", "TDOUBLE", "coordinate increment along axis"},
    {"CROTAn", "TDOUBLE", "coordinate system rotation angle"},
    {"CRPIXn", "TDOUBLE", "coordinate system reference pixel"},
    {"CRVALn", "TDOUBLE", "coordinate system value at reference pixel"},
    {"CTYPEn", "TSTRING", "name of the coordinate axis"},
    {"EPOCH", "TDOUBLE", "equinox of celestial coordinate system"},
    {"EQUINOX", "TDOUBLE", "equinox of celestial coordinate system"},
    {"EXTEND", "TLOGICAL", "may the FITS file contain extensions?"},
    {"EXTLEVEL", "TINT", "hierarchical level of the extension"},
    {"EXTNAME", "TSTRING", "name of the extension"},
    {"EXTVER", "TINT", "version of the extension"},
    {"GCOUNT", "TINT", "group count"},
    {"GROUPS", "TLOGICAL", "indicates random groups structure"},
    {"HISTORY", "TSTRING", "processing history of the data"},
    {"INSTRUME", "TSTRING", "name of instrument"},
    {"OBJECT", "TSTRING", "name of observed object"},
    {"ORIGIN", "TSTRING", "organization responsible for the data"},
    {"PCOUNT", "TINT", "parameter count"},
    {"PSCALn", "TDOUBLE", "parameter scaling factor"},
    {"PTYPEn", "TSTRING", "name of random groups parameter"},
    {"PZEROn", "TDOUBLE", "parameter scaling zero point "},
    {"REFERENC", "TSTRING", "bibliographic reference"},
    {"TBCOLn", "TINT", "begining column number"},
    {"TDIMn", "TSTRING", "dimensionality of the array"},
    {"TDISPn", "TSTRING", "display format"},
    {"TFIELDS", "TINT", "number of columns in the table"},
    {"TFORMn", "TSTRING", "column data format"},
    {"THEAP", "TINT", "offset to starting data heap address"},
    {"TNULLn", "TSTRING", "value used to indicate undefined table element"},
    {"TSCALn", "TDOUBLE", "linear data scaling factor"},
    {"TTYPEn", "TSTRING", "column name"},
    {"TUNITn", "TSTRING", "column units"},
    {"TZEROn", "TDOUBLE", "column scaling zero point"},
    {"XTENSION", "TSTRING", "marks beginning of new HDU"},
}};

constexpr std::array<const char*, kColumns> kHeadings = {"KeyWords", "Value", "DataType", "Description"};

// Value, and any field the switch does not list, flag the value column.
int ColumnOf(celvix::FitsRowField field) {
    switch (field) {
        case celvix::FitsRowField::Keyword:
            return kKeywordColumn;
        case celvix::FitsRowField::Type:
            return kTypeColumn;
        case celvix::FitsRowField::Comment:
            return kCommentColumn;
        case celvix::FitsRowField::Value:
            break;
    }
    return kValueColumn;
}

void ShowError(const QString& text) {
    celvix::Prompts().ShowMessage(text, "ERROR");
}

}  // namespace

TFormfitheader::TFormfitheader(std::string csvPath, QWidget* parent)
    : QWidget(parent, Qt::Window), csvPath_(std::move(csvPath)) {
    setObjectName("Formfitheader");
    setWindowTitle("FIT HEADER");
    resize(538, 464);
    advstrngridfit = new celvix::StringGrid(kColumns, kRows, this);
    advstrngridfit->setObjectName("advstrngridfit");
    advstrngridfit->setAccessibleName("FIT header keywords");
    advstrngridfit->setGeometry(0, 0, 538, 464);
    const std::array<int, kColumns> widths = {64, 74, 64, 64};
    for (int column = 0; column < kColumns; ++column) {
        advstrngridfit->SetColWidth(column, widths[static_cast<size_t>(column)]);
    }
    advstrngridfit->SetRowHeights(22);
    celvix::handlers::Connect(advstrngridfit, &celvix::StringGrid::cellEdited, this,
                              [this](int, int row) { CheckRow(row); });
    FormCreate();
}

TFormfitheader::~TFormfitheader() {
    if (Formfitheader == this) {
        Formfitheader = nullptr;
    }
}

void TFormfitheader::FormCreate() {
    std::error_code error;
    // The error_code form does not throw, so a filesystem error is treated as no file. The grid
    // then starts empty, keepFile_ stays false, and closing writes a new file.
    if (std::filesystem::exists(csvPath_, error)) {
        const celvix::GridFileResult loaded =
            advstrngridfit->LoadFromCSV(csvPath_, kRows, celvix::files::FoundBy::kProgram);
        if (!loaded.ok) {
            keepFile_ = true;
            ShowError(
                "The FIT header values could not be read, so they start empty and the file is not written "
                "over.\n" +
                loaded.message);
        }
    }
    // Whatever the file held, the table has all its rows.
    advstrngridfit->SetRowCount(kRows);
    for (int column = 0; column < kColumns; ++column) {
        advstrngridfit->SetCell(column, 0, kHeadings[static_cast<size_t>(column)]);
    }
    // Written after the load, so the file's keyword, type and description in rows 1 to 44 are
    // replaced, and only its values survive.
    for (size_t i = 0; i < kBuiltInRows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        advstrngridfit->SetCell(kKeywordColumn, row, kBuiltInRows[i].keyword);
        advstrngridfit->SetCell(kTypeColumn, row, kBuiltInRows[i].type);
        advstrngridfit->SetCell(kCommentColumn, row, kBuiltInRows[i].description);
    }
    for (int row = kFirstEmptiedRow; row <= kLastEmptiedRow; ++row) {
        advstrngridfit->SetCell(kKeywordColumn, row, QString());
        advstrngridfit->SetCell(kTypeColumn, row, QString());
        advstrngridfit->SetCell(kCommentColumn, row, QString());
    }
    // Runs after all cells are filled, so the flags reflect the loaded values.
    CheckAllRows();
}

void TFormfitheader::FormClose() {
    if (keepFile_) {
        ShowError(
            QString("The FIT header values are not saved: %1 could not be read at start and is not written "
                    "over.")
                .arg(QFile::decodeName(csvPath_.c_str())));
        return;
    }
    // Reached both when the window closes and from ProgramEnding.
    const celvix::GridFileResult saved = advstrngridfit->SaveToCSV(csvPath_);
    if (!saved.ok) {
        ShowError("The FIT header values could not be saved.\n" + saved.message);
    }
}

// Only a visible window saves here. A window already closed saved in closeEvent.
void TFormfitheader::ProgramEnding() {
    if (isVisible()) {
        FormClose();
    }
}

void TFormfitheader::closeEvent(QCloseEvent* event) {
    // The event is accepted whatever the save does, so the window closes even when saving failed
    // and only the error message remains.
    celvix::handlers::Run([this] { FormClose(); });
    event->accept();
}

// Fills the fields in keyword, value, type, comment order.
celvix::FitsKeywordRow TFormfitheader::RowAt(int row) const {
    return {advstrngridfit->Cell(kKeywordColumn, row).toStdString(),
            advstrngridfit->Cell(kValueColumn, row).toStdString(),
            advstrngridfit->Cell(kTypeColumn, row).toStdString(),
            advstrngridfit->Cell(kCommentColumn, row).toStdString()};
}

std::vector<celvix::FitsKeywordRow> TFormfitheader::Rows() const {
    std::vector<celvix::FitsKeywordRow> rows;
    // Starts at row 1 to skip the headings. Rows after an empty keyword are included too.
    for (int row = 1; row < advstrngridfit->RowCount(); ++row) {
        rows.push_back(RowAt(row));
    }
    return rows;
}

void TFormfitheader::CheckRow(int row) {
    if (row < 1 || row >= advstrngridfit->RowCount()) {
        return;
    }
    // Flags are cleared first, so a flag disappears once its row is corrected or stops being
    // checked.
    for (int column = 0; column < kColumns; ++column) {
        advstrngridfit->SetCellFlag(column, row, QString());
    }
    // Rows below the first empty keyword never reach a file.
    for (int above = 1; above <= row; ++above) {
        if (advstrngridfit->Cell(kKeywordColumn, above).isEmpty()) {
            return;
        }
    }
    if (const std::optional<celvix::FitsRowProblem> problem = celvix::CheckFitsKeywordRow(RowAt(row))) {
        // Only the one problem the check returns is flagged, in the column of its field.
        advstrngridfit->SetCellFlag(ColumnOf(problem->field), row, QString::fromStdString(problem->message));
    }
}

void TFormfitheader::CheckAllRows() {
    for (int row = 1; row < advstrngridfit->RowCount(); ++row) {
        CheckRow(row);
    }
}
