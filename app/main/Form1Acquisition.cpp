// The main window's side of the acquisition road.
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/main/Capture.h"
#include "app/main/Form1Host.h"
#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/tools/OneSecondTick.h"
#include "app/tools/PlannerWindow.h"
#include "app/tools/TempForm.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/TrackBar.h"

namespace {

using celvix::acquisition::Display;
using celvix::acquisition::Progress;

// The status bar panel that SetStatus writes to.
constexpr int kStatusPanel = 1;
// The focus area every preview frame is shown with.
constexpr int kFocusAreaWidth = 200;
// Both focus-area dimensions are passed to ShowPreviewImage together with the focus point kept in
// the state.
constexpr int kFocusAreaHeight = 100;

// A window that does not exist counts as an unchecked box.
bool Checked(const QCheckBox* box) {
    return box != nullptr && box->isChecked();
}

// Keeps only the low 8 bits of a bar position: 300 becomes 44 and 255 stays 255.
uint8_t LowByte(int position) {
    return static_cast<uint8_t>(position);
}

}  // namespace

// Gain and offset come from the mode's bars. The exposure is the raw bar position for preview and
// focus, but for capture it comes from CaptureExposureMs. Any value the switch does not list reads
// the capture bars.
celvix::acquisition::BarValues Form1Host::ReadBars(celvix::acquisition::Bars bars) {
    switch (bars) {
        case celvix::acquisition::Bars::Preview:
            return {LowByte(form_.PreviewGainBar->Position()), LowByte(form_.PreviewOffsetBar->Position()),
                    static_cast<uint32_t>(form_.PreviewExpBar->Position())};
        case celvix::acquisition::Bars::Focus:
            return {LowByte(form_.FocusGainBar->Position()), LowByte(form_.FocusOffsetBar->Position()),
                    static_cast<uint32_t>(form_.FocusExpBar->Position())};
        case celvix::acquisition::Bars::Capture:
            break;
    }
    return {LowByte(form_.CaptureGainBar->Position()), LowByte(form_.CaptureOffsetBar->Position()),
            form_.CaptureExposureMs()};
}

// The unit is decided by the button's caption text.
bool Form1Host::CaptureUnitIsMs() {
    return form_.ButtonUnitCapture->text() == "ms";
}

// When Form7 is absent, everything except highSpeed and darkFrame keeps the defaults of
// AdvancedValues.
celvix::acquisition::AdvancedValues Form1Host::ReadAdvanced() {
    celvix::acquisition::AdvancedValues values;
    values.highSpeed = form_.CheckBoxSpeed->isChecked();
    // A dark frame needs the planner window to exist and its box to be checked.
    values.darkFrame = FormPlaner != nullptr && Checked(FormPlaner->CheckBoxDark);
    if (Form7 == nullptr) {
        return values;
    }
    values.slowest = Checked(Form7->CheckBoxSLOW);
    values.trigger = Checked(Form7->CheckBoxTrig);
    values.clamp = Checked(Form7->CheckBoxCLAMP);
    // The fine tone the window shows.
    bool ok = false;
    // The label is parsed first; when its text is not a number, the value comes from
    // Form7->FineTone(). Either value is then narrowed to 16 bits.
    const int fineTone = Form7->LableFineTone->text().toInt(&ok);
    values.fineTone = static_cast<uint16_t>(ok ? fineTone : Form7->FineTone());
    // With none of the three buttons checked, motorHeating keeps its default.
    if (Form7->RadioButtonMotorHeating0->isChecked()) {
        values.motorHeating = 0;
    } else if (Form7->RadioButtonMotorHeating1->isChecked()) {
        values.motorHeating = 1;
    } else if (Form7->RadioButtonMotorHeating2->isChecked()) {
        values.motorHeating = 2;
    }
    return values;
}

// One clock reading feeds all three texts, so the date, time and precision time always describe
// the same instant.
celvix::acquisition::StartTexts Form1Host::Now() {
    const QDateTime now = QDateTime::currentDateTime();
    return {celvix::capture::DateText(now.date()).toStdString(),
            celvix::capture::TimeText(now.time()).toStdString(),
            celvix::capture::PrecisionTimeText(now.time()).toStdString()};
}

void Form1Host::ReadSensorForFrame() {
    // Skipped while a frame download runs.
    if (form_.DownloadRunning()) {
        return;
    }
    celvix::tools::ReadSensorForFrame(form_.State(), TempForm, *form_.StatusBar1);
}

void Form1Host::SetTimer(bool enabled) {
    form_.Timer1->SetEnabled(enabled);
}

namespace {

QProgressBar* BarOf(TForm1& form, Progress bar) {
    switch (bar) {
        case Progress::CaptureExposure:
            return form.ProgressBarCaptureTime;
        case Progress::CaptureTransfer:
            return form.ProgressBarCapture;
        case Progress::PreviewExposure:
            return form.ProgressBarPreviewTime;
        case Progress::PreviewTransfer:
            return form.ProgressBarPreview;
        case Progress::None:
            break;
    }
    return nullptr;
}

}  // namespace

void Form1Host::SetProgress(Progress bar, int percent) {
    if (QProgressBar* progress = BarOf(form_, bar)) {
        progress->setValue(percent);
    }
}

void Form1Host::SetStatus(std::string_view text) {
    form_.StatusBar1->SetPanelText(kStatusPanel, QString::fromUtf8(text.data(), qsizetype(text.size())));
}

// ClearStaleReading runs after each pump of messages, so a reading that grew old is cleared even
// when Timer1 is not ticking.
void Form1Host::ProcessMessages() {
    celvix::ProcessMessages();
    // Timer1 may be off for the whole exposure: no tick clears a reading that grew old.
    celvix::tools::ClearStaleReading(form_.State(), TempForm, *form_.StatusBar1);
}

// Works on a copy, so the caller's request is left untouched. Its progressBar is replaced by the
// window's bar for `bar`, which is null for Progress::None.
celvix::DownloadOutcome Form1Host::Download(const celvix::DownloadRequest& request, Progress bar) {
    celvix::DownloadRequest withBar = request;
    withBar.progressBar = BarOf(form_, bar);
    return form_.DownloadFrame(withBar);
}

bool Form1Host::ResetAbandonedFrame(const std::string& cameraId) {
    return form_.ResetAbandonedFrame(cameraId);
}

void Form1Host::AbandonFrame(const std::string& cameraId) {
    form_.AbandonFrame(cameraId);
}

celvix::CloseRule Form1Host::AtClose(celvix::DownloadMode mode) {
    return form_.AtClose(mode);
}

void Form1Host::ExposingUntil(uint64_t ms) {
    form_.ExposingUntil(ms);
}

// Capture and Preview return early, each with its own buffer's histogram. The three focus-strip
// displays break out of the switch so they share the final focus-buffer histogram.
void Form1Host::Show(Display display, celvix::models::FrameSize frame) {
    celvix::AppState& state = form_.State();
    switch (display) {
        case Display::Capture:
            // The capture bitmap is reallocated only when the frame's size or pixel format differs
            // from the current bitmap, so repeated captures of one size reuse it.
            if (form_.CaptureBitmap.width() != frame.width || form_.CaptureBitmap.height() != frame.height ||
                form_.CaptureBitmap.format() != QImage::Format_BGR888) {
                form_.CaptureBitmap = QImage(frame.width, frame.height, QImage::Format_BGR888);
            }
            form_.ShowCaptureImage(frame.width, frame.height);
            // The navigator is always reset to these fixed values after a capture is shown.
            form_.ShowNavigator(100, 100, 100, 100);
            form_.UpdateHistogram(frame.width, frame.height, state.CaptureBuffer);
            return;
        case Display::Preview:
            form_.ShowPreviewImage(frame.width, frame.height, kFocusAreaWidth, kFocusAreaHeight,
                                   state.FocusPoint.x, state.FocusPoint.y);
            form_.UpdateHistogram(frame.width, frame.height, state.PreviewBuffer);
            return;
        case Display::FocusStrip:
            form_.ShowFocusStrip(frame.width, frame.height);
            break;
        case Display::FocusStripVertical:
            form_.ShowFocusStripVertical(frame.width, frame.height);
            break;
        case Display::FocusStripColour:
            form_.ShowFocusStripColor(frame.width, frame.height);
            break;
    }
    form_.UpdateHistogram(frame.width, frame.height, state.FocusBuffer);
}

// Every message shown here uses the title "ERROR".
void Form1Host::ShowError(std::string_view text) {
    celvix::Prompts().ShowMessage(QString::fromUtf8(text.data(), qsizetype(text.size())), "ERROR");
}
