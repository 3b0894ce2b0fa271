#pragma once

// The program in virtual time with simulated cameras on the device registry, reached through
// ZEVCAM and the transport as in the field; each Tick() is one second and one tick of Timer1.

#include <QAction>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main/CameraModels.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/tools/TempForm.h"
#include "camctl/ZevCam.h"
#include "platform/widgets/EventPump.h"
#include "platform/win/Clock.h"
#include "platform/win/Library.h"
#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/CoolerBoard.h"
#include "sim/camera/SimulatedCamera.h"

// A main window that notes the planner's steps of its ticks and runs what a test asks there.
class PlanStepForm : public TForm1 {
  public:
    using TForm1::TForm1;
    void RunStartedPlan() override {
        planSteps.push_back("run");
        if (onRunStartedPlan) {
            onRunStartedPlan();
        }
    }
    void PassForcedStop() override { planSteps.push_back("stop"); }

    std::vector<std::string> planSteps;
    std::function<void()> onRunStartedPlan;
};

class TickFixture : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        celvix::library::ClearOverrides();
        celvix::ProgramOptions options;
        options.makeMainWindow = [](celvix::AppState& state) {
            return std::make_unique<PlanStepForm>(state);
        };
        program_ = Start(std::move(options));
    }

    void TearDown() override {
        program_.reset();
        for (const celvix::models::ModelProfile& profile : celvix::models::ModelProfiles()) {
            closeCamera(std::string(profile.cameraId).c_str());
        }
        EXPECT_EQ(celvix::winusb::OpenFileCount(), 0u) << "device files left open";
        celvix::winusb::DetachAll();
    }

    PlanStepForm& Form() { return static_cast<PlanStepForm&>(program_->MainWindow()); }
    celvix::AppState& State() { return program_->State(); }
    TTempForm& Temp() { return *TempForm; }

    // Plugs the model's camera, scans and selects the model in the Camera menu. Ticks are counted
    // from 1 again from here, and the camera's log is empty.
    std::shared_ptr<celvix::sim::SimulatedCamera> Select(std::string_view model) {
        const celvix::models::ModelProfile* profile = celvix::models::FindModel(model);
        EXPECT_NE(profile, nullptr) << model;
        if (profile == nullptr) {
            return nullptr;
        }
        auto camera = celvix::sim::SimulatedCamera::Create(profile->cameraId.substr(0, 5));
        EXPECT_NE(camera->Attach(), celvix::winusb::kNoDevice);
        Form().ScanCamera1->trigger();
        auto* item = Form().findChild<QAction*>(QString::fromLatin1(profile->menuItem));
        EXPECT_TRUE(item != nullptr && item->isEnabled()) << model;
        if (item != nullptr) {
            item->trigger();
        }
        EXPECT_EQ(State().CameraModel, profile->name);
        RestartTicks();
        camera->ClearLog();
        return camera;
    }

    void RestartTicks() {
        State().TimerPhaseA = 0;
        State().TimerPhaseB = 0;
        Form().Timer1->SetEnabled(false);
        Form().Timer1->SetEnabled(true);
    }

    // One second: Timer1 ticks once.
    void Tick() {
        celvix::clock::Advance(1000);
        celvix::ProcessMessages();
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) {
            Tick();
        }
    }

    static double SensorCelsius(celvix::sim::SimulatedCamera& camera) {
        return camera.WithState([](celvix::sim::CameraState& s) { return s.sensorTemperatureC; });
    }

    static std::vector<celvix::sim::TransferRecord> OnPipe(const celvix::sim::SimulatedCamera& camera,
                                                           uint8_t pipe) {
        std::vector<celvix::sim::TransferRecord> records;
        for (const auto& record : camera.Log()) {
            if (record.pipe == pipe) {
                records.push_back(record);
            }
        }
        return records;
    }
    // The commands sent to the board, and how often it was read.
    static std::vector<std::vector<uint8_t>> Sent(const celvix::sim::SimulatedCamera& camera) {
        std::vector<std::vector<uint8_t>> sent;
        for (const auto& record : OnPipe(camera, celvix::sim::kInterruptOutPipe)) {
            sent.push_back(record.data);
        }
        return sent;
    }
    static size_t Reads(const celvix::sim::SimulatedCamera& camera) {
        return OnPipe(camera, celvix::sim::kInterruptInPipe).size();
    }

    celvix::clock::VirtualTimeScope time_{1'000'000};
    std::unique_ptr<celvix::Program> program_;
};
