// The program's own work in one live cycle of a ZEV5 (conversion, display with the histogram,
// background measurement), without the camera's exposure and readout, for a preview frame of
// 880 x 643 and a focus strip, against a memcpy of the frame's bytes in the same run. And the
// program's memory over 500 cycles of a live preview run against a simulated ZEV5 in virtual
// time.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main/Acquisition.h"
#include "app/main/CameraModels.h"
#include "app/main/Form1Host.h"
#include "app/main/MainWindow.h"
#include "app/main/Program.h"
#include "app/main/ProgramPaths.h"
#include "app/view/BackgroundLevel.h"
#include "camctl/ZevCam.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/TrackBar.h"
#include "platform/win/Clock.h"
#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/SimulatedCamera.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace acquisition = celvix::acquisition;
namespace models = celvix::models;

constexpr double kTargetMs = 5.0;

struct ProgramFolder {
    ProgramFolder() : scope(folder.path().toStdString()) {}
    QTemporaryDir folder;
    celvix::paths::ProgramFolderScope scope;
};

// Sky with stars and read noise, so the lookups and counts are spread.
void FillSky(celvix::FrameBuffer& buffer, models::FrameSize frame) {
    uint16_t* pixels = buffer.Pixels();
    uint32_t noise = 12345;
    for (size_t i = 0; i < size_t{frame.width} * frame.height; ++i) {
        noise = noise * 1664525u + 1013904223u;
        uint32_t value = 1000 + (noise >> 24);
        if ((noise & 0xFFFF) < 20) {
            value = 20000 + (noise >> 17);
        }
        pixels[i] = uint16_t(value);
    }
    celvix::FrameRecord& record = buffer.Record();
    record.width = frame.width;
    record.height = frame.height;
    record.bin = 1;
    record.imageArea = {0, 0, frame.width, frame.height};
    record.complete = true;
}

// The median time of copying `bytes` bytes, in seconds.
double MemcpySeconds(size_t bytes) {
    std::vector<uint8_t> source(bytes, 0x5A), target(bytes);
    std::vector<double> runs;
    for (int run = 0; run < 31; ++run) {
        const auto start = Clock::now();
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// What a live cycle does once its frame is in the buffer, as the road does it.
void RunCycles(benchmark::State& state, const acquisition::FrameProfile& profile) {
    celvix::PromptRecorder prompts;
    ProgramFolder folder;
    celvix::Program program;
    TForm1& form = program.MainWindow();
    celvix::AppState& shared = program.State();
    shared.CameraModel = "ZEV5";
    shared.FocusPoint = {440, 320};
    const models::FrameSize frame = profile.geometry.frame;
    celvix::FrameBuffer& buffer = celvix::ModeBuffer(shared, profile.mode);
    FillSky(buffer, frame);
    const size_t frameBytes = size_t{frame.width} * frame.height * 2;
    const uint64_t transferBytes =
        uint64_t{profile.geometry.packetSize} *
        ((frameBytes + profile.geometry.packetSize - 1) / profile.geometry.packetSize);
    Form1Host host(form);
    const double baseline = MemcpySeconds(frameBytes);

    const auto start = Clock::now();
    for (auto _ : state) {
        celvix::capture::ConvertFrame(profile.geometry.conversion, {buffer.Bytes(), buffer.Capacity()}, frame,
                                      profile.lead.value_or(0), transferBytes);
        buffer.Record().complete = true;
        host.Show(profile.display, frame);
        if (profile.mode == celvix::DownloadMode::Preview) {
            celvix::PreviewOverscanLevel(buffer, shared.CameraModel, shared.BackgroundLevel);
        } else {
            celvix::FocusOverscanLevel(buffer, shared.CameraModel, shared.BackgroundLevel);
        }
        benchmark::ClobberMemory();
    }
    const double perCycle =
        std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    state.counters["width"] = frame.width;
    state.counters["height"] = frame.height;
    state.counters["ms"] = perCycle * 1e3;
    state.counters["memcpy_ms"] = baseline * 1e3;
    state.counters["x_memcpy"] = perCycle / baseline;
    state.counters["within_5ms"] = perCycle * 1e3 <= kTargetMs ? 1 : 0;
    state.counters["cores"] = std::thread::hardware_concurrency();
    if (!prompts.messages.empty()) {
        state.SkipWithError("a message box was shown");
    }
}

void BM_MemcpyPreviewFrame(benchmark::State& state) {
    const size_t bytes = size_t{880} * 643 * 2;
    std::vector<uint8_t> source(bytes, 0x5A), target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyPreviewFrame)->Unit(benchmark::kMillisecond);

void BM_LivePreviewCycleZev5(benchmark::State& state) {
    RunCycles(state, acquisition::LivePreviewProfile(models::PreviewColumnsOf(models::PreviewRoutine::Zev5)));
}
BENCHMARK(BM_LivePreviewCycleZev5)->Unit(benchmark::kMillisecond);

void BM_LiveFocusCycleZev5(benchmark::State& state) {
    const models::FocusColumns& columns = models::FocusColumnsOf(models::FocusRoutine::Zev5);
    RunCycles(state, acquisition::LiveFocusProfile(columns, *columns.live, 320));
}
BENCHMARK(BM_LiveFocusCycleZev5)->Unit(benchmark::kMillisecond);

// Resident memory in MiB, from the kernel's account of this process.
double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

// A main window that notes the resident memory after cycles 1, 100 and 500 of a run and ends
// the run after the last.
class CountingForm : public TForm1 {
  public:
    using TForm1::TForm1;
    void ShowPreviewImage(int width, int height, int areaWidth, int areaHeight, int centreX,
                          int centreY) override {
        TForm1::ShowPreviewImage(width, height, areaWidth, areaHeight, centreX, centreY);
        if (afterCycle) {
            afterCycle();
        }
        ++cycles;
        if (cycles == 1 || cycles == 100 || cycles == 500) {
            resident.push_back(ResidentMiB());
        }
        if (cycles == 500) {
            State().LivePreviewOn = 0;
        }
    }
    int cycles = 0;
    std::vector<double> resident;
    std::function<void()> afterCycle;
};

void BM_LivePreviewMemory500Cycles(benchmark::State& state) {
    for (auto _ : state) {
        celvix::PromptRecorder prompts;
        ProgramFolder folder;
        celvix::clock::VirtualTimeScope time(1'000'000);
        celvix::ProgramOptions options;
        options.makeMainWindow = [](celvix::AppState& shared) {
            return std::make_unique<CountingForm>(shared);
        };
        auto program = std::make_unique<celvix::Program>(std::move(options));
        auto& form = static_cast<CountingForm&>(program->MainWindow());
        auto camera = celvix::sim::SimulatedCamera::Create("ZEV5S");
        camera->Attach();
        // The camera makes and sends its frames in real time while virtual time runs on: each
        // pass of the download wait lets the reader take some of the frame first.
        celvix::AppTimer pacer(1, true);
        QObject::connect(&pacer, &celvix::AppTimer::timeout, &pacer, [&] {
            uint64_t buffered = camera->BufferedBytes();
            const auto until = Clock::now() + std::chrono::seconds(1);
            while (buffered > 0 && form.PreviewThread && program->State().DownloadDone.load() == 0 &&
                   Clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                const uint64_t left = camera->BufferedBytes();
                if (left < buffered) {
                    return;
                }
                buffered = left;
            }
        });
        // The simulated camera logs every transfer; that memory is the bench's, not the program's.
        form.afterCycle = [&] { camera->ClearLog(); };
        program->State().CameraModel = "ZEV5";
        program->State().CameraId = "ZEV5S-0";
        openCamera("ZEV5S-0");
        form.PreviewExpBar->SetPosition(1);
        form.ButtonLivePreviewClick();
        const std::vector<double> resident = form.resident;
        closeCamera("ZEV5S-0");
        program.reset();
        celvix::winusb::DetachAll();

        if (resident.size() != 3 || !prompts.messages.empty()) {
            state.SkipWithError("the run did not take 500 frames");
            return;
        }
        state.counters["rss_1_MiB"] = resident[0];
        state.counters["rss_100_MiB"] = resident[1];
        state.counters["rss_500_MiB"] = resident[2];
        state.counters["growth_100_500_MiB"] = resident[2] - resident[1];
    }
}
BENCHMARK(BM_LivePreviewMemory500Cycles)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
