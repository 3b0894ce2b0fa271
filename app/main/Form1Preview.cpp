// The Preview button: one binned frame of the whole sensor, taken by the preview routine of the
// selected camera model on the acquisition road, shown with the focus area.
#include <QAction>
#include <array>

#include "app/main/Acquisition.h"
#include "app/main/Form1Dispatch.h"
#include "app/main/Form1Host.h"
#include "app/main/MainWindow.h"
#include "app/view/BackgroundLevel.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"

namespace {

using celvix::models::PreviewRoutine;

// The routine entries, by routine.
constexpr std::array<void (TForm1::*)(), celvix::models::kPreviewRoutineCount> kRoutineEntries{
    &TForm1::ZEV4_Preview,  &TForm1::ZEV7_Preview,  &TForm1::ZEV34_Preview, &TForm1::ZEV2_Preview,
    &TForm1::ZEV6_Preview,  &TForm1::ZEV6L_Preview, &TForm1::ZEV5_Preview,  &TForm1::ZEV5L_Preview,
    &TForm1::ZEV37_Preview, &TForm1::ZEV52_Preview, &TForm1::VRN4P_Preview, &TForm1::ZEV58_Preview,
    &TForm1::ZEV63_Preview, &TForm1::ZEV76_Preview, &TForm1::ZEV83_Preview, &TForm1::ZEV89_Preview,
};

}  // namespace

// The lambda takes no arguments, so the clicked signal's checked flag is dropped and
// ButtonSnapClick's result is ignored.
void TForm1::ConnectPreviewHandlers() {
    celvix::handlers::Connect(ButtonSnap, &QToolButton::clicked, this, [this] { ButtonSnapClick(); });
}

// The controls are locked and the glyphs set before the busy check, so a press during a running
// acquisition still leaves them in this state. That press returns false and starts nothing.
bool TForm1::ButtonSnapClick() {
    // These hold also for a press that finds an acquisition running.
    UICapture->setEnabled(false);
    UIPreview->setEnabled(true);
    UIFocus->setEnabled(false);
    ButtonLivePreview->setEnabled(false);
    ButtonSnap->LoadGlyph("BMP_WORK");
    ButtonLivePreview->LoadGlyph("BMP_DISABLE");
    if (state_.AcquireBusy != 0) {
        return false;
    }
    // The busy flag is raised before the menu is refreshed, so the menu shows the acquisition, and
    // any press that re-enters meanwhile returns at the check above.
    state_.AcquireBusy = 1;
    RefreshCameraMenu();

    // RunDispatched gets the preview dispatch, the table of routine entries and FinishPreview as
    // its closing step, which receives whether a frame was taken. Its result is this press's
    // result.
    return RunDispatched(celvix::acquisition::PreviewDispatch(), kRoutineEntries,
                         [this](bool taken) { FinishPreview(taken); });
}

// Undoes what ButtonSnapClick set: the busy flag, the locked groups and the working glyphs.
void TForm1::FinishPreview(bool taken) {
    state_.AcquireBusy = 0;
    RefreshCameraMenu();
    ButtonLivePreview->setEnabled(true);
    ButtonSnap->LoadGlyph("BMP_UP");
    ButtonLivePreview->LoadGlyph("BMP_UP");
    celvix::PreviewOverscanLevel(state_.PreviewBuffer, state_.CameraModel, state_.BackgroundLevel);
    // Only a frame that came in whole can be saved; a press that took none leaves it as it was.
    FollowSaveableFrame(state_.PreviewBuffer, taken);
    UICapture->setEnabled(true);
    UIPreview->setEnabled(true);
    UIFocus->setEnabled(true);
}

// The profile takes its column count from the routine. Whether the road took a frame is kept in
// frameTaken_.
void TForm1::RunPreviewRoutine(PreviewRoutine routine) {
    Form1Host host(*this);
    const celvix::acquisition::FrameProfile profile =
        celvix::acquisition::PreviewProfile(celvix::models::PreviewColumnsOf(routine));
    frameTaken_ = celvix::acquisition::Road(state_, host).TakeFrame(profile).Taken();
}

// Each entry only passes its own routine to RunPreviewRoutine. kRoutineEntries lists these entries
// in the same order as they appear here.
void TForm1::ZEV4_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev4);
}
void TForm1::ZEV7_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev7);
}
void TForm1::ZEV34_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev34);
}
void TForm1::ZEV2_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev2);
}
void TForm1::ZEV6_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev6);
}
void TForm1::ZEV6L_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev6L);
}
void TForm1::ZEV5_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev5);
}
void TForm1::ZEV5L_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev5L);
}
void TForm1::ZEV37_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev37);
}
void TForm1::ZEV52_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev52);
}
void TForm1::VRN4P_Preview() {
    RunPreviewRoutine(PreviewRoutine::Vrn4p);
}
void TForm1::ZEV58_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev58);
}
void TForm1::ZEV63_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev63);
}
void TForm1::ZEV76_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev76);
}
void TForm1::ZEV83_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev83);
}
void TForm1::ZEV89_Preview() {
    RunPreviewRoutine(PreviewRoutine::Zev89);
}
