// Creation and closing of the main window, and its entries of the settings file.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <algorithm>

#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/main/ProgramPaths.h"
#include "app/tools/PlannerWindow.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/TrackBar.h"
#include "platform/win/Clock.h"

namespace {

constexpr int kAutoStretchModes = 11;

// The sections of the three modes, in ModeIndex order.
constexpr const char* kModeSections[] = {"Preview", "Focus", "Capture"};

uint16_t ReadLevel(const celvix::IniSession& ini, const char* section, const char* key,
                   int32_t defaultValue) {
    return static_cast<uint16_t>(std::clamp(ini.ReadInteger(section, key, defaultValue), 0, 65535));
}

}  // namespace

void TForm1::FormCreate() {
    // The visual style is the application's (Fusion), set before any window is made.
    UIPreview->setEnabled(false);
    UIFocus->setEnabled(false);
    UICapture->setEnabled(false);

    state_.OverlayFont = celvix::OverlayFontSpec{0, 0.5, 0.5, 0.0, 1, 8};
    setWindowTitle(kAppCaption);

    LoadThermalMap("ThermalMAP.bmp");
    LoadColorMap("Linear.bmp");

    state_.ViewZoom = 1.0;
    state_.ImagePresent = 0;
    SaveImage1->setEnabled(false);
    state_.ViewMode = "Preview";
    state_.FocusPoint = {100, 100};
    state_.FrameWidth = 1000;
    state_.FrameHeight = 1000;
    state_.SaveArea = {10, 10, 980, 980};
    state_.TempGraphX = 0;
    state_.FocusPlotX = 0;
    state_.TecPwm = 128.0;
    state_.MagnifyNearest = 0;

    PrepareDisplayImages();
    ShowCaptureImage(1000, 1000);
    ShowFocusStrip(800, 200);
    ShowPreviewImage(1000, 1000, 200, 100, state_.FocusPoint.x, state_.FocusPoint.y);

    state_.AcquireBusy = 0;
    state_.CcdSettings.Clamp = 0;

    ReadSettings();

    PrepareFocusAssistant();
    state_.FocusPoint = {300, 300};
    ScrollBoxChanged();
    ScrollViewToTopLeft();

    UIPreview->SetOpened(false);
    UIFocus->SetOpened(false);
    UICapture->SetOpened(false);
}

void TForm1::ReadSettings() {
    // One read of the file for the whole start.
    celvix::IniSession ini(celvix::paths::SettingsFile(), celvix::files::FoundBy::kProgram);
    // Setting a bar runs its change handler, as a user's move would.
    PreviewGainBar->SetPosition(ini.ReadInteger("Preview", "Gain", 50));
    PreviewOffsetBar->SetPosition(ini.ReadInteger("Preview", "Offset", 120));
    FocusGainBar->SetPosition(ini.ReadInteger("Focus", "Gain", 50));
    FocusOffsetBar->SetPosition(ini.ReadInteger("Focus", "Offset", 120));
    CaptureGainBar->SetPosition(ini.ReadInteger("Capture", "Gain", 50));
    CaptureOffsetBar->SetPosition(ini.ReadInteger("Capture", "Offset", 120));
    for (int mode = celvix::kPreviewMode; mode <= celvix::kCaptureMode; ++mode) {
        auto& levels = state_.ModeLevels[static_cast<size_t>(mode)];
        levels.White = ReadLevel(ini, kModeSections[mode], "WPOS", 65535);
        levels.Black = ReadLevel(ini, kModeSections[mode], "BPOS", 0);
    }
    MenuSaveImageAreaOnly->setChecked(ini.ReadBool("SaveImageAreaOnly", "SaveImageAreaOnly", false));
    int stretchMode = ini.ReadInteger("AutoStretchMode", "AutoStretchMode", 0);
    AutoStretchList->setCurrentIndex(stretchMode >= 0 && stretchMode < kAutoStretchModes ? stretchMode : 0);
    if (!ini.Usable()) {
        // The defaults stand in for it; the file is never written over, at close neither.
        celvix::Prompts().ShowMessage(
            QString("The settings file was not used: %1.\nCelvix starts with its default settings and leaves "
                    "the file as it is.")
                .arg(QString::fromStdString(ini.Problem())),
            "ERROR");
        return;
    }
    settingsLoaded_ = true;
}

celvix::CloseRule TForm1::AtClose(celvix::DownloadMode mode) const {
    if (!closePending_) {
        return celvix::CloseRule::None;
    }
    return planRunning_ && mode == celvix::DownloadMode::Capture ? celvix::CloseRule::ReadWhileAnswering
                                                                 : celvix::CloseRule::GiveUp;
}

void TForm1::FormClose() {
    SaveSettings();
}

void TForm1::SaveSettings() {
    // Settings that were never read are not written: the file keeps what it holds.
    if (!settingsLoaded_) {
        return;
    }
    // One read and one write of the file for the whole save.
    celvix::IniSession ini(celvix::paths::SettingsFile(), celvix::files::FoundBy::kProgram);
    ini.WriteInteger("Preview", "Gain", PreviewGainBar->Position());
    ini.WriteInteger("Preview", "Offset", PreviewOffsetBar->Position());
    ini.WriteInteger("Focus", "Gain", FocusGainBar->Position());
    ini.WriteInteger("Focus", "Offset", FocusOffsetBar->Position());
    ini.WriteInteger("Capture", "Gain", CaptureGainBar->Position());
    ini.WriteInteger("Capture", "Offset", CaptureOffsetBar->Position());
    for (int mode = celvix::kPreviewMode; mode <= celvix::kCaptureMode; ++mode) {
        const auto& levels = state_.ModeLevels[static_cast<size_t>(mode)];
        ini.WriteInteger(kModeSections[mode], "WPOS", levels.White);
        ini.WriteInteger(kModeSections[mode], "BPOS", levels.Black);
    }
    if (Form7 != nullptr) {
        ini.WriteBool("TECPROTECT", "TecProtect", Form7->CheckBoxTEC->isChecked());
        ini.WriteBool("SLOWEST", "Slowest", Form7->CheckBoxSLOW->isChecked());
        ini.WriteBool("CLAMP", "Clamp", Form7->CheckBoxCLAMP->isChecked());
    }
    ini.WriteBool("SaveImageAreaOnly", "SaveImageAreaOnly", MenuSaveImageAreaOnly->isChecked());
    ini.WriteInteger("AutoStretchMode", "AutoStretchMode", AutoStretchList->currentIndex());
    // A close writes the file twice, as it is asked for and as the window goes: a failure is
    // said once.
    if (!ini.Save() && !settingsFailureSaid_) {
        settingsFailureSaid_ = true;
        celvix::Prompts().ShowMessage(
            QString("The settings could not be saved.\n%1.").arg(QString::fromStdString(ini.LastError())),
            "ERROR");
    }
}

void TForm1::Exit1Click() {
    // Closed from the message loop, so a close asked for inside a running acquisition waits
    // for it like the close box does.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

void TForm1::CloseForSignal() {
    closeBySignal_ = true;
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // At a logout nobody may be there to answer: a signal ends the prompts for good. The user's
    // own close keeps them, and only answers what is up so that the handler under it can return.
    if (closeBySignal_) {
        celvix::EndPrompts();
    }
    if (windowClosed_) {
        // A box the close itself shows.
        celvix::AnswerOpenPrompts();
        event->accept();
        return;
    }
    if (celvix::handlers::Depth() > 0) {
        // A handler is still running (an acquisition waiting, a plan run, a box or a dialog up):
        // close once it has returned, so nothing it uses goes away under it, and make it return
        // as soon as it can. A box or a dialog is answered as by its Cancel, live loops end, a
        // wheel wait at its next step, an exposure as Stop ends it, and a plan, which can last
        // hours, as Force STOP ends it, after the capture in progress. That capture's frame is
        // read while its camera answers, and saved; where Stop does not reach the model, its
        // exposure is waited out only when the frame is ready within the close's bound.
        // Any other frame in hand is given up at once, as nobody is left to save it (AtClose).
        closePending_ = true;
        celvix::AnswerOpenPrompts();
        state_.LivePreviewOn = 0;
        state_.LiveFocusOn = 0;
        if (planRunning_) {
            FormPlaner->ButtonSTOPClick();
        }
        if (celvix::clock::NowMs() < exposingUntilMs_) {
            ButtonStopClick();
        }
        // Written now, with the settings of this moment: a kill that follows loses nothing.
        SaveSettings();
        event->ignore();
        return;
    }
    closePending_ = false;
    windowClosed_ = true;
    FormClose();
    event->accept();
    emit closed();
}
