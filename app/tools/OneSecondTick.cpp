#include "app/tools/OneSecondTick.h"

#include <QRadioButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/main/AppState.h"
#include "app/tools/CoolerRegulation.h"
#include "app/tools/TempForm.h"
#include "app/view/ModelName.h"
#include "camctl/ZevCam.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/TrackBar.h"
#include "platform/win/Clock.h"

namespace celvix::tools {
namespace {

constexpr std::array<std::string_view, 20> kTickModels = {
    "ZEV5", "ZEV6L", "ZEV6",  "ZEV6PRO", "ZEV5L",   "ZEV34", "ZEV37", "ZEV52", "VRN9P", "VRN4P",
    "ZEV2", "ZEV58", "ZEV63", "ZEV7PRO", "ZEV4PRO", "ZEV7",  "ZEV4E", "ZEV76", "ZEV83", "ZEV89"};

constexpr int kMainTemperaturePanel = 5;
constexpr int kTemperaturePanel = 0;
constexpr int kMilliVoltPanel = 1;
constexpr int kPowerPanel = 3;
// Every drive command of the tick carries this flag.
constexpr uint8_t kDriveFlag = 255;

bool ListedModel(std::string_view cameraModel) {
    return std::ranges::any_of(kTickModels,
                               [&](std::string_view name) { return ModelNameIs(cameraModel, name); });
}

uint8_t PowerByte(double power) {
    return static_cast<uint8_t>(std::clamp(std::trunc(power), 0.0, kFullPower));
}

// The panels that show a sensor reading: the temperature in both windows and the millivolts.
void ClearShownReading(TTempForm* tempForm, PanelStatusBar& mainStatus) {
    mainStatus.SetPanelText(kMainTemperaturePanel, QString());
    if (tempForm != nullptr) {
        tempForm->StatusBar1->SetPanelText(kTemperaturePanel, QString());
        tempForm->StatusBar1->SetPanelText(kMilliVoltPanel, QString());
    }
}

enum class Board : uint8_t { Tkb7, Tkb4 };

bool HasBoard(const AppState& state) {
    return state.CoolerTKB7 == 1 || state.CoolerTKB4 == 1;
}

// One read of the selected camera's cooler board, as a readout second takes it: a good reading
// becomes the current one and is shown in both windows, and `afterReading` follows it. The
// temperature window may be missing.
class SensorRead {
  public:
    SensorRead(AppState& state, TTempForm* tempForm, PanelStatusBar& mainStatus)
        : s_(state), form_(tempForm), mainStatus_(mainStatus) {}

    template <typename AfterReading>
    void Run(AfterReading afterReading) {
        if (checkCamera(Id()) != 1) {
            return;
        }
        if (s_.CoolerTKB7 == 1 && ReadTkb7()) {
            afterReading(Board::Tkb7);
        }
        if (s_.CoolerTKB4 == 1 && ReadTkb4()) {
            afterReading(Board::Tkb4);
        }
    }

  private:
    bool ReadTkb7() {
        // A failed read gives 0, which would pass for about 24 degrees: it is never a reading.
        const int16_t reading = getTKB7FromInterrupt(Id());
        if (reading == 0) {
            return false;
        }
        const int32_t milliVolts = ReadingMilliVolts(reading);
        const double celsius = mVToDegree(milliVolts);
        if (!PlausibleTemperature(celsius)) {
            return false;
        }
        ShowTemperature(celsius);
        if (form_ != nullptr) {
            form_->StatusBar1->SetPanelText(kMilliVoltPanel,
                                            QString::fromStdString(MilliVoltText(milliVolts)));
            form_->StatusBar1->SetPanelText(kPowerPanel, QString::fromStdString(PowerText(s_.TecPwm)));
        }
        s_.SensorMilliVolts = milliVolts;
        s_.CurrentTemperature = celsius;
        s_.SensorReadingMs = clock::NowMs();
        return true;
    }

    bool ReadTkb4() {
        // A failed read leaves its outputs as they were.
        double celsius = std::numeric_limits<double>::quiet_NaN();
        uint8_t power = 0;
        getTKB4_CurrentTemp_Interrupt(Id(), &celsius, &power);
        if (!PlausibleTemperature(celsius)) {
            return false;
        }
        s_.CurrentTemperature = celsius;
        s_.SensorReadingMs = clock::NowMs();
        s_.TecPwm = power;
        s_.SensorMilliVolts = static_cast<int32_t>(std::trunc(DegreeTomV(celsius)));
        ShowTemperature(celsius);
        if (form_ != nullptr) {
            form_->TrackBarPWM->SetPosition(static_cast<int>(s_.TecPwm));
            form_->StatusBar1->SetPanelText(kPowerPanel, QString::fromStdString(PowerText(s_.TecPwm)));
        }
        return true;
    }

    void ShowTemperature(double celsius) {
        const QString text = QString::fromStdString(TemperatureText(celsius));
        mainStatus_.SetPanelText(kMainTemperaturePanel, text);
        if (form_ != nullptr) {
            form_->StatusBar1->SetPanelText(kTemperaturePanel, text);
        }
    }

    const char* Id() const { return s_.CameraId.c_str(); }

    AppState& s_;
    TTempForm* form_;
    PanelStatusBar& mainStatus_;
};

class Tick {
  public:
    explicit Tick(const TickContext& context) : c_(context), s_(context.state), form_(context.tempForm) {}

    void Run() {
        s_.TimerPhaseA = s_.TimerPhaseA == 0 ? 1 : 0;
        if (!ListedModel(s_.CameraModel)) {
            return;
        }
        form_.TrackBarPWM->setMaximum(static_cast<int>(c_.coolerProtection ? kProtectedPower : kFullPower));
        StepGraph();
        if (s_.TimerPhaseA == 1) {
            ReadoutSecond();
            if (s_.CoolerTKB7 == 1) {
                ResendAutomaticPower();
            }
        } else {
            ControlSecond();
        }
        ClearStaleReading(s_, &form_, c_.mainStatus);
        if (c_.runStartedPlan) {
            c_.runStartedPlan();
        }
        if (c_.passForcedStop) {
            c_.passForcedStop();
        }
    }

  private:
    void StepGraph() {
        s_.TempGraphX += 1;
        if (s_.TempGraphX > kTempGraphWidth) {
            s_.TempGraphX = 0;
            form_.DrawEmptyGraph();
        }
    }

    void ReadoutSecond() {
        // A second without a good reading leaves nothing for the automatic step to act on.
        s_.SensorReadingFresh = 0;
        SensorRead(s_, &form_, c_.mainStatus).Run([this](Board board) {
            if (board == Board::Tkb7) {
                s_.SensorReadingFresh = 1;
            }
            DrawGraphPoint();
        });
    }

    void DrawGraphPoint() { form_.Image1->Canvas().LineTo(s_.TempGraphX, TempGraphY(s_.SensorMilliVolts)); }

    void ControlSecond() {
        s_.TimerPhaseB = s_.TimerPhaseB == 0 ? 1 : 0;
        if (s_.CoolerTKB7 == 1) {
            DriveTkb7();
        }
        if (s_.CoolerTKB4 == 1) {
            const double target = std::max(form_.TargetTemperature(), kLowestTkb4Target);
            double celsius = 0;
            uint8_t power = 0;
            TempControl_TKB4(Id(), target, &celsius, &power);
        }
    }

    void DriveTkb7() {
        if (form_.RadioButtonTECOFF->isChecked()) {
            Drive(0);
        } else if (form_.RadioButtonManel->isChecked()) {
            // The bar's range holds the manual power under the protection's limit.
            Drive(form_.TrackBarPWM->Position());
        } else if (form_.RadioButtonAUTO->isChecked()) {
            if (s_.TimerPhaseB == 0) {
                AutomaticStep();
            } else {
                ResendAutomaticPower();
            }
        }
    }

    // The power shown is the power the board took: TecPwm changes only when it did.
    bool Drive(double power) {
        if (setTKB7FromInterrupt(Id(), PowerByte(power), kDriveFlag) != 1) {
            return false;
        }
        s_.TecPwm = power;
        return true;
    }

    void AutomaticStep() {
        std::optional<double> power;
        if (s_.SensorReadingFresh == 1) {
            s_.SensorReadingFresh = 0;
            const double limit = c_.coolerProtection ? kProtectedPower : kFullPower;
            // From the power the board has.
            power = AutomaticPowerStep(s_.TecPwm, s_.SensorMilliVolts, form_.TargetTemperature(), limit);
        }
        if (!power) {
            ResendAutomaticPower();
            return;
        }
        SendAutomaticPower(*power);
    }

    void SendAutomaticPower(double power) {
        if (Drive(power)) {
            s_.UnsentTecPwm.reset();
            form_.TrackBarPWM->SetPosition(static_cast<int>(s_.TecPwm));
        } else {
            s_.UnsentTecPwm = power;
        }
    }

    // An automatic power the board did not take goes again, in band or not, until it does; in
    // another mode that mode's own command replaces it.
    void ResendAutomaticPower() {
        if (!form_.RadioButtonAUTO->isChecked()) {
            s_.UnsentTecPwm.reset();
        } else if (s_.UnsentTecPwm) {
            SendAutomaticPower(*s_.UnsentTecPwm);
        }
    }

    const char* Id() const { return s_.CameraId.c_str(); }

    const TickContext& c_;
    AppState& s_;
    TTempForm& form_;
};

}  // namespace

std::span<const std::string_view> TickModels() {
    return kTickModels;
}

void RunOneSecondTick(const TickContext& context) {
    Tick(context).Run();
}

void ReadSensorForFrame(AppState& state, TTempForm* tempForm, PanelStatusBar& mainStatus) {
    if (!ListedModel(state.CameraModel) || !HasBoard(state) || SensorReadingCurrent(state, clock::NowMs())) {
        return;
    }
    // The graph and the automatic step keep to the tick's seconds.
    SensorRead(state, tempForm, mainStatus).Run([](Board) {});
    // A read that failed leaves the stale reading off the panels.
    ClearStaleReading(state, tempForm, mainStatus);
}

void ClearStaleReading(const AppState& state, TTempForm* tempForm, PanelStatusBar& mainStatus) {
    if (!SensorReadingCurrent(state, clock::NowMs())) {
        ClearShownReading(tempForm, mainStatus);
    }
}

void ForgetCameraCooler(AppState& state, TTempForm* tempForm, PanelStatusBar& mainStatus) {
    state.SensorReadingMs.reset();
    state.SensorReadingFresh = 0;
    state.SensorMilliVolts = 0;
    state.CurrentTemperature = 0;
    state.UnsentTecPwm.reset();
    ClearShownReading(tempForm, mainStatus);
}

}  // namespace celvix::tools
