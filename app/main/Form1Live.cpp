// The Live buttons of the Preview and Focus groups: frames of the model's preview or focus
// routine, one after the other on the acquisition road, until the button is pressed again or
// another group opens. The settings go to the camera once per run and again after a bar moves.
#include <QAction>
#include <array>

#include "app/main/Acquisition.h"
#include "app/main/Form1Dispatch.h"
#include "app/main/Form1Host.h"
#include "app/main/MainWindow.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"

namespace {

using celvix::models::FocusRoutine;
using celvix::models::PreviewRoutine;

using Entry = void (TForm1::*)();

// The routine entries, by routine.
constexpr std::array<Entry, celvix::models::kPreviewRoutineCount> kLivePreviewEntries{
    &TForm1::ZEV4_LivePreview,  &TForm1::ZEV7_LivePreview,  &TForm1::ZEV34_LivePreview,
    &TForm1::ZEV2_LivePreview,  &TForm1::ZEV6_LivePreview,  &TForm1::ZEV6L_LivePreview,
    &TForm1::ZEV5_LivePreview,  &TForm1::ZEV5L_LivePreview, &TForm1::ZEV37_LivePreview,
    &TForm1::ZEV52_LivePreview, &TForm1::VRN4P_LivePreview, &TForm1::ZEV58_LivePreview,
    &TForm1::ZEV63_LivePreview, &TForm1::ZEV76_LivePreview, &TForm1::ZEV83_LivePreview,
    &TForm1::ZEV89_LivePreview,
};

// The ZEV76's focus routine has no live one; the live focus button's list does not name it.
constexpr std::array<Entry, celvix::models::kFocusRoutineCount> kLiveFocusEntries{
    &TForm1::ZEV4_LiveFocus,  &TForm1::ZEV7_LiveFocus,
    &TForm1::ZEV2_LiveFocus,  &TForm1::ZEV6_LiveFocus,
    &TForm1::ZEV6L_LiveFocus, &TForm1::ZEV5_LiveFocus,
    &TForm1::ZEV5L_LiveFocus, &TForm1::ZEV34_LiveFocus,
    &TForm1::ZEV37_LiveFocus, &TForm1::ZEV52_LiveFocus,
    &TForm1::ZEV58_LiveFocus, &TForm1::ZEV63_LiveFocus,
    &TForm1::VRN4P_LiveFocus, nullptr,
    &TForm1::ZEV83_LiveFocus, &TForm1::ZEV89_LiveFocus,
};

}  // namespace

void TForm1::ConnectLiveHandlers() {
    // The focus group's Live button stays down while its run is wanted.
    ButtonLiveFocus->SetGroupIndex(1);
    ButtonLiveFocus->SetAllowAllUp(true);
    celvix::handlers::Connect(ButtonLivePreview, &QToolButton::clicked, this,
                              [this] { ButtonLivePreviewClick(); });
    celvix::handlers::Connect(ButtonLiveFocus, &QToolButton::clicked, this,
                              [this] { ButtonLiveFocusClick(); });
}

void TForm1::ButtonLivePreviewClick() {
    state_.LivePreviewOn = state_.LivePreviewOn == 0 ? 1 : 0;
    // The button has no group index, so it never shows pressed.
    ButtonSnap->LoadGlyph("BMP_DISABLE");
    ButtonLivePreview->LoadGlyph("BMP_WORK");
    ButtonSnap->setEnabled(false);
    GoFocusCenter1->setEnabled(false);
    UICapture->setEnabled(false);
    UIPreview->setEnabled(true);
    UIFocus->setEnabled(false);
    RefreshColorWheelMenu();
    if (state_.AcquireBusy != 0) {
        // The press that ends a run: the press that started it finishes it after its frame.
        return;
    }
    state_.AcquireBusy = 1;
    RefreshCameraMenu();

    if (state_.LivePreviewOn != 1) {
        FinishLivePreview(false);
        return;
    }
    RunDispatched(celvix::acquisition::LivePreviewDispatch(), kLivePreviewEntries,
                  [this](bool taken) { FinishLivePreview(taken); });
}

void TForm1::FinishLivePreview(bool taken) {
    // Only a frame that came in whole can be saved, and only while the buffer holds one; a run
    // that took none leaves it as it was.
    FollowSaveableFrame(state_.PreviewBuffer, taken);
    ButtonSnap->LoadGlyph("BMP_UP");
    ButtonLivePreview->LoadGlyph("BMP_UP");
    ButtonSnap->setEnabled(true);
    GoFocusCenter1->setEnabled(true);
    UICapture->setEnabled(true);
    UIPreview->setEnabled(true);
    UIFocus->setEnabled(true);
    state_.AcquireBusy = 0;
    RefreshCameraMenu();
}

void TForm1::ButtonLiveFocusClick() {
    state_.LiveFocusOn = state_.LiveFocusOn == 0 ? 1 : 0;
    ButtonLiveFocus->SetDown(state_.LiveFocusOn == 1);
    ButtonLiveFocus->LoadGlyph("BMP_WORK");
    ButtonFocus->setEnabled(false);
    UICapture->setEnabled(false);
    UIPreview->setEnabled(false);
    UIFocus->setEnabled(true);
    RefreshColorWheelMenu();
    if (state_.AcquireBusy != 0) {
        return;
    }
    state_.AcquireBusy = 1;
    RefreshCameraMenu();

    if (state_.LiveFocusOn != 1) {
        FinishLiveFocus();
        return;
    }
    RunDispatched(celvix::acquisition::LiveFocusDispatch(), kLiveFocusEntries,
                  [this](bool) { FinishLiveFocus(); });
}

void TForm1::FinishLiveFocus() {
    // A run that a camera ended by not sending has cleared the flag: the button follows it.
    ButtonLiveFocus->SetDown(state_.LiveFocusOn == 1);
    state_.AcquireBusy = 0;
    RefreshCameraMenu();
    state_.ImagePresent = 0;
    SaveImage1->setEnabled(false);
    ButtonFocus->setEnabled(true);
    ButtonLiveFocus->LoadGlyph("BMP_UP");
    UICapture->setEnabled(true);
    UIPreview->setEnabled(true);
    UIFocus->setEnabled(true);
}

void TForm1::RunLivePreviewRoutine(PreviewRoutine routine) {
    Form1Host host(*this);
    const celvix::models::PreviewColumns& columns = celvix::models::PreviewColumnsOf(routine);
    frameTaken_ = celvix::acquisition::Road(state_, host)
                      .RunLive(celvix::acquisition::LivePreviewProfile(columns), state_.LivePreviewOn,
                               columns.live.timerOffForRun);
}

void TForm1::RunLiveFocusRoutine(FocusRoutine routine) {
    const celvix::models::FocusColumns& columns = celvix::models::FocusColumnsOf(routine);
    if (!columns.live) {
        return;
    }
    Form1Host host(*this);
    // The window follows the focus point as it is when the run starts.
    const celvix::acquisition::FrameProfile profile =
        celvix::acquisition::LiveFocusProfile(columns, *columns.live, state_.FocusPoint.y);
    frameTaken_ = celvix::acquisition::Road(state_, host).RunLive(profile, state_.LiveFocusOn, false);
}

void TForm1::ZEV4_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev4);
}
void TForm1::ZEV7_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev7);
}
void TForm1::ZEV2_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev2);
}
void TForm1::ZEV6_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev6);
}
void TForm1::ZEV6L_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev6L);
}
void TForm1::ZEV5_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev5);
}
void TForm1::ZEV5L_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev5L);
}
void TForm1::ZEV34_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev34);
}
void TForm1::ZEV37_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev37);
}
void TForm1::ZEV52_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev52);
}
void TForm1::ZEV58_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev58);
}
void TForm1::ZEV63_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev63);
}
void TForm1::VRN4P_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Vrn4p);
}
void TForm1::ZEV76_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev76);
}
void TForm1::ZEV83_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev83);
}
void TForm1::ZEV89_LivePreview() {
    RunLivePreviewRoutine(PreviewRoutine::Zev89);
}

void TForm1::ZEV4_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev4);
}
void TForm1::ZEV7_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev7);
}
void TForm1::ZEV2_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev2);
}
void TForm1::ZEV6_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev6);
}
void TForm1::ZEV6L_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev6L);
}
void TForm1::ZEV5_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev5);
}
void TForm1::ZEV5L_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev5L);
}
void TForm1::ZEV34_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev34);
}
void TForm1::ZEV37_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev37);
}
void TForm1::ZEV52_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev52);
}
void TForm1::ZEV58_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev58);
}
void TForm1::ZEV63_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev63);
}
void TForm1::VRN4P_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Vrn4p);
}
void TForm1::ZEV83_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev83);
}
void TForm1::ZEV89_LiveFocus() {
    RunLiveFocusRoutine(FocusRoutine::Zev89);
}
