#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "app/view/AutoStretch.h"
#include "app/view/FrameRender.h"
#include "app/view/Histogram.h"

namespace {

using namespace celvix;
using Clock = std::chrono::steady_clock;

// The largest frame: 4144 x 4128 pixels of 16 bits.
constexpr int kWidth = 4144;
constexpr int kHeight = 4128;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 2;

// A frame with sky, stars and a gradient, so that lookups and counts are not all in one place.
FrameBuffer& SkyFrame() {
    static FrameBuffer frame = [] {
        FrameBuffer buffer(kCaptureBufferBytes);
        uint16_t* pixels = buffer.Pixels();
        uint32_t noise = 12345;
        for (int row = 0; row < kHeight; ++row) {
            for (int column = 0; column < kWidth; ++column) {
                noise = noise * 1664525u + 1013904223u;
                uint32_t value = 1000 + uint32_t(row) / 8 + (noise >> 24);
                if ((noise & 0xFFFF) < 20) {
                    value = 20000 + (noise >> 16);
                }
                pixels[size_t(row) * kWidth + size_t(column)] = uint16_t(std::min<uint32_t>(value, 65535));
            }
        }
        buffer.Record().width = kWidth;
        buffer.Record().height = kHeight;
        buffer.Record().bin = 1;
        buffer.Record().complete = true;
        return buffer;
    }();
    return frame;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One copy of the frame's bytes, in seconds: the baseline.
double CopyFrameSeconds() {
    static std::vector<uint8_t> source(kFrameBytes, 0x5A), target(kFrameBytes, 0);
    const auto start = Clock::now();
    std::memcpy(target.data(), source.data(), kFrameBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
    return Seconds(start);
}

// One thread, or all that OpenCV offers on this machine.
void UseThreads(benchmark::State& state, bool oneThread) {
    cv::setNumThreads(oneThread ? 1 : -1);
    state.counters["threads"] = cv::getNumThreads();
}

// Runs body `calls` times per iteration, each iteration beside one copy of the frame's bytes, and
// reports the median time of one call as a multiple of the median copy. The two take turns, so
// other work on a shared machine weighs on both alike.
template <typename Body>
void RunAgainstMemcpy(benchmark::State& state, Body&& body, int calls = 1) {
    // One call first, untimed: the program's pictures live for its life, so their pages are
    // already in memory when a frame is drawn.
    body();
    std::vector<double> copies, runs;
    for (auto _ : state) {
        state.PauseTiming();
        copies.push_back(CopyFrameSeconds());
        state.ResumeTiming();
        const auto start = Clock::now();
        for (int call = 0; call < calls; ++call) {
            body();
        }
        benchmark::ClobberMemory();
        runs.push_back(Seconds(start) / calls);
    }
    const double baseline = Median(copies);
    state.counters["memcpy_ms"] = baseline * 1e3;
    state.counters["x_memcpy"] = Median(runs) / baseline;
}

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> source(kFrameBytes, 0x5A), target(kFrameBytes, 0);
    RunAgainstMemcpy(state, [&] {
        std::memcpy(target.data(), source.data(), kFrameBytes);
        benchmark::DoNotOptimize(target.data());
    });
}

// The capture pane's render of the largest frame, thumbnail included.
void BM_ShowCaptureImage(benchmark::State& state) {
    UseThreads(state, state.range(1) != 0);
    const FrameBuffer& frame = SkyFrame();
    StretchTable table{};
    BuildStretchLUT(table, 4000, 900);
    CaptureRenderOptions options;
    options.cameraModel = "ZEV63";
    options.colourCamera = state.range(0) != 0;
    cv::Mat picture(kHeight, kWidth, CV_8UC3), thumb(kThumbHeight, kThumbWidth, CV_8UC3);
    RunAgainstMemcpy(
        state, [&] { benchmark::DoNotOptimize(RenderCaptureImage(frame, table, options, picture, thumb)); });
}

void BM_UpdateHistogram(benchmark::State& state) {
    UseThreads(state, state.range(0) != 0);
    const FrameBuffer& frame = SkyFrame();
    ColourMapTable thermal{};
    HistogramTable bins{};
    HistogramPictures pictures;
    RunAgainstMemcpy(state, [&] {
        UpdateHistogram(frame, thermal, bins, pictures);
        benchmark::DoNotOptimize(bins.data());
    });
}

// The points of every stretch mode in turn, from the histogram of the largest frame.
void BM_AutoStretchLevels(benchmark::State& state) {
    HistogramTable bins{};
    CountHistogram(SkyFrame().Bytes(), SkyFrame().Record().PixelCount(), bins);
    int mode = 0;
    RunAgainstMemcpy(
        state,
        [&] {
            benchmark::DoNotOptimize(AutoStretchPoints(bins, 1000, mode));
            mode = (mode + 1) % kAutoStretchModeCount;
        },
        kAutoStretchModeCount * 1000);
}

BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);
// Each on one thread and on all of them; the targets are for all of them.
BENCHMARK(BM_ShowCaptureImage)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"bayer", "one_thread"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateHistogram)->Arg(1)->Arg(0)->ArgName("one_thread")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoStretchLevels)->Unit(benchmark::kMicrosecond);

}  // namespace
