/*
 * Builds the fixed-size "Temperature Control" window: a vertical power bar, the temperature graph,
 * a vertical target bar, three cooler-mode radio buttons and a four-panel status bar. Moving
 * either bar rewrites its bold label through the text functions of CoolerRegulation, and
 * TargetTemperature turns the target bar's position into degrees. The constructor leaves the
 * labels and the graph empty, so FormCreate has to run once after construction to fill them. The
 * global TempForm pointer is cleared by the destructor only when it still names this window.
 */
#include "app/tools/TempForm.h"

#include <QFont>
#include <QLabel>
#include <QRadioButton>

#include "app/tools/CoolerRegulation.h"
#include "app/view/GridBox.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/TrackBar.h"

TTempForm* TempForm = nullptr;

namespace {

// The window cannot be resized; the status bar takes its bottom 24 pixels, from y = 248 - 24 =
// 224.
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 248;
// Four panels of 50 pixels fill 200 of the window's 400 pixels.
constexpr int kStatusPanelWidth = 50;
constexpr int kStatusPanels = 4;
// The graph pen, blue.
constexpr uint32_t kGraphPenColour = 0xFF0000;

// Returns the same pointer with its own type, so a widget can be created, named and assigned in
// one expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

QLabel* BoldLabel(const QString& caption, QWidget* parent, const char* name) {
    auto* label = Named(new QLabel(caption, parent), name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A vertical bar with its lowest position at the top.
celvix::TrackBar* VerticalBar(int minimum, int maximum, int position, QWidget* parent, const char* name) {
    auto* bar = Named(new celvix::TrackBar(Qt::Vertical, minimum, maximum, position, parent), name);
    bar->setInvertedAppearance(true);
    return bar;
}

}  // namespace

TTempForm::TTempForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("TempForm");
    setWindowTitle("Temperature Control");
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The design font, small enough for the readings to fit their 50-pixel panels.
    QFont tahoma("Tahoma");
    tahoma.setPointSize(8);
    setFont(tahoma);
    setFixedSize(kClientWidth, kClientHeight);

    // Runs from 0 to kFullPower and starts at 128, which PowerBarText shows as "50%".
    TrackBarPWM = VerticalBar(0, static_cast<int>(celvix::tools::kFullPower), 128, this, "TrackBarPWM");
    TrackBarPWM->setGeometry(8, 16, 22, 180);
    TrackBarPWM->setTickPosition(QSlider::NoTicks);
    TrackBarPWM->setAccessibleName("Cooler power");
    LabelPWM = BoldLabel("Power", this, "LabelPWM");
    LabelPWM->setGeometry(2, 200, 44, 18);

    Image1 = Named(new celvix::PictureBox(false, this), "Image1");
    Image1->setGeometry(35, 16, celvix::tools::kTempGraphWidth, celvix::tools::kTempGraphHeight);
    Image1->setAccessibleName("Temperature graph");

    // Starts at 35, which TargetBarText shows as "-15", so the first target is -15 degrees.
    TrackBarTEMP = VerticalBar(0, 80, 35, this, "TrackBarTEMP");
    TrackBarTEMP->setGeometry(362, 16, 30, 180);
    TrackBarTEMP->setTickPosition(QSlider::TicksRight);
    TrackBarTEMP->setTickInterval(5);
    TrackBarTEMP->setAccessibleName("Target temperature");
    LabelTEMP = BoldLabel("Temp", this, "LabelTEMP");
    LabelTEMP->setGeometry(358, 200, 42, 18);

    // The three buttons share this parent, so Qt's auto-exclusivity lets only one of them be
    // checked; Manuel starts checked.
    RadioButtonTECOFF = Named(new QRadioButton("TEC OFF", this), "RadioButtonTECOFF");
    RadioButtonManel = Named(new QRadioButton("Manuel", this), "RadioButtonManel");
    RadioButtonAUTO = Named(new QRadioButton("Auto Control", this), "RadioButtonAUTO");
    RadioButtonTECOFF->setGeometry(60, 200, 84, 20);
    RadioButtonManel->setGeometry(150, 200, 84, 20);
    RadioButtonAUTO->setGeometry(240, 200, 110, 20);
    RadioButtonManel->setChecked(true);

    StatusBar1 = Named(new celvix::PanelStatusBar(std::vector<int>(kStatusPanels, kStatusPanelWidth), this),
                       "StatusBar1");
    StatusBar1->setGeometry(0, kClientHeight - 24, kClientWidth, 24);

    using celvix::TrackBar;
    using celvix::handlers::Connect;
    // These connections are made after the bars got their starting positions, so those positions
    // did not reach the labels; FormCreate fills them.
    Connect(TrackBarTEMP, &TrackBar::valueChanged, this, &TTempForm::TrackBarTEMPChange);
    Connect(TrackBarPWM, &TrackBar::valueChanged, this, &TTempForm::TrackBarPWMChange);
}

// Compares before clearing so that destroying some other instance leaves the global pointer alone.
TTempForm::~TTempForm() {
    if (TempForm == this) {
        TempForm = nullptr;
    }
}

void TTempForm::FormCreate() {
    // Sets both labels from the current bar positions, then draws the background the tick's graph
    // lines go on.
    TrackBarPWMChange();
    TrackBarTEMPChange();
    DrawEmptyGraph();
}

void TTempForm::DrawEmptyGraph() {
    celvix::DrawGridBox(*Image1);
    // The pen is set after the grid is drawn, so the graph's later lines use it.
    Image1->Canvas().SetPen(celvix::CanvasColour(kGraphPenColour), 1);
}

void TTempForm::TrackBarTEMPChange() {
    LabelTEMP->setText(QString::fromStdString(celvix::tools::TargetBarText(TrackBarTEMP->Position())));
}

void TTempForm::TrackBarPWMChange() {
    LabelPWM->setText(QString::fromStdString(celvix::tools::PowerBarText(TrackBarPWM->Position())));
}

int TTempForm::TargetTemperature() const {
    // Degrees are the bar position minus kTargetBarOffset; the tests show position 35 as "-15".
    return TrackBarTEMP->Position() - celvix::tools::kTargetBarOffset;
}
