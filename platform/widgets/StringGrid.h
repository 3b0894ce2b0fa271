#pragma once

#include <QColor>
#include <QString>
#include <QTableWidget>
#include <functional>
#include <string>

#include "platform/files/UserFiles.h"
#include "platform/widgets/GridFiles.h"

namespace celvix {

// What a load or save of a grid file came to; `message` says why it failed.
struct GridFileResult {
    bool ok = false;
    QString message;
};

// A string grid addressed as Cells(column, row), with one fixed heading row (row 0) and one fixed
// column (column 0) that the user cannot type into. The heading row is the table's column header,
// so columns can be resized by dragging it and assistive tools announce a cell with its column.
// Cells may carry a tick box, a background colour and a flag (a problem with their content,
// painted and announced); editors are chosen per cell: text, a spin box or a decimal number.
class StringGrid : public QTableWidget {
    Q_OBJECT

  public:
    enum class EditorKind { Text, Spin, Float };
    struct EditorSpec {
        EditorKind kind = EditorKind::Text;
        int minimum = 0;
        int maximum = 0;
        // A spin box starts here when the cell does not hold a whole number.
        int value = 0;
    };

    StringGrid(int columns, int rows, QWidget* parent = nullptr);

    int ColCount() const { return columnCount(); }
    void SetColCount(int columns);
    // Rows with the heading row; at least 1.
    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int rows);
    // Appends one empty row.
    void AddRow();

    QString Cell(int column, int row) const;
    // A cell outside the grid is ignored.
    void SetCell(int column, int row, const QString& text);

    int ColWidth(int column) const { return columnWidth(column); }
    void SetColWidth(int column, int width) { setColumnWidth(column, width); }
    // The height of every row, the heading row included.
    void SetRowHeights(int height);
    int RowHeight(int row) const;

    // Tick boxes.
    void AddCheckBox(int column, int row, bool checked);
    bool HasCheckBox(int column, int row) const;
    bool CheckBoxState(int column, int row) const;
    // From code: no checkBoxChanged.
    void SetCheckBoxState(int column, int row, bool checked);

    // Paints the cells from (column1, row1) to (column2, row2) in a colour.
    void ColorRect(int column1, int row1, int column2, int row2, const QColor& colour);
    // The cell's own colour; invalid when it has none.
    QColor CellColour(int column, int row) const;

    // Marks a cell whose content has a problem, with the text that says what; an empty text
    // clears the mark.
    void SetCellFlag(int column, int row, const QString& problem);
    QString CellFlag(int column, int row) const;

    // Chooses the editor of a cell when editing begins; text when not set.
    void SetEditorTypeHandler(std::function<EditorSpec(int column, int row)> handler) {
        editorType_ = std::move(handler);
    }
    EditorSpec EditorFor(int column, int row) const;

    // A cell's column heading and the text of its row's fixed cell ("Value OBJECT"): the name of
    // its editor.
    QString CellLabel(int column, int row) const;
    // The name assistive tools give a cell: its text, or its label when it has none.
    QString CellAccessibleName(int column, int row) const;

    // Comma-separated text in UTF-8. Loading reads at most maxRows lines, sets the row count to
    // the lines read and leaves the grid as it was when the file cannot be read. Saving writes
    // every row. Both follow the rules of the user's files (platform/files): only a regular file
    // of at most 1 MiB is read or written over, and a failed save leaves the old file whole; a
    // file the program found by itself is not read when it is another user's in a shared folder.
    GridFileResult LoadFromCSV(const std::string& path, int maxRows, files::FoundBy foundBy);
    GridFileResult SaveToCSV(const std::string& path) const;

    // The table file: size, column widths, row heights and every cell with its colour and tick
    // box. A file that is not within the limits leaves the grid as it was. Read and written by
    // the same rules as the text files.
    GridFileResult SaveToBinFile(const std::string& path) const;
    GridFileResult LoadFromBinFile(const std::string& path, const grid_files::TableFileLimits& limits,
                                   files::FoundBy foundBy);

  signals:
    // The user selected a cell.
    void cellSelected(int column, int row);
    // The user ticked or unticked a box.
    void checkBoxChanged(int column, int row, bool checked);
    // The user finished editing a cell.
    void cellEdited(int column, int row);

  private:
    friend class StringGridCell;
    friend class StringGridDelegate;
    bool InGrid(int column, int row) const;
    QTableWidgetItem* ItemAt(int column, int row) const;
    void FillMissingItems();
    void NotifyCheckBox(const QTableWidgetItem* item);
    grid_files::TableFileContent Snapshot() const;
    void Restore(const grid_files::TableFileContent& content);

    std::function<EditorSpec(int, int)> editorType_;
    int rowHeight_ = 0;
    bool settingFromCode_ = false;
};

}  // namespace celvix
