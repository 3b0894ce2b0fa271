/*
 * Times SaveFitsWithHeader on one full frame against writing the same pixel bytes with plain
 * fwrite. Manual time counts only the writes themselves. Frame builds a single shared frame on
 * first use, and Folder creates one temporary folder the same way. Each iteration deletes its file
 * outside the timed part, so every write creates a new file.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/view/FitsWriter.h"

namespace {

// A full 4144 x 4128 frame, the largest the cameras deliver.
constexpr uint16_t kWidth = 4144;
constexpr uint16_t kHeight = 4128;

celvix::FrameBuffer& Frame() {
    // The lambda runs once on first call; later calls return the same buffer.
    static celvix::FrameBuffer frame = [] {
        celvix::FrameBuffer buffer(celvix::kCaptureBufferBytes);
        celvix::FrameRecord& record = buffer.Record();
        record.width = kWidth;
        record.height = kHeight;
        record.complete = true;
        record.header.cameraModel = "ZEV5";
        for (size_t i = 0; i < record.PixelCount(); ++i) {
            // The index is multiplied and shifted so that values vary across the frame instead of
            // repeating in a short pattern.
            buffer.Pixels()[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
        }
        return buffer;
    }();
    return frame;
}

std::string Folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / "celvix-bench-fits";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder.string();
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The baseline: the frame's bytes written with fwrite, as any plain file write would.
double FwriteFrame(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // The write covers PixelCount items of 2 bytes each, with no checks on open, write or close.
    std::fwrite(Frame().Bytes(), 2, Frame().Record().PixelCount(), file);
    std::fclose(file);
    return Seconds(start);
}

double SaveFrame(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const celvix::ImageSaveResult result = celvix::SaveFitsWithHeader(path, Frame(), false, {});
    const double seconds = Seconds(start);
    // A failed save is printed, but its time is still returned and counted.
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
    }
    return seconds;
}

void BM_FwriteFrame(benchmark::State& state) {
    const std::string path = Folder() + "/baseline.raw";
    for (auto _ : state) {
        state.SetIterationTime(FwriteFrame(path));
        // Removal happens outside the reported time, which covers FwriteFrame alone.
        std::filesystem::remove(path);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Frame().Record().PixelCount() * 2));
}
BENCHMARK(BM_FwriteFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each iteration times the baseline and the save back to back; "vs_fwrite" is their ratio.
void BM_SaveFitsFrame(benchmark::State& state) {
    const std::string baseline = Folder() + "/baseline.raw";
    const std::string path = Folder() + "/frame.fit";
    double baselineSeconds = 0;
    double saveSeconds = 0;
    for (auto _ : state) {
        baselineSeconds += FwriteFrame(baseline);
        std::filesystem::remove(baseline);
        const double seconds = SaveFrame(path);
        saveSeconds += seconds;
        state.SetIterationTime(seconds);
        std::filesystem::remove(path);
    }
    // The ratio uses sums over all iterations; above 1 means the save took longer than fwrite.
    state.counters["vs_fwrite"] = saveSeconds / baselineSeconds;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Frame().Record().PixelCount() * 2));
}
BENCHMARK(BM_SaveFitsFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
