// The planner's steps of the one-second tick: a plan handed over in "Script.ini" runs inside the
// tick that finds it started, pressing Capture once per planned exposure and saving each frame
// under its planned name; a forced stop from the planner is passed on to the Stop button.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <array>

#include "app/main/MainWindow.h"
#include "app/main/ProgramPaths.h"
#include "app/tools/ColorWheel.h"
#include "app/tools/ColorWheelRun.h"
#include "app/tools/PlanScript.h"
#include "app/tools/PlannerWindow.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/TrackBar.h"

namespace {

namespace plan = celvix::plan;

constexpr int kProgressPanel = 1;
constexpr int kFreeSpacePanel = 2;
constexpr int kMainStatusPanel = 1;

QString Latin(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool StateIs(std::string_view state) {
    return FormPlaner != nullptr && FormPlaner->StateText() == Latin(state);
}

}  // namespace

void TForm1::RunStartedPlan() {
    // A program that is closing starts no plan.
    if (!StateIs(plan::kStateBegin) || planRunning_ || closePending_ || windowClosed_) {
        return;
    }
    // A plan pressing Capture inside another handler's wait (a capture, the wheel's wait, a box)
    // would run its captures inside that handler: it waits for a tick of its own.
    const bool outermost = celvix::handlers::Depth() <= 1;
    if (!outermost || state_.AcquireBusy != 0 || state_.LivePreviewOn != 0 || state_.LiveFocusOn != 0 ||
        ColorWheelWaiting()) {
        return;
    }
    RunPlan();
}

void TForm1::PassForcedStop() {
    if (!StateIs(plan::kStateForceStop)) {
        return;
    }
    ButtonStopClick();
    // Outside a run the stop is spent at once, so it cannot end a later capture.
    if (!planRunning_) {
        FormPlaner->SetStateText(Latin(plan::kStateDone));
    }
}

bool TForm1::CaptureCalledOff() const {
    return closePending_ || (planRunning_ && StateIs(plan::kStateForceStop));
}

void TForm1::SetModeGroupsEnabled(bool enabled) {
    UIPreview->setEnabled(enabled);
    UIFocus->setEnabled(enabled);
    UICapture->setEnabled(enabled);
}

void TForm1::RunPlan() {
    TFormPlaner& planer = *FormPlaner;
    planRunning_ = true;
    UIPreview->SetOpened(false);
    UIFocus->SetOpened(false);
    UICapture->SetOpened(true);
    planer.ButtonSTART->setEnabled(false);
    planer.SetStateText(Latin(plan::kStateCapturing));
    SetModeGroupsEnabled(false);
    RefreshCameraMenu();
    CheckBoxSpeed->setChecked(planer.CheckBoxHighSpeed->isChecked());

    const std::string scriptPath = celvix::paths::ScriptFile();
    std::string problem;
    plan::PlanScript script = plan::ReadPlanScript(scriptPath, problem);
    const int32_t loops = script.loop;
    const auto total = static_cast<int32_t>(script.rows.size());
    if (problem.empty()) {
        setWindowTitle(QString::number(total));
    }
    const int barMaximum = CaptureExpBar->maximum();

    bool going = problem.empty();
    int32_t cutShort = 0;
    for (int32_t pass = 0; pass < loops && going; ++pass) {
        // Each pass follows the file as it is now, for the rows the run began with.
        if (pass > 0) {
            script = plan::ReadPlanScript(scriptPath, problem);
            if (!problem.empty()) {
                break;
            }
            script.rows.resize(static_cast<size_t>(total));
        }
        for (int32_t row = 1; row <= total && going; ++row) {
            const plan::PlanRow& planRow = script.rows[static_cast<size_t>(row - 1)];
            if (!planRow.enabled) {
                continue;
            }
            PaintPlanRow(row, plan::kPlanRowRunningColour);
            going = RunPlanRow(script.fileHead, planRow, row, pass, loops);
            // A row cut short keeps the running colour: it shows where the run ended.
            if (going) {
                PaintPlanRow(row, plan::kPlanRowEnabledColour);
            } else {
                cutShort = row;
            }
        }
    }
    if (!problem.empty()) {
        // In the panel where a row that ends the run says why.
        QString reason = QString::fromStdString(problem);
        reason.replace(QString::fromStdString(scriptPath), Latin(plan::kScriptFileName));
        planer.StatusBar1->SetPanelText(kProgressPanel, reason);
    }
    // A forced stop jumps the row counter to its bound, Total, whose row is painted finished;
    // the row cut short keeps its running colour, also when it is that row.
    if (cutShort != 0 && cutShort != total && StateIs(plan::kStateForceStop)) {
        PaintPlanRow(total, plan::kPlanRowEnabledColour);
    }

    QApplication::beep();
    // The bar goes back to its own range, whatever the last row widened it to, so the unit
    // button cannot turn a planned millisecond count into as many seconds.
    CaptureExpBar->setMaximum(barMaximum);
    planRunning_ = false;
    SetModeGroupsEnabled(true);
    RefreshCameraMenu();
    planer.ButtonSTART->setEnabled(true);
    planer.SetStateText(Latin(plan::kStateDone));
}

void TForm1::PaintPlanRow(int32_t row, const plan::RowColour& colour) {
    // The table may have lost rows since Start; the run follows the file.
    if (row < FormPlaner->Grid1->RowCount()) {
        FormPlaner->PaintPlanRow(row, colour);
    }
}

bool TForm1::RunPlanRow(const std::string& fileHead, const plan::PlanRow& planRow, int32_t row, int32_t pass,
                        int32_t loops) {
    TFormPlaner& planer = *FormPlaner;
    auto stopHere = [&](const QString& reason) {
        planer.StatusBar1->SetPanelText(kProgressPanel,
                                        planer.StatusBar1->PanelText(kProgressPanel) + " " + reason);
        return false;
    };
    if (planRow.color != 0) {
        // The menu's command for the model, so the name's filter is the one the frame went through.
        const auto slot = static_cast<uint8_t>(planRow.color - 1);
        const celvix::ColorWheelSend sent = celvix::SendColorWheel(state_.CameraModel, state_.CameraId, slot);
        if (sent != celvix::ColorWheelSend::Sent) {
            // The row's frames would go through another filter than their names say.
            planer.StatusBar1->SetPanelText(kProgressPanel, QString("CAP%1").arg(row));
            return stopHere(sent == celvix::ColorWheelSend::NoWheel ? "No color wheel"
                                                                    : "Color wheel command failed");
        }
        WaitColorWheel([this] { return closePending_; });
    }
    const std::array<QRadioButton*, plan::kMaxBin> bins = {RadioButtonBin11, RadioButtonBin22,
                                                           RadioButtonBin33, RadioButtonBin44};
    // The model's binnings are the buttons' own enabled state; their group is disabled meanwhile.
    auto offered = [&](int32_t b) {
        const QRadioButton* button = bins[static_cast<size_t>(b - 1)];
        return button->isEnabledTo(button->parentWidget());
    };
    if (const std::optional<int32_t> bin = plan::FitBin(planRow.bin, offered)) {
        bins[static_cast<size_t>(*bin - 1)]->setChecked(true);
    }
    const plan::PlannedExposure exposure = plan::ExposureSetting(planRow.exposureMs);
    if (exposure.position > CaptureExpBar->maximum()) {
        CaptureExpBar->setMaximum(exposure.position);
    }
    SetCaptureUnit(QString::fromStdString(exposure.unit));
    CaptureExpBar->SetPosition(exposure.position);

    for (int32_t repeat = 0; repeat < planRow.repeat; ++repeat) {
        celvix::ProcessMessages();
        // A stop that came during the wheel's wait or between captures starts nothing more.
        if (StateIs(plan::kStateForceStop)) {
            return false;
        }
        planer.StatusBar1->SetPanelText(kProgressPanel, QString::fromStdString(plan::ProgressText(
                                                            row, repeat + 1, planRow.repeat, pass + 1)));
        planer.StatusBar1->SetPanelText(kFreeSpacePanel,
                                        QString::fromStdString(plan::FreeSpaceText(fileHead)));
        // The button is disabled with its group: its handler is called.
        if (!ButtonCaptureClick()) {
            // A stop that came as the capture began took no frame: it ends the run as it is.
            if (StateIs(plan::kStateForceStop)) {
                return false;
            }
            const QString said = StatusBar1->PanelText(kMainStatusPanel);
            const bool reason = said == celvix::kDownloadTimeoutText || said == celvix::kDownloadFailedText ||
                                said == celvix::kCameraCommandFailedText ||
                                said == celvix::kCameraNotAnsweringText;
            return stopHere(reason ? said : QString("No frame"));
        }
        const std::string name = plan::PlanFileName(
            fileHead, row, {CaptureExpBar->Position(), ButtonUnitCapture->text().toStdString()}, repeat,
            planRow.color, pass, loops);
        if (!SaveCaptureFits(name)) {
            return false;
        }
        if (StateIs(plan::kStateForceStop)) {
            return false;
        }
    }
    return true;
}
