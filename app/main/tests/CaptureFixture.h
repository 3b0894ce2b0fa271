#pragma once

// The program in virtual time with simulated cameras on the device registry, reached through
// ZEVCAM and the transport as in the field. The main window counts its one-second ticks.

#include <QAction>
#include <QProgressBar>
#include <QRadioButton>
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main/CameraModels.h"
#include "app/main/MainWindow.h"
#include "app/main/ProgramShutdown.h"
#include "app/main/tests/ProgramFixture.h"
#include "camctl/ZevCam.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/TerminationSignals.h"
#include "platform/widgets/TrackBar.h"
#include "platform/win/Clock.h"
#include "platform/win/Library.h"
#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/SimulatedCamera.h"

// A main window that notes when each tick of Timer1 ran, and runs what a test asks at a tick;
// the tick's own work (cooler, planner) runs after that only when `realTick` is set.
class TickCountingForm : public TForm1 {
  public:
    using TForm1::TForm1;
    void Timer1Timer() override {
        ticks.push_back(celvix::clock::NowMs());
        if (onTick) {
            onTick(ticks.size());
        }
        if (realTick) {
            TForm1::Timer1Timer();
        }
    }
    // The focus assistant's window routines note what they were asked to show.
    void ShowFocusStrip(int width, int height) override {
        strips.push_back({"ShowFocusStrip", width, height});
        TForm1::ShowFocusStrip(width, height);
    }
    void ShowFocusStripVertical(int width, int height) override {
        strips.push_back({"ShowFocusStripVertical", width, height});
        TForm1::ShowFocusStripVertical(width, height);
    }
    void ShowFocusStripColor(int width, int height) override {
        strips.push_back({"ShowFocusStripColor", width, height});
        TForm1::ShowFocusStripColor(width, height);
    }

    std::vector<uint64_t> ticks;
    // Given the number of the tick, from 1.
    std::function<void(size_t)> onTick;
    struct Strip {
        std::string routine;
        int width;
        int height;
        bool operator==(const Strip&) const = default;
    };
    std::vector<Strip> strips;
    bool realTick = false;
};

class CaptureFixture : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        celvix::library::ClearOverrides();
        StartProgram();
    }

    // The program is ended and started again, as a user does; the cameras stay plugged in, with
    // whatever they hold, and are paced as before.
    void Restart() {
        signals_.reset();
        program_.reset();
        StartProgram();
        for (const auto& [product, camera] : cameras_) {
            Pace(camera);
        }
    }

    void StartProgram() {
        celvix::ProgramOptions options;
        options.makeMainWindow = [](celvix::AppState& state) {
            return std::make_unique<TickCountingForm>(state);
        };
        program_ = Start(std::move(options));
        // The moments the progress bars change.
        for (QProgressBar* bar : {Form().ProgressBarCaptureTime, Form().ProgressBarCapture,
                                  Form().ProgressBarPreviewTime, Form().ProgressBarPreview}) {
            QObject::connect(bar, &QProgressBar::valueChanged, [this, bar](int value) {
                barChanges_.push_back({bar, value, celvix::clock::NowMs()});
            });
        }
    }

    // Presses Capture, watching its progress bars.
    bool Capture() {
        Form().ProgressBarCaptureTime->setValue(50);
        Form().ProgressBarCapture->setValue(50);
        barChanges_.clear();
        return Form().ButtonCaptureClick();
    }

    // Presses Preview, watching its progress bars.
    bool Preview() {
        Form().ProgressBarPreviewTime->setValue(50);
        Form().ProgressBarPreview->setValue(50);
        barChanges_.clear();
        return Form().ButtonSnapClick();
    }

    // Presses Focus.
    bool Focus() {
        Form().strips.clear();
        return Form().ButtonFocusClick();
    }

    // When the last capture's (or preview's) exposure wait ended: its bar went to 100.
    uint64_t ExposureEndMs() const {
        for (const BarChange& change : barChanges_) {
            if ((change.bar == Form().ProgressBarCaptureTime ||
                 change.bar == Form().ProgressBarPreviewTime) &&
                change.value == 100) {
                return change.atMs;
            }
        }
        return 0;
    }

    // When its download began: the transfer bar went to 0, after the buffering wait or status
    // poll (which take it to 100) where the routine has one.
    uint64_t DownloadStartMs(bool afterWait) const {
        bool waited = !afterWait;
        for (const BarChange& change : barChanges_) {
            if (change.bar != Form().ProgressBarCapture || change.atMs < ExposureEndMs()) {
                continue;
            }
            if (waited && change.value == 0) {
                return change.atMs;
            }
            waited = waited || change.value == 100;
        }
        return 0;
    }

    void TearDown() override {
        program_.reset();
        for (const celvix::models::ModelProfile& profile : celvix::models::ModelProfiles()) {
            closeCamera(std::string(profile.cameraId).c_str());
        }
        for (const std::string& id : standInIds_) {
            closeCamera(id.c_str());
        }
        EXPECT_EQ(celvix::winusb::OpenFileCount(), 0u) << "device files left open";
        celvix::winusb::DetachAll();
    }

    TickCountingForm& Form() const { return static_cast<TickCountingForm&>(program_->MainWindow()); }
    celvix::AppState& State() { return program_->State(); }

    std::shared_ptr<celvix::sim::SimulatedCamera> Plug(std::string_view productId) {
        auto camera = celvix::sim::SimulatedCamera::Create(productId);
        EXPECT_TRUE(camera) << productId;
        if (camera) {
            EXPECT_NE(camera->Attach(), celvix::winusb::kNoDevice);
            Pace(camera);
        }
        return camera;
    }

    // A camera makes a frame, and the download thread reads it, in real time; in virtual time
    // every pass of the program's waits moves the clock on. So that a loaded machine cannot run
    // the clock past a wait's limit meanwhile, every pass looks at the camera (which waits until
    // a frame in the making is done) and, while a download reads a frame the camera holds,
    // waits until the reader has taken some of it.
    void Pace(std::shared_ptr<celvix::sim::SimulatedCamera> camera) {
        auto* pacer = new celvix::AppTimer(1, true, &Form());
        QObject::connect(pacer, &celvix::AppTimer::timeout, pacer, [this, camera] {
            if (!pacing_) {
                return;
            }
            uint64_t buffered = camera->BufferedBytes();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            const bool reading = Form().CaptureThread || Form().PreviewThread || Form().FocusThread;
            while (buffered > 0 && reading && State().DownloadDone.load() == 0 &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                const uint64_t left = camera->BufferedBytes();
                if (left < buffered) {
                    return;
                }
                buffered = left;
            }
        });
    }

    // Plugs the model's camera (once; later calls reuse it) and selects the model in the Camera
    // menu, `setup` having prepared the camera first. The ZEV4 and the ZEVR9K have no product id
    // of their own, so no scan finds them: they are selected by hand on a camera of the same
    // readout.
    std::shared_ptr<celvix::sim::SimulatedCamera> PlugAndSelect(
        std::string_view model, const std::function<void(celvix::sim::SimulatedCamera&)>& setup = {}) {
        const celvix::models::ModelProfile* profile = celvix::models::FindModel(model);
        EXPECT_NE(profile, nullptr) << model;
        const std::string_view standIn = StandInProduct(model);
        const std::string product(standIn.empty() ? profile->cameraId.substr(0, 5) : standIn);
        std::shared_ptr<celvix::sim::SimulatedCamera>& camera = cameras_[product];
        if (!camera) {
            camera = Plug(product);
        }
        if (setup) {
            setup(*camera);
        }
        if (!standIn.empty()) {
            const std::string id = product + "-0";
            standInIds_.push_back(id);
            State().CameraModel = profile->name;
            State().CameraId = id;
            for (size_t i = 0; i < State().SaveAreaTable.size(); ++i) {
                if (profile->selection.imageArea[i]) {
                    State().SaveAreaTable[i] = *profile->selection.imageArea[i];
                }
            }
            openCamera(id.c_str());
        } else {
            Form().ScanCamera1->trigger();
            QAction* item = Form().findChild<QAction*>(QString::fromLatin1(profile->menuItem));
            EXPECT_TRUE(item != nullptr && item->isEnabled()) << model;
            if (item != nullptr) {
                // A selected model's item is checked: the trigger must check it again.
                item->setChecked(false);
                item->trigger();
            }
            EXPECT_EQ(State().CameraModel, profile->name);
        }
        camera->ClearLog();
        return camera;
    }

    static std::string_view StandInProduct(std::string_view model) {
        if (model == "ZEV4") {
            return "ZEV6L";
        }
        if (model == "ZEVR9K") {
            return "ZEV83";
        }
        return {};
    }

    void SetBin(int bin) {
        const std::array<QRadioButton*, 4> buttons{Form().RadioButtonBin11, Form().RadioButtonBin22,
                                                   Form().RadioButtonBin33, Form().RadioButtonBin44};
        buttons[size_t(bin - 1)]->setChecked(true);
    }

    void SetExposure(int position, const char* unit = "ms") {
        Form().SetCaptureUnit(unit);
        Form().CaptureExpBar->SetPosition(position);
    }

    // What the camera was asked, in order: control requests by number ("B5"), interrupt
    // commands by first byte ("cmd FE"), status reads and the frame's bulk reads, each run of
    // these two as one entry.
    static std::vector<std::string> Requests(celvix::sim::SimulatedCamera& camera) {
        std::vector<std::string> requests;
        auto add = [&](const std::string& request, bool collapse) {
            if (!(collapse && !requests.empty() && requests.back() == request)) {
                requests.push_back(request);
            }
        };
        for (const celvix::sim::TransferRecord& record : camera.Log()) {
            if (record.pipe == celvix::winusb::kControlPipe) {
                add(Hex(record.request), false);
            } else if (record.pipe == celvix::sim::kInterruptOutPipe) {
                add("cmd " + Hex(record.request), false);
            } else if (record.pipe == celvix::sim::kInterruptInPipe) {
                add("status", true);
            } else {
                add("frame", true);
            }
        }
        return requests;
    }

    // What a frame's start asks of a camera where no sensor reading is current (as after a
    // selection): after `requests`' first register block, one read of the cooler board, for every
    // model but those without a board (ZEV7, ZEV6) and those the one-second tick leaves alone
    // (ZEV4, ZEVR9K, ZEV71).
    static std::vector<std::string> WithBoardRead(std::string_view model, std::vector<std::string> requests) {
        static const std::array<std::string_view, 5> kNoBoardRead = {"ZEV7", "ZEV6", "ZEV4", "ZEVR9K",
                                                                     "ZEV71"};
        const auto block = std::find(requests.begin(), requests.end(), "B5");
        if (block != requests.end() && std::ranges::find(kNoBoardRead, model) == kNoBoardRead.end()) {
            requests.insert(block + 1, "status");
        }
        return requests;
    }

    static std::string Hex(uint8_t value) {
        static const char* digits = "0123456789ABCDEF";
        return {digits[value >> 4], digits[value & 15]};
    }

    // When the camera received its first request of a kind (control request or interrupt
    // command by first byte), on the program clock.
    static uint64_t FirstAt(celvix::sim::SimulatedCamera& camera, uint8_t pipe, uint8_t request) {
        for (const celvix::sim::TransferRecord& record : camera.Log()) {
            if (record.pipe == pipe && record.request == request) {
                return record.startMs;
            }
        }
        return 0;
    }

    // Runs `action` once, nested in the first pass of a wait in which `ready` holds.
    void When(std::function<bool()> ready, std::function<void()> action) {
        auto* timer = new celvix::AppTimer(1, true, &Form());
        QObject::connect(timer, &celvix::AppTimer::timeout, timer, [timer, ready, action] {
            if (timer->Enabled() && ready()) {
                timer->SetEnabled(false);
                action();
            }
        });
    }

    // Shows the window and counts its closes from now on, a termination signal closing it as in
    // the field.
    void WatchCloses() {
        Form().show();
        signals_ = std::make_unique<celvix::TerminationSignals>();
        celvix::CloseOnTerminationSignals(*signals_, Form());
        QObject::connect(&Form(), &TForm1::closed, [this] { ++closes_; });
    }

    // How many times the camera was sent a control request, whether it took it or not.
    static size_t Requested(celvix::sim::SimulatedCamera& camera, uint8_t request) {
        size_t count = 0;
        for (const celvix::sim::TransferRecord& record : camera.Log()) {
            count += record.pipe == celvix::winusb::kControlPipe && record.request == request;
        }
        return count;
    }

    // How many exposures the camera was told to start.
    static size_t Exposures(celvix::sim::SimulatedCamera& camera) {
        return Requested(camera, celvix::sim::kRequestExposureStart);
    }

    // How many register blocks the camera was sent.
    static size_t SettingsSent(celvix::sim::SimulatedCamera& camera) {
        return Requested(camera, celvix::sim::kRequestRegisterBlock);
    }

    // When the camera was told to start its (first) exposure.
    static uint64_t ExposureStartAt(celvix::sim::SimulatedCamera& camera) {
        return FirstAt(camera, celvix::winusb::kControlPipe, celvix::sim::kRequestExposureStart);
    }

    // Whether the camera's (first) exposure has run for `ms` on the program clock.
    static bool ExposedFor(celvix::sim::SimulatedCamera& camera, uint64_t ms) {
        const uint64_t start = ExposureStartAt(camera);
        return start != 0 && celvix::clock::NowMs() - start >= ms;
    }

    // The ticks of Timer1 that ran after `from` and up to `to`.
    size_t TicksBetween(uint64_t from, uint64_t to) const {
        const auto& ticks = Form().ticks;
        return size_t(
            std::count_if(ticks.begin(), ticks.end(), [&](uint64_t at) { return at > from && at <= to; }));
    }

    // The span of the frame's bulk reads.
    static std::pair<uint64_t, uint64_t> FrameReadSpan(celvix::sim::SimulatedCamera& camera) {
        uint64_t first = 0;
        uint64_t last = 0;
        for (const celvix::sim::TransferRecord& record : camera.Log()) {
            if (record.pipe == camera.Profile().bulkInPipe) {
                first = first == 0 ? record.startMs : first;
                last = record.endMs;
            }
        }
        return {first, last};
    }

    celvix::clock::VirtualTimeScope time_{1'000'000};
    std::unique_ptr<celvix::TerminationSignals> signals_;
    int closes_ = 0;
    // Off for a camera that will not send: there is nothing to wait for.
    bool pacing_ = true;
    std::unique_ptr<celvix::Program> program_;
    std::vector<std::string> standInIds_;
    struct BarChange {
        const QProgressBar* bar;
        int value;
        uint64_t atMs;
    };
    std::vector<BarChange> barChanges_;
    std::map<std::string, std::shared_ptr<celvix::sim::SimulatedCamera>> cameras_;
};
