#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/tools/PlanScript.h"
#include "platform/widgets/StringGrid.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;

namespace celvix {
class PanelStatusBar;
}  // namespace celvix

// The coloured strip beside the plan table, shown with the loop option; a press changes its
// colour.
class TPlanLoopMarker : public QFrame {
    Q_OBJECT

  public:
    explicit TPlanLoopMarker(QWidget* parent = nullptr);
    QColor Colour() const { return colour_; }
    void SetColour(const QColor& colour);

  signals:
    void pressed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    QColor colour_;
};

// What the planner needs of the rest of the program.
struct PlannerLinks {
    // "Script.ini" beside the executable.
    std::string scriptPath;
    // Whether the selected camera has a binning (1 to 4): the main window's bin buttons.
    std::function<bool(int bin)> binAvailable;
};

// The capture planner: a table of capture steps, checked and handed to the plan runner in
// "Script.ini" by Start.
class TFormPlaner : public QWidget {
    Q_OBJECT

  public:
    explicit TFormPlaner(PlannerLinks links, QWidget* parent = nullptr);
    ~TFormPlaner() override;

    void FormCreate();
    void FormClose();
    celvix::StringGrid::EditorSpec Grid1GetEditorType(int column) const;
    void Grid1SelectCell(int column, int row);
    void Grid1CheckBoxChange(int row);
    void ButtonAddRowClick();
    void ButtonSaveTableClick();
    void ButtonLoadTableClick();
    void ButtonFolderClick();
    void ButtonSTARTClick();
    void ButtonSTOPClick();
    void CheckBoxDarkClick();
    void CheckBoxHighSpeedClick();
    void CheckBoxLoopClick();
    void Shape1MouseDown();
    void Button17Click();
    // Writes an exposure from the grid's popup into the selected ExpTime cell: only while the
    // grid has the input focus, an ExpTime cell is selected and its row still exists.
    void SetExposureCell(const QString& text);

    // Corrects every plan row (binning, tick box, colour, exposure, repeats, wheel position) and
    // repaints. Stops with a box naming the row and column at the first cell that is not a number;
    // the rows before it stay corrected. True when every cell was read.
    bool ValidatePlanTable();

    // The state text: panel 0 of the status bar.
    QString StateText() const;
    void SetStateText(const QString& text);
    // True while the runner works through a plan.
    bool PlanRunning() const;
    // Paints a whole plan row.
    void PaintPlanRow(int row, const celvix::plan::RowColour& colour);

    // The cell last selected in the grid.
    int32_t PlanColIndex = 0;
    int32_t PlanRowIndex = 0;

    celvix::StringGrid* Grid1;
    QPushButton* ButtonAddRow;
    QPushButton* ButtonSaveTable;
    QPushButton* ButtonLoadTable;
    QPushButton* ButtonFolder;
    QLineEdit* EditName;
    // "M", "NGC", "IC", then "1" ... "9", "0", "(", ")", then "Clear" and "Button17".
    std::array<QPushButton*, 17> NameButtons{};
    QPushButton* ButtonSTART;
    QPushButton* ButtonSTOP;
    // While it is checked, the captures of the models that can take dark frames keep the shutter
    // closed.
    QCheckBox* CheckBoxDark;
    QCheckBox* CheckBoxHighSpeed;
    QCheckBox* CheckBoxLoop;
    QSpinBox* SpinLoop;
    TPlanLoopMarker* Shape1;
    celvix::PanelStatusBar* StatusBar1;
    QMenu* PopupMenu1;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void BuildPopupMenu();
    void ConnectHandlers();
    void FillPlanRow(int row);
    bool WriteScript();

    PlannerLinks links_;
};

// The planner, alive from start-up to the end of the program.
extern TFormPlaner* FormPlaner;
