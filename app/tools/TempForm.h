#pragma once

#include <QWidget>

class QLabel;
class QRadioButton;

namespace celvix {
class PanelStatusBar;
class PictureBox;
class TrackBar;
}  // namespace celvix

// The temperature window, "Temperature Control": the cooler mode, the manual power and the target
// temperature that the one-second tick reads, and the readings and the temperature graph that it
// writes. Only shown and hidden; the tick writes into it whether it is visible or not.
class TTempForm : public QWidget {
    Q_OBJECT

  public:
    explicit TTempForm(QWidget* parent = nullptr);
    ~TTempForm() override;

    // Shows the two bars' values and draws the empty graph with a blue pen.
    void FormCreate();
    // Draws the graph's background; its next line starts at the top left, in blue.
    void DrawEmptyGraph();
    void TrackBarTEMPChange();
    void TrackBarPWMChange();

    // The target temperature the bar gives, in degrees.
    int TargetTemperature() const;

    celvix::PictureBox* Image1;  // the temperature graph
    celvix::TrackBar* TrackBarPWM;
    QLabel* LabelPWM;
    QRadioButton* RadioButtonTECOFF;
    QRadioButton* RadioButtonManel;
    QRadioButton* RadioButtonAUTO;
    celvix::TrackBar* TrackBarTEMP;
    QLabel* LabelTEMP;
    // Panel 0 the temperature, 1 the millivolts, 3 the power; 2 stays empty.
    celvix::PanelStatusBar* StatusBar1;
};

// The temperature window, alive from start-up to the end of the program.
extern TTempForm* TempForm;
