// The Capture button: one full exposure at the checked binning, taken by the capture routine of
// the selected camera model. All routines run one road; their columns of the model table say
// where they differ.
#include <QAction>
#include <QRadioButton>
#include <QTime>
#include <array>
#include <optional>
#include <string>

#include "app/main/Acquisition.h"
#include "app/main/Capture.h"
#include "app/main/Form1Dispatch.h"
#include "app/main/Form1Host.h"
#include "app/main/MainWindow.h"
#include "app/view/BackgroundLevel.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/Prompts.h"

namespace {

using celvix::models::CaptureRoutine;

// The routine entries, by routine.
constexpr std::array<void (TForm1::*)(), celvix::models::kCaptureRoutineCount> kRoutineEntries{
    &TForm1::ZEV4_CAP,  &TForm1::ZEV6L_CAP, &TForm1::ZEV7_CAP,   &TForm1::ZEV58_CAP, &TForm1::ZEV52_CAP,
    &TForm1::ZEV63_CAP, &TForm1::ZEV34_CAP, &TForm1::ZEV5_CAP,   &TForm1::ZEV2_CAP,  &TForm1::ZEV5L_CAP,
    &TForm1::ZEV6_CAP,  &TForm1::ZEV37_CAP, &TForm1::ZEV71_CAP,  &TForm1::VRN4P_CAP, &TForm1::ZEV76_CAP,
    &TForm1::ZEV83_CAP, &TForm1::ZEV89_CAP, &TForm1::ZEVR9K_CAP,
};

QString RefusedBinText(const std::string& model, int bin) {
    return QString("The %1 has no %2X%2 capture. Please choose another binning.")
        .arg(QString::fromStdString(model))
        .arg(bin);
}

}  // namespace

void TForm1::ConnectCaptureHandler() {
    celvix::handlers::Connect(ButtonCapture, &QToolButton::clicked, this, [this] { ButtonCaptureClick(); });
}

QString TForm1::MakePrecisionTime() {
    return celvix::capture::PrecisionTimeText(QTime::currentTime());
}

bool TForm1::ButtonCaptureClick() {
    ButtonCapture->LoadGlyph("BMP_WORK");
    if (state_.AcquireBusy != 0) {
        return false;
    }
    // A second press already queued runs here, whole, before this one takes the camera.
    celvix::ProcessMessages();
    if (CaptureCalledOff()) {
        ButtonCapture->LoadGlyph("BMP_UP");
        ButtonCapture->SetDown(false);
        return false;
    }
    state_.AcquireBusy = 1;
    RefreshCameraMenu();
    // A plan keeps every group disabled for its whole run.
    UICapture->setEnabled(!planRunning_);
    UIPreview->setEnabled(false);
    UIFocus->setEnabled(false);

    // The last checked one wins.
    if (RadioButtonBin11->isChecked()) {
        state_.BinMode = 1;
    }
    if (RadioButtonBin22->isChecked()) {
        state_.BinMode = 2;
    }
    if (RadioButtonBin33->isChecked()) {
        state_.BinMode = 3;
    }
    if (RadioButtonBin44->isChecked()) {
        state_.BinMode = 4;
    }

    return RunDispatched(celvix::capture::DispatchTests(), kRoutineEntries,
                         [this](bool) { FinishCapture(); });
}

void TForm1::FinishCapture() {
    celvix::OverscanLevel(state_.CaptureBuffer, state_.OverscanRect, state_.BackgroundLevel);
    state_.AcquireBusy = 0;
    FollowSaveableFrame(state_.CaptureBuffer, true);
    RefreshCameraMenu();
    ButtonCapture->LoadGlyph("BMP_UP");
    ButtonCapture->SetDown(false);
    SetModeGroupsEnabled(!planRunning_);
    Timer1->SetEnabled(true);
}

void TForm1::ZEV4_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev4);
}
void TForm1::ZEV6L_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev6L);
}
void TForm1::ZEV7_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev7);
}
void TForm1::ZEV58_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev58);
}
void TForm1::ZEV52_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev52);
}
void TForm1::ZEV63_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev63);
}
void TForm1::ZEV34_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev34);
}
void TForm1::ZEV5_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev5);
}
void TForm1::ZEV2_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev2);
}
void TForm1::ZEV5L_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev5L);
}
void TForm1::ZEV6_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev6);
}
void TForm1::ZEV37_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev37);
}
void TForm1::ZEV71_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev71);
}
void TForm1::VRN4P_CAP() {
    RunCaptureRoutine(CaptureRoutine::Vrn4p);
}
void TForm1::ZEV76_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev76);
}
void TForm1::ZEV83_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev83);
}
void TForm1::ZEV89_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev89);
}
void TForm1::ZEVR9K_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zevr9k);
}

void TForm1::RunCaptureRoutine(CaptureRoutine routine) {
    frameTaken_ = false;
    const uint8_t bin = state_.BinMode;
    const celvix::models::ModelProfile* model = celvix::models::FindModel(state_.CameraModel);
    const bool offered =
        model != nullptr && bin >= 1 && bin <= celvix::models::kBinModes && model->selection.bins[bin - 1];
    // A binning the model does not offer, or that its routine has no branch for, would send
    // a geometry left from another frame: nothing is sent to the camera.
    const std::optional<celvix::acquisition::FrameProfile> profile =
        offered ? celvix::acquisition::CaptureProfile(celvix::models::CaptureColumnsOf(routine), bin,
                                                      state_.CameraCodeFlag)
                : std::nullopt;
    if (!profile) {
        celvix::Prompts().ShowMessage(RefusedBinText(state_.CameraModel, bin), "ERROR");
        return;
    }
    Form1Host host(*this);
    // A frame cut short by a failed or timed-out download is shown, but it is not a new frame.
    frameTaken_ = celvix::acquisition::Road(state_, host).TakeFrame(*profile).Taken();
}
