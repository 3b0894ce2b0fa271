// Frame conversions at the program's frame sizes. Each iteration first restores the raw frame
// with a memcpy of the same bytes, which is timed as the baseline; the counter x_memcpy is the
// conversion's time over that memcpy's time in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "models/outside/ZEV6DLL.h"
#include "models/outside/ZEV7PRODLL.h"
#include "models/zev34/ZEV34DLL.h"
#include "models/zev52/ZEV52DLL.h"
#include "models/zev6l/ZEV6LDLL.h"

namespace {

constexpr size_t kBufferBytes = 35'000'000;

void RunConversion(benchmark::State& state, size_t inputSamples,
                   const std::function<void(uint8_t*)>& convert) {
    const size_t bytes = 2 * inputSamples;
    std::vector<uint8_t> raw(bytes);
    std::mt19937 random(7);
    for (auto& b : raw) {
        b = static_cast<uint8_t>(random());
    }
    std::vector<uint8_t> frame(kBufferBytes, 0);
    double copySeconds = 0;
    double convertSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(frame.data(), raw.data(), bytes);
        benchmark::ClobberMemory();
        const auto copied = std::chrono::steady_clock::now();
        convert(frame.data());
        benchmark::ClobberMemory();
        const auto converted = std::chrono::steady_clock::now();
        copySeconds += std::chrono::duration<double>(copied - start).count();
        const double seconds = std::chrono::duration<double>(converted - copied).count();
        convertSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["x_memcpy"] = convertSeconds / copySeconds;
}

#define CONVERSION(name, samples, call)                              \
    void BM_##name(benchmark::State& state) {                        \
        RunConversion(state, samples, [](uint8_t* frame) { call; }); \
    }                                                                \
    BENCHMARK(BM_##name)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5)

// Two-field and image-order frames (targets: two-field 2.5, in-place passes 1.5).
CONVERSION(Zev6lBin11, 1200 + 3328 * 2030, ConvertZEV6LDataBIN11(frame, 3328, 2030, 1200));
CONVERSION(Zev6lBin22, 1120 + 1664 * 1015, ConvertZEV6LDataBIN22(frame, 1664, 1015, 1120));
CONVERSION(Zev6lBin44, 1664 * 508, ConvertZEV6LDataBIN44(frame, 832, 508, 0));

// Pair frames (targets: BIN11 4, BIN22 and BIN44 3, Focus 2).
CONVERSION(Zev52Bin11, 1190 + 2340 * 2 * 3328, ConvertZEV52DataBIN11(frame, 1190));
CONVERSION(Zev52Bin22, 1190 + 1170 * 2 * 3328, ConvertZEV52DataBIN22(frame, 1190));
CONVERSION(Zev52Bin44, 1190 + 585 * 2 * 3328, ConvertZEV52DataBIN44(frame, 1190));
CONVERSION(Zev52Focus, 1170 * 3328, ConvertZEV52DataFocus(frame, 0));
CONVERSION(Zev34Bin11, 1190 + 1982 * 2 * 2816, ConvertZEV34DataBIN11(frame, 1190));
CONVERSION(Zev34Bin22, 1190 + 991 * 2 * 2816, ConvertZEV34DataBIN22(frame, 1190));
CONVERSION(Zev34Bin44, 1190 + 495 * 2 * 2816, ConvertZEV34DataBIN44(frame, 1190));
CONVERSION(Zev34Focus, 991 * 2816, ConvertZEV34DataFocus(frame, 0));

// Our stand-ins for the outside libraries (in-place passes: 1.5).
CONVERSION(Zev6Bin11, 2500 + 6656 * 1015, ConvertZEV6DataBIN11(frame, 3328, 2030, 2500));
CONVERSION(Zev6Bin22, 2300 + 3328 * 1015, ConvertZEV6DataBIN22(frame, 1664, 1015, 2300));
CONVERSION(Zev6Bin44, 3328 * 507, ConvertZEV6DataBIN44(frame, 832, 507, 0));
CONVERSION(Zev7ProBin11, 800 * 596, ConvertZEV7PRODataBIN11(frame));

}  // namespace
