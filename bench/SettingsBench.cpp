// The program's start and close with a settings file of 1 MiB, the largest it uses, against
// reading that file once in the same run.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/main/MainWindow.h"
#include "app/main/Program.h"
#include "app/main/ProgramPaths.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/TrackBar.h"

namespace {

using Clock = std::chrono::steady_clock;

// A settings file just under 1 MiB: many sections of the user's, the program's own at the end,
// where every lookup has to go through the whole file.
std::string LargeSettings() {
    std::string text;
    for (int section = 0; text.size() < celvix::kMaxSettingsFileBytes - 8192; ++section) {
        text += "[Plan" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < 20; ++key) {
            text +=
                "Step" + std::to_string(key) + "=filter " + std::to_string(key % 5) + ", 300 s, bin 1\r\n";
        }
    }
    for (const char* mode : {"Preview", "Focus", "Capture"}) {
        text += std::string("[") + mode + "]\r\nGain=40\r\nOffset=100\r\nWPOS=60000\r\nBPOS=10\r\n";
    }
    text +=
        "[TECPROTECT]\r\nTecProtect=0\r\n[SLOWEST]\r\nSlowest=0\r\n[CLAMP]\r\nClamp=0\r\nValue=0\r\n"
        "[SaveImageAreaOnly]\r\nSaveImageAreaOnly=0\r\n[AutoStretchMode]\r\nAutoStretchMode=0\r\n"
        "[Phase]\r\n1=1\r\n2=2\r\n3=3\r\n4=0\r\n5=1\r\n6=2\r\n7=3\r\n8=0\r\n[MotorHeating]\r\nValue=0\r\n";
    return text;
}

struct SettingsFolder {
    SettingsFolder() : scope(folder.path().toStdString()) {
        std::ofstream(celvix::paths::SettingsFile(), std::ios::binary) << LargeSettings();
    }
    QTemporaryDir folder;
    celvix::paths::ProgramFolderScope scope;
};

SettingsFolder& Folder() {
    static SettingsFolder folder;
    return folder;
}

// The file's bytes in one read of its whole size.
std::string ReadOnce(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// The baseline of this run: the median time of reading the settings file once, in seconds.
double ReadOnceSeconds() {
    static const double seconds = [] {
        const std::string path = celvix::paths::SettingsFile();
        std::vector<double> runs;
        for (int run = 0; run < 31; ++run) {
            const auto start = Clock::now();
            std::string text = ReadOnce(path);
            benchmark::DoNotOptimize(text.data());
            runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }();
    return seconds;
}

template <typename Body>
void RunAgainstReadOnce(benchmark::State& state, Body&& body) {
    Folder();
    const double baseline = ReadOnceSeconds();
    const auto start = Clock::now();
    for (auto _ : state) {
        body();
    }
    const double perIteration =
        std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    state.counters["read_once_ms"] = baseline * 1e3;
    state.counters["ms"] = perIteration * 1e3;
    state.counters["x_read_once"] = perIteration / baseline;
}

void BM_ReadSettingsFileOnce(benchmark::State& state) {
    RunAgainstReadOnce(state, [] {
        std::string text = ReadOnce(celvix::paths::SettingsFile());
        benchmark::DoNotOptimize(text.data());
    });
}
BENCHMARK(BM_ReadSettingsFileOnce)->Unit(benchmark::kMillisecond);

// The whole life of the program's windows: created with their settings read, the main window
// closed with a changed gain (so the close really writes), and everything freed.
void BM_StartAndClose(benchmark::State& state) {
    celvix::PromptRecorder prompts;
    int gain = 0;
    RunAgainstReadOnce(state, [&] {
        auto program = std::make_unique<celvix::Program>();
        program->MainWindow().PreviewGainBar->SetPosition(gain++ % 64);
        program->MainWindow().close();
        program.reset();
    });
    if (!prompts.messages.empty()) {
        state.SkipWithError("a message box was shown");
    }
}
BENCHMARK(BM_StartAndClose)->Unit(benchmark::kMillisecond);

// One operation of the INI class alone: parse, the start's reads, the close's writes, one save.
void BM_SettingsOperation(benchmark::State& state) {
    int gain = 0;
    RunAgainstReadOnce(state, [&] {
        celvix::IniSession settings(celvix::paths::SettingsFile(), celvix::files::FoundBy::kProgram);
        int64_t sum = 0;
        for (const char* mode : {"Preview", "Focus", "Capture"}) {
            for (const char* key : {"Gain", "Offset", "WPOS", "BPOS"}) {
                sum += settings.ReadInteger(mode, key, 0);
            }
        }
        benchmark::DoNotOptimize(sum);
        for (const char* mode : {"Preview", "Focus", "Capture"}) {
            for (const char* key : {"Gain", "Offset", "WPOS", "BPOS"}) {
                settings.WriteInteger(mode, key, gain++ % 64);
            }
        }
        if (!settings.Save()) {
            std::abort();
        }
    });
}
BENCHMARK(BM_SettingsOperation)->Unit(benchmark::kMillisecond);

}  // namespace
