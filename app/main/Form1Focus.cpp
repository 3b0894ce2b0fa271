// The Focus button: a strip of rows around the focus point, taken by the focus routine of the
// selected camera model on the acquisition road and handed to the focus assistant; and "Go
// Focus Center", which opens the Focus group.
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

using celvix::models::FocusRoutine;

// The routine entries, by routine.
constexpr std::array<void (TForm1::*)(), celvix::models::kFocusRoutineCount> kRoutineEntries{
    &TForm1::ZEV4_Focus,  &TForm1::ZEV7_Focus,  &TForm1::ZEV2_Focus,  &TForm1::ZEV6_Focus,
    &TForm1::ZEV6L_Focus, &TForm1::ZEV5_Focus,  &TForm1::ZEV5L_Focus, &TForm1::ZEV34_Focus,
    &TForm1::ZEV37_Focus, &TForm1::ZEV52_Focus, &TForm1::ZEV58_Focus, &TForm1::ZEV63_Focus,
    &TForm1::VRN4P_Focus, &TForm1::ZEV76_Focus, &TForm1::ZEV83_Focus, &TForm1::ZEV89_Focus,
};

}  // namespace

// The button's handler returns a bool, so it is wrapped in a lambda that drops it; the menu action
// connects directly.
void TForm1::ConnectFocusHandlers() {
    celvix::handlers::Connect(ButtonFocus, &QToolButton::clicked, this, [this] { ButtonFocusClick(); });
    celvix::handlers::Connect(GoFocusCenter1, &QAction::triggered, this, &TForm1::GoFocusCenter1Click);
}

bool TForm1::ButtonFocusClick() {
    // These hold also for a press that finds an acquisition running.
    ButtonLiveFocus->setEnabled(false);
    ButtonFocus->LoadGlyph("BMP_WORK");
    UICapture->setEnabled(false);
    UIPreview->setEnabled(false);
    if (state_.AcquireBusy != 0) {
        return false;
    }
    // The busy flag is set before dispatch; RunDispatched calls every focus routine whose test
    // names the selected model and runs FinishFocus after them, also when one throws, before the
    // exception goes on.
    state_.AcquireBusy = 1;
    RefreshCameraMenu();

    // The finish ignores whether a frame was taken, so the window returns to the same state after
    // success or failure; the result returned is true when any routine took a frame.
    return RunDispatched(celvix::acquisition::FocusDispatch(), kRoutineEntries,
                         [this](bool) { FinishFocus(); });
}

// Unlike FinishCapture, this enables all three groups again without looking at planRunning_.
void TForm1::FinishFocus() {
    celvix::FocusOverscanLevel(state_.FocusBuffer, state_.CameraModel, state_.BackgroundLevel);
    state_.AcquireBusy = 0;
    RefreshCameraMenu();
    // With ImagePresent cleared, the next line always disables SaveImage1.
    state_.ImagePresent = 0;
    SaveImage1->setEnabled(state_.ImagePresent != 0);
    ButtonLiveFocus->setEnabled(true);
    ButtonFocus->LoadGlyph("BMP_UP");
    UICapture->setEnabled(true);
    UIPreview->setEnabled(true);
    UIFocus->setEnabled(true);
}

// Only the Focus group is opened; nothing is acquired.
void TForm1::GoFocusCenter1Click() {
    UIFocus->SetOpened(true);
}

// There is no binning check here: the profile comes from the routine's columns and the focus
// point's row, and frameTaken_ takes the result of TakeFrame for RunDispatched to read.
void TForm1::RunFocusRoutine(FocusRoutine routine) {
    Form1Host host(*this);
    const celvix::acquisition::FrameProfile profile =
        celvix::acquisition::FocusProfile(celvix::models::FocusColumnsOf(routine), state_.FocusPoint.y);
    frameTaken_ = celvix::acquisition::Road(state_, host).TakeFrame(profile).Taken();
}

// RunDispatched indexes kRoutineEntries by the value of the routine, so the order of that array
// must follow FocusRoutine, whatever the order of these wrappers.
void TForm1::ZEV4_Focus() {
    RunFocusRoutine(FocusRoutine::Zev4);
}
void TForm1::ZEV7_Focus() {
    RunFocusRoutine(FocusRoutine::Zev7);
}
void TForm1::ZEV2_Focus() {
    RunFocusRoutine(FocusRoutine::Zev2);
}
void TForm1::ZEV6_Focus() {
    RunFocusRoutine(FocusRoutine::Zev6);
}
void TForm1::ZEV6L_Focus() {
    RunFocusRoutine(FocusRoutine::Zev6L);
}
void TForm1::ZEV5_Focus() {
    RunFocusRoutine(FocusRoutine::Zev5);
}
void TForm1::ZEV5L_Focus() {
    RunFocusRoutine(FocusRoutine::Zev5L);
}
void TForm1::ZEV34_Focus() {
    RunFocusRoutine(FocusRoutine::Zev34);
}
void TForm1::ZEV37_Focus() {
    RunFocusRoutine(FocusRoutine::Zev37);
}
void TForm1::ZEV52_Focus() {
    RunFocusRoutine(FocusRoutine::Zev52);
}
void TForm1::ZEV58_Focus() {
    RunFocusRoutine(FocusRoutine::Zev58);
}
void TForm1::ZEV63_Focus() {
    RunFocusRoutine(FocusRoutine::Zev63);
}
void TForm1::VRN4P_Focus() {
    RunFocusRoutine(FocusRoutine::Vrn4p);
}
void TForm1::ZEV76_Focus() {
    RunFocusRoutine(FocusRoutine::Zev76);
}
void TForm1::ZEV83_Focus() {
    RunFocusRoutine(FocusRoutine::Zev83);
}
void TForm1::ZEV89_Focus() {
    RunFocusRoutine(FocusRoutine::Zev89);
}
