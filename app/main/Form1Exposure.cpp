// Gain, offset and exposure bars of the three acquisition groups, the capture exposure unit
// and its presets.
#include <QAction>
#include <QLabel>
#include <QPushButton>

#include "app/main/MainWindow.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/TrackBar.h"

namespace {

// The capture exposure label is green up to 300 s and for any millisecond value, and red above 300
// s.
const QColor kExposureGreen(0, 128, 0);
const QColor kExposureRed(255, 0, 0);
// Longer capture exposures than this many seconds show red.
constexpr int kLongExposureSeconds = 300;

// Only the WindowText role of a copy of the label's palette changes, so its other colours stay;
// the copy is then set back on the label.
void SetLabelColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

// Each bar reports through valueChanged and each preset action through triggered; the preset
// handlers all end in SetCapturePreset.
void TForm1::ConnectExposureHandlers() {
    using celvix::TrackBar;
    using celvix::handlers::Connect;
    Connect(PreviewGainBar, &TrackBar::valueChanged, this, &TForm1::PreviewGainBarChange);
    Connect(PreviewOffsetBar, &TrackBar::valueChanged, this, &TForm1::PreviewOffsetBarChange);
    Connect(PreviewExpBar, &TrackBar::valueChanged, this, &TForm1::PreviewExpBarChange);
    Connect(FocusGainBar, &TrackBar::valueChanged, this, &TForm1::FocusGainBarChange);
    Connect(FocusOffsetBar, &TrackBar::valueChanged, this, &TForm1::FocusOffsetBarChange);
    Connect(FocusExpBar, &TrackBar::valueChanged, this, &TForm1::FocusExpBarChange);
    Connect(CaptureGainBar, &TrackBar::valueChanged, this, &TForm1::CaptureGainBarChange);
    Connect(CaptureOffsetBar, &TrackBar::valueChanged, this, &TForm1::CaptureOffsetBarChange);
    Connect(CaptureExpBar, &TrackBar::valueChanged, this, &TForm1::CaptureExpBarChange);
    Connect(ButtonUnitCapture, &QPushButton::clicked, this, &TForm1::ButtonUnitCaptureClick);
    Connect(N1s1, &QAction::triggered, this, &TForm1::N1s1Click);
    Connect(N5s1, &QAction::triggered, this, &TForm1::N5s1Click);
    Connect(N10s1, &QAction::triggered, this, &TForm1::N10s1Click);
    Connect(N30s1, &QAction::triggered, this, &TForm1::N30s1Click);
    Connect(N60s1, &QAction::triggered, this, &TForm1::N60s1Click);
    Connect(N120s1, &QAction::triggered, this, &TForm1::N120s1Click);
    Connect(N180s1, &QAction::triggered, this, &TForm1::N180s1Click);
    Connect(N240s1, &QAction::triggered, this, &TForm1::N240s1Click);
    Connect(N300s1, &QAction::triggered, this, &TForm1::N300s1Click);
    Connect(N600s1, &QAction::triggered, this, &TForm1::N600s1Click);
    Connect(N15min1, &QAction::triggered, this, &TForm1::N15min1Click);
    Connect(N30min1, &QAction::triggered, this, &TForm1::N30min1Click);
    Connect(N0s1, &QAction::triggered, this, &TForm1::N0s1Click);
}

// A preview or focus bar both updates its label and sets RegistersChanged to 1; nothing here
// clears the flag.
void TForm1::PreviewGainBarChange() {
    LabelPreviewGain->setText(QString("Gain:%1").arg(PreviewGainBar->Position()));
    state_.RegistersChanged = 1;
}

void TForm1::PreviewOffsetBarChange() {
    LabelPreviewOffset->setText(QString("Offset:%1").arg(PreviewOffsetBar->Position()));
    state_.RegistersChanged = 1;
}

void TForm1::PreviewExpBarChange() {
    LabelPreviewExp->setText(QString("Exposure:%1ms").arg(PreviewExpBar->Position()));
    state_.RegistersChanged = 1;
}

void TForm1::FocusGainBarChange() {
    LabelFocusGain->setText(QString("Gain:%1").arg(FocusGainBar->Position()));
    state_.RegistersChanged = 1;
}

void TForm1::FocusOffsetBarChange() {
    LabelFocusOffset->setText(QString("Offset:%1").arg(FocusOffsetBar->Position()));
    state_.RegistersChanged = 1;
}

void TForm1::FocusExpBarChange() {
    LabelFocusExp->setText(QString("Exposure:%1ms").arg(FocusExpBar->Position()));
    state_.RegistersChanged = 1;
}

// Every capture exposure goes with its settings, so the capture bars raise no flag.
void TForm1::CaptureGainBarChange() {
    LabelCaptureGain->setText(QString("Gain:%1").arg(CaptureGainBar->Position()));
}

void TForm1::CaptureOffsetBarChange() {
    LabelCaptureOffset->setText(QString("Offset:%1").arg(CaptureOffsetBar->Position()));
}

// Position and unit are read fresh from the widgets, so this handler and a unit change print the
// same text.
void TForm1::CaptureExpBarChange() {
    RefreshCaptureExpLabel();
}

// The label is the position followed directly by the unit: 301 with "s" shows "301s" in red, 300
// with "s" stays green because the test is strictly greater, and 5000 with "ms" stays green.
void TForm1::RefreshCaptureExpLabel() {
    int position = CaptureExpBar->Position();
    QString unit = ButtonUnitCapture->text();
    LabelCaptureExp->setText(QString("%1%2").arg(position).arg(unit));
    bool longExposure = position > kLongExposureSeconds && unit == "s";
    SetLabelColour(LabelCaptureExp, longExposure ? kExposureRed : kExposureGreen);
}

void TForm1::SetCaptureUnit(const QString& unit) {
    ButtonUnitCapture->setText(unit);
    // The label follows every change of unit, also when the bar's position stays.
    RefreshCaptureExpLabel();
}

// The text flips between "ms" and "s", and any other text becomes "ms"; the bar keeps its
// position, so 10 ms becomes 10 s and the exposure grows a thousandfold.
void TForm1::ButtonUnitCaptureClick() {
    SetCaptureUnit(ButtonUnitCapture->text() == "ms" ? "s" : "ms");
}

// Any unit text but "ms" counts as seconds: a position of 1800 with "s" returns 1800000.
uint32_t TForm1::CaptureExposureMs() const {
    auto position = static_cast<uint32_t>(CaptureExpBar->Position());
    return ButtonUnitCapture->text() == "ms" ? position : position * 1000;
}

// Setting the unit first refreshes the label with the new unit even when the bar already holds
// `seconds` and its position does not change.
void TForm1::SetCapturePreset(int seconds) {
    SetCaptureUnit("s");
    CaptureExpBar->SetPosition(seconds);
}

// The presets are counts of seconds, each shown with the unit "s".
void TForm1::N1s1Click() {
    SetCapturePreset(1);
}
void TForm1::N5s1Click() {
    SetCapturePreset(5);
}
void TForm1::N10s1Click() {
    SetCapturePreset(10);
}
void TForm1::N30s1Click() {
    SetCapturePreset(30);
}
void TForm1::N60s1Click() {
    SetCapturePreset(60);
}
void TForm1::N120s1Click() {
    SetCapturePreset(120);
}
void TForm1::N180s1Click() {
    SetCapturePreset(180);
}
void TForm1::N240s1Click() {
    SetCapturePreset(240);
}
// 300 s is the longest preset still shown green; the 600 s one below shows red.
void TForm1::N300s1Click() {
    SetCapturePreset(300);
}
void TForm1::N600s1Click() {
    SetCapturePreset(600);
}
// 15 minutes is 15 × 60 = 900 seconds, and 30 minutes below is 1800.
void TForm1::N15min1Click() {
    SetCapturePreset(900);
}
void TForm1::N30min1Click() {
    SetCapturePreset(1800);
}
// A preset of 0 gives CaptureExposureMs a result of 0 ms.
void TForm1::N0s1Click() {
    SetCapturePreset(0);
}
