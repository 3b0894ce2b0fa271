/*
 * A text grid whose row 0 is the horizontal header and whose rows from 1 on are table rows shifted
 * down by one, so every public method takes and emits these grid rows. Extra item roles hold a
 * per-cell colour, a problem flag and a check-box mark. StringGridCell reads them back to paint,
 * give tooltips and notify, and StringGridDelegate builds editors from the owner's EditorFor
 * callback. Snapshot and Restore carry the whole state to and from a table file, while the CSV
 * methods carry text only; both kinds of file go through the shared read and replace helpers.
 */
#include "platform/widgets/StringGrid.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <algorithm>
#include <variant>

#include "platform/files/UserFiles.h"

namespace celvix {

namespace {

// These roles are stored on the items beside their text. Body cells read them in
// StringGridCell::data. Header items are plain items, so they only store them.
constexpr int kFixedRole = Qt::UserRole + 1;
constexpr int kColourRole = Qt::UserRole + 2;
constexpr int kFlagRole = Qt::UserRole + 3;
constexpr int kCheckBoxRole = Qt::UserRole + 4;

// The largest text file the grid reads or writes over; a file of 60 short lines is far below it.
constexpr size_t kMaxCsvBytes = 1 << 20;

const QColor kFlagColour(255, 170, 170);

// Weighted brightness in thousandths, below 128 counting as dark. Example: (0, 0, 255) scores
// 29070 and is dark, so its text turns white; kFlagColour scores 195415 and is not dark.
bool IsDark(const QColor& colour) {
    return 299 * colour.red() + 587 * colour.green() + 114 * colour.blue() < 128 * 1000;
}

// Gives "<what> <path>: <reason>", with the path decoded from the local 8-bit encoding.
QString FileProblem(const QString& what, const std::string& path, const QString& reason) {
    return QString("%1 %2: %3").arg(what, QString::fromLocal8Bit(path.c_str()), reason);
}

// A file that was not read: "Cannot read <file>: the file is not a regular file."
QString ReadProblem(const QString& what, const files::ReadOutcome& file) {
    return FileProblem(what, file.name, QString::fromLocal8Bit(("the file " + file.reason).c_str()) + ".");
}

// maxEarlierBytes is handed on to files::ReplaceFile unchanged. On failure, its error text comes
// back with a full stop added.
GridFileResult Replace(const std::string& path, const std::string& content, size_t maxEarlierBytes) {
    std::string error;
    files::ReplaceOptions options;
    options.maxEarlierBytes = maxEarlierBytes;
    if (!files::ReplaceFile(path, content, error, options)) {
        return {false, QString::fromLocal8Bit(error.c_str()) + "."};
    }
    return {true, {}};
}

}  // namespace

// A cell of the grid: paints its flag or colour, and names itself to assistive tools.
class StringGridCell : public QTableWidgetItem {
  public:
    // Cells in column 0 are fixed: enabled but neither selectable nor editable, and painted in the
    // button colour unless coloured or flagged.
    explicit StringGridCell(bool fixed) {
        setData(kFixedRole, fixed);
        setFlags(fixed ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable));
    }

    QVariant data(int role) const override {
        switch (role) {
            case Qt::BackgroundRole:
                // Background picks a colour by precedence, and an invalid colour falls through to
                // the item's own data.
                if (QColor background = Background(); background.isValid()) {
                    return QBrush(background);
                }
                break;
            case Qt::ForegroundRole:
                // White text only over a background that IsDark calls dark, so text stays readable
                // on coloured cells.
                if (QColor background = Background(); background.isValid() && IsDark(background)) {
                    return QBrush(Qt::white);
                }
                break;
            case Qt::ToolTipRole:
            case Qt::AccessibleDescriptionRole:
                // A flagged cell shows its problem text as tooltip and accessible description. An
                // unflagged one keeps whatever the base item holds.
                if (QString flag = QTableWidgetItem::data(kFlagRole).toString(); !flag.isEmpty()) {
                    return flag;
                }
                break;
            case Qt::AccessibleTextRole:
                if (auto* grid = qobject_cast<StringGrid*>(tableWidget()); grid != nullptr) {
                    // row() is the table row, so row() + 1 turns it into the grid row the grid's
                    // methods expect.
                    return grid->CellAccessibleName(column(), row() + 1);
                }
                break;
            default:
                break;
        }
        return QTableWidgetItem::data(role);
    }

    void setData(int role, const QVariant& value) override {
        // The test runs before the base setData because the old check state is gone afterwards.
        // Only cells marked as check boxes whose state really changes notify the grid.
        const bool checkChange = role == Qt::CheckStateRole &&
                                 QTableWidgetItem::data(kCheckBoxRole).toBool() &&
                                 QTableWidgetItem::data(role) != value;
        QTableWidgetItem::setData(role, value);
        if (checkChange) {
            if (auto* grid = qobject_cast<StringGrid*>(tableWidget()); grid != nullptr) {
                grid->NotifyCheckBox(this);
            }
        }
    }

  private:
    QColor Background() const {
        // The flag colour beats a set colour, which beats the fixed-cell colour; with none of them
        // the result is invalid, meaning no background of its own.
        if (!QTableWidgetItem::data(kFlagRole).toString().isEmpty()) {
            return kFlagColour;
        }
        const QVariant colour = QTableWidgetItem::data(kColourRole);
        if (colour.isValid()) {
            return colour.value<QColor>();
        }
        if (QTableWidgetItem::data(kFixedRole).toBool() && tableWidget() != nullptr) {
            return tableWidget()->palette().color(QPalette::Button);
        }
        return {};
    }
};

// Opens the editor the grid's owner chooses for a cell.
class StringGridDelegate : public QStyledItemDelegate {
  public:
    explicit StringGridDelegate(StringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // The callback is asked with the grid row. Spin and Float get their own editors, and any
        // other kind gets the default editor.
        const StringGrid::EditorSpec spec = grid_->EditorFor(index.column(), index.row() + 1);
        QWidget* editor = nullptr;
        if (spec.kind == StringGrid::EditorKind::Spin) {
            auto* spin = new QSpinBox(parent);
            spin->setRange(spec.minimum, spec.maximum);
            editor = spin;
        } else if (spec.kind == StringGrid::EditorKind::Float) {
            auto* edit = new QLineEdit(parent);
            // Digits with one decimal point, read the same in every locale.
            static const QRegularExpression kDecimal("[-+]?[0-9]*\\.?[0-9]*");
            edit->setValidator(new QRegularExpressionValidator(kDecimal, edit));
            editor = edit;
        } else {
            editor = QStyledItemDelegate::createEditor(parent, option, index);
        }
        // The editor is named after the cell's header and row label, so assistive tools can tell
        // which cell is being edited.
        editor->setAccessibleName(grid_->CellLabel(index.column(), index.row() + 1));
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* spin = qobject_cast<QSpinBox*>(editor); spin != nullptr) {
            bool ok = false;
            // Text that is not a whole number, such as an empty cell, starts the spin box at the
            // spec's value instead.
            const int value = text.trimmed().toInt(&ok);
            spin->setValue(ok ? value : grid_->EditorFor(index.column(), index.row() + 1).value);
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit != nullptr) {
            edit->setText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* spin = qobject_cast<QSpinBox*>(editor); spin != nullptr) {
            // interpretText takes in digits still being typed, so they are not lost when the
            // editor closes. The value is stored as decimal text.
            spin->interpretText();
            model->setData(index, QString::number(spin->value()), Qt::EditRole);
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor); edit != nullptr) {
            model->setData(index, edit->text(), Qt::EditRole);
        } else {
            QStyledItemDelegate::setModelData(editor, model, index);
        }
        // Fires after every commit, even when the text is unchanged, with the grid row.
        emit grid_->cellEdited(index.column(), index.row() + 1);
    }

  private:
    StringGrid* grid_;
};

// Example: StringGrid(3, 5) gets 3 columns and 4 table rows, which are grid rows 1..4 under header
// row 0. There is always at least one column.
StringGrid::StringGrid(int columns, int rows, QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new StringGridDelegate(this));
    // The row number column is hidden because the grid's own column 0 serves as its row labels.
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    // Narrow columns such as a row number keep the width they are given.
    horizontalHeader()->setMinimumSectionSize(4);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setColumnCount(std::max(1, columns));
    setRowCount(std::max(0, rows - 1));
    // Every position gets an item here, so the other methods can take ItemAt's result for granted
    // inside the grid.
    FillMissingItems();
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int column, int, int) {
        // The current cell can become none, with -1 indices, and that case emits nothing.
        if (row >= 0 && column >= 0) {
            emit cellSelected(column, row + 1);
        }
    });
}

void StringGrid::SetColCount(int columns) {
    setColumnCount(std::max(1, columns));
    FillMissingItems();
}

void StringGrid::SetRowCount(int rows) {
    // rows counts the header row too, so one table row fewer is created. Values below 1 leave only
    // the header.
    setRowCount(std::max(0, rows - 1));
    FillMissingItems();
}

void StringGrid::AddRow() {
    SetRowCount(RowCount() + 1);
}

bool StringGrid::InGrid(int column, int row) const {
    return column >= 0 && column < ColCount() && row >= 0 && row < RowCount();
}

QTableWidgetItem* StringGrid::ItemAt(int column, int row) const {
    if (!InGrid(column, row)) {
        return nullptr;
    }
    // Row 0 reads the header item, and any other row reads table row - 1.
    return row == 0 ? horizontalHeaderItem(column) : item(row - 1, column);
}

void StringGrid::FillMissingItems() {
    for (int column = 0; column < columnCount(); ++column) {
        if (horizontalHeaderItem(column) == nullptr) {
            setHorizontalHeaderItem(column, new QTableWidgetItem(QString()));
        }
        for (int row = 0; row < rowCount(); ++row) {
            if (item(row, column) == nullptr) {
                // New items in column 0 are fixed. Items that already exist keep their data, so
                // growing the grid never clears cells.
                setItem(row, column, new StringGridCell(column == 0));
            }
        }
    }
    // Added rows get the height set by SetRowHeights as well; a height of zero or less leaves rows
    // as they are.
    if (rowHeight_ > 0) {
        for (int row = 0; row < rowCount(); ++row) {
            setRowHeight(row, rowHeight_);
        }
    }
}

QString StringGrid::Cell(int column, int row) const {
    const QTableWidgetItem* cell = ItemAt(column, row);
    return cell != nullptr ? cell->text() : QString();
}

void StringGrid::SetCell(int column, int row, const QString& text) {
    if (QTableWidgetItem* cell = ItemAt(column, row); cell != nullptr) {
        cell->setText(text);
    }
}

void StringGrid::SetRowHeights(int height) {
    rowHeight_ = height;
    // The minimum section size is lowered when height is below it, so rows can actually be that
    // short. The header is made at least that tall as well.
    verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setMinimumHeight(height);
    FillMissingItems();
}

int StringGrid::RowHeight(int row) const {
    if (row == 0) {
        // The header's height is its size hint, not a set height.
        return horizontalHeader()->sizeHint().height();
    }
    return row > 0 && row < RowCount() ? rowHeight(row - 1) : 0;
}

void StringGrid::AddCheckBox(int column, int row, bool checked) {
    // Header cells never get a check box.
    QTableWidgetItem* cell = row > 0 ? ItemAt(column, row) : nullptr;
    if (cell == nullptr) {
        return;
    }
    // settingFromCode_ keeps NotifyCheckBox quiet, so only a user's click emits checkBoxChanged.
    settingFromCode_ = true;
    cell->setData(kCheckBoxRole, true);
    // The text can no longer be edited, so a click toggles the box instead of opening an editor.
    cell->setFlags((cell->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    settingFromCode_ = false;
}

bool StringGrid::HasCheckBox(int column, int row) const {
    const QTableWidgetItem* cell = ItemAt(column, row);
    return cell != nullptr && cell->data(kCheckBoxRole).toBool();
}

bool StringGrid::CheckBoxState(int column, int row) const {
    return HasCheckBox(column, row) && ItemAt(column, row)->checkState() == Qt::Checked;
}

void StringGrid::SetCheckBoxState(int column, int row, bool checked) {
    if (!HasCheckBox(column, row)) {
        return;
    }
    settingFromCode_ = true;
    ItemAt(column, row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    settingFromCode_ = false;
}

void StringGrid::NotifyCheckBox(const QTableWidgetItem* cell) {
    if (!settingFromCode_) {
        // row() + 1 reports the grid row, the same numbering the setters take.
        emit checkBoxChanged(cell->column(), cell->row() + 1, cell->checkState() == Qt::Checked);
    }
}

void StringGrid::ColorRect(int column1, int row1, int column2, int row2, const QColor& colour) {
    // Both corners are inclusive and clipped to the grid, and a reversed rectangle colours
    // nothing. Example: (1, 2, 3, 2) colours three cells of row 2.
    for (int row = std::max(0, row1); row <= std::min(row2, RowCount() - 1); ++row) {
        for (int column = std::max(0, column1); column <= std::min(column2, ColCount() - 1); ++column) {
            ItemAt(column, row)->setData(kColourRole, colour);
        }
    }
}

QColor StringGrid::CellColour(int column, int row) const {
    const QTableWidgetItem* cell = ItemAt(column, row);
    if (cell == nullptr) {
        return {};
    }
    const QVariant colour = cell->data(kColourRole);
    return colour.isValid() ? colour.value<QColor>() : QColor();
}

void StringGrid::SetCellFlag(int column, int row, const QString& problem) {
    if (QTableWidgetItem* cell = ItemAt(column, row); cell != nullptr) {
        // An empty problem stores an invalid value, which clears the flag, and Background then
        // falls back to the colour.
        cell->setData(kFlagRole, problem.isEmpty() ? QVariant() : QVariant(problem));
    }
}

QString StringGrid::CellFlag(int column, int row) const {
    const QTableWidgetItem* cell = ItemAt(column, row);
    return cell != nullptr ? cell->data(kFlagRole).toString() : QString();
}

StringGrid::EditorSpec StringGrid::EditorFor(int column, int row) const {
    // With no callback set, every cell gets a default-built EditorSpec.
    return editorType_ ? editorType_(column, row) : EditorSpec{};
}

QString StringGrid::CellAccessibleName(int column, int row) const {
    const QString text = Cell(column, row);
    return text.isEmpty() ? CellLabel(column, row) : text;
}

// The column's header text, followed by the row's label from column 0 when there is one. Example:
// header "Depth" over a row labelled "Leg 2" gives "Depth Leg 2"; with both empty, column 2 of row
// 3 gives "Cell 2, 3".
QString StringGrid::CellLabel(int column, int row) const {
    QString name = Cell(column, 0);
    if (row > 0 && column > 0 && !Cell(0, row).isEmpty()) {
        name += (name.isEmpty() ? "" : " ") + Cell(0, row);
    }
    return name.isEmpty() ? QString("Cell %1, %2").arg(column).arg(row) : name;
}

GridFileResult StringGrid::LoadFromCSV(const std::string& path, int maxRows, files::FoundBy foundBy) {
    // Reading stops at kMaxCsvBytes. A file that is not read leaves the grid untouched and returns
    // the reason.
    const files::ReadOutcome file = files::ReadRegularFile(path, kMaxCsvBytes, foundBy);
    if (!file.Read()) {
        return {false, ReadProblem("Cannot read", file)};
    }
    const grid_files::CsvRows rows =
        grid_files::ParseCsv(file.bytes, static_cast<size_t>(std::max(0, maxRows)));
    // Parsed row 0 goes into the header. The column count stays as it is: extra fields are dropped
    // and missing ones cleared. An empty file leaves only a blank header row.
    SetRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    for (int row = 0; row < RowCount(); ++row) {
        for (int column = 0; column < ColCount(); ++column) {
            const bool present =
                static_cast<size_t>(row) < rows.size() && static_cast<size_t>(column) < rows[row].size();
            SetCell(column, row, present ? QString::fromStdString(rows[row][column]) : QString());
        }
    }
    return {true, {}};
}

GridFileResult StringGrid::SaveToCSV(const std::string& path) const {
    grid_files::CsvRows rows(static_cast<size_t>(RowCount()));
    for (int row = 0; row < RowCount(); ++row) {
        for (int column = 0; column < ColCount(); ++column) {
            // The header row is written first, then each table row, each with one field for every
            // column.
            rows[row].push_back(Cell(column, row).toStdString());
        }
    }
    return Replace(path, grid_files::FormatCsv(rows), kMaxCsvBytes);
}

grid_files::TableFileContent StringGrid::Snapshot() const {
    grid_files::TableFileContent content;
    content.columns = ColCount();
    content.rows = RowCount();
    for (int column = 0; column < ColCount(); ++column) {
        // Widths and heights are clamped into the uint16_t fields, and a height is at least 1.
        content.columnWidths.push_back(static_cast<uint16_t>(std::clamp(ColWidth(column), 0, 2000)));
    }
    for (int row = 0; row < RowCount(); ++row) {
        content.rowHeights.push_back(static_cast<uint16_t>(std::clamp(RowHeight(row), 1, 500)));
    }
    for (int row = 0; row < RowCount(); ++row) {
        // Cells are stored row by row, so the cell at (column, row) is at index row * columns +
        // column, as Restore reads it.
        for (int column = 0; column < ColCount(); ++column) {
            grid_files::TableFileCell cell;
            cell.text = Cell(column, row).toStdString();
            if (const QColor colour = CellColour(column, row); colour.isValid()) {
                // Only the red, green and blue bytes are kept. The alpha is dropped.
                cell.colour = colour.rgb() & 0xFFFFFFu;
            }
            // checkBox stays empty for cells without a box, which tells Restore which cells had
            // one.
            if (HasCheckBox(column, row)) {
                cell.checkBox = CheckBoxState(column, row);
            }
            content.cells.push_back(std::move(cell));
        }
    }
    return content;
}

// content must hold one width per column, one height per row and one cell per grid position for
// the counts it gives.
void StringGrid::Restore(const grid_files::TableFileContent& content) {
    SetColCount(content.columns);
    SetRowCount(content.rows);
    for (int column = 0; column < ColCount(); ++column) {
        SetColWidth(column, content.columnWidths[static_cast<size_t>(column)]);
    }
    // Row heights start at grid row 1 because the header's height comes from the header itself.
    for (int row = 1; row < RowCount(); ++row) {
        setRowHeight(row - 1, content.rowHeights[static_cast<size_t>(row)]);
    }
    settingFromCode_ = true;
    // Every cell is rewritten, and flags are cleared. Check-box changes made here emit nothing.
    for (int row = 0; row < RowCount(); ++row) {
        for (int column = 0; column < ColCount(); ++column) {
            const grid_files::TableFileCell& source =
                content.cells[static_cast<size_t>(row * ColCount() + column)];
            QTableWidgetItem* cell = ItemAt(column, row);
            cell->setText(QString::fromStdString(source.text));
            cell->setData(kColourRole,
                          source.colour ? QVariant(QColor::fromRgb(*source.colour)) : QVariant());
            cell->setData(kFlagRole, QVariant());
            if (source.checkBox && row > 0) {
                AddCheckBox(column, row, *source.checkBox);
                // AddCheckBox ends by clearing settingFromCode_, so it is set again for the
                // remaining cells.
                settingFromCode_ = true;
            } else if (HasCheckBox(column, row)) {
                // A check box with no entry in the content is removed, and the cell gets back the
                // flags it was created with.
                cell->setData(kCheckBoxRole, false);
                cell->setData(Qt::CheckStateRole, QVariant());
                cell->setFlags(column == 0 ? Qt::ItemIsEnabled
                                           : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable));
            }
        }
    }
    settingFromCode_ = false;
}

GridFileResult StringGrid::SaveToBinFile(const std::string& path) const {
    // The encoded snapshot replaces the file, under the table file's size cap.
    return Replace(path, grid_files::EncodeTableFile(Snapshot()), grid_files::kMaxTableFileBytes);
}

GridFileResult StringGrid::LoadFromBinFile(const std::string& path, const grid_files::TableFileLimits& limits,
                                           files::FoundBy foundBy) {
    const files::ReadOutcome file = files::ReadRegularFile(path, grid_files::kMaxTableFileBytes, foundBy);
    if (!file.Read()) {
        return {false, ReadProblem("Cannot load the table from", file)};
    }
    // The decoder gives either an error string or the content. The grid changes only when the
    // content arrives.
    auto decoded = grid_files::DecodeTableFile(file.bytes, limits);
    if (const std::string* problem = std::get_if<std::string>(&decoded); problem != nullptr) {
        return {false,
                FileProblem("Cannot load the table from", path, QString::fromStdString(*problem) + ".")};
    }
    Restore(std::get<grid_files::TableFileContent>(decoded));
    return {true, {}};
}

}  // namespace celvix
