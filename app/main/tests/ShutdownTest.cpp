// The program ends on SIGTERM, SIGINT and SIGHUP as it does by its close box: the main window
// closes through the event loop, after any running handler, and the settings are saved.
#include <gmock/gmock.h>
#include <signal.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/main/MainWindow.h"
#include "app/main/ProgramShutdown.h"
#include "app/main/tests/ProgramFixture.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/TerminationSignals.h"
#include "platform/widgets/TrackBar.h"
#include "platform/win/Library.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kUsersSettings = "; mine\n[Planner]\nLast=night.PLN\n[Preview]\nGain=7\n";

using Shutdown = ProgramFixture;

TEST_F(Shutdown, ASignalDuringARunningHandlerClosesOnceItHasReturned) {
    WriteSettings(kUsersSettings);
    auto program = Start();
    TForm1& form = program->MainWindow();
    form.show();
    celvix::TerminationSignals watcher;
    celvix::CloseOnTerminationSignals(watcher, form);
    int closedSignals = 0;
    QObject::connect(&form, &TForm1::closed, [&] { ++closedSignals; });

    celvix::handlers::Run([&] {
        // An acquisition waits on the interface thread; the user logs out.
        ASSERT_EQ(raise(SIGTERM), 0);
        celvix::ProcessMessages();
        EXPECT_TRUE(form.ClosePending());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(ReadSettings(), kUsersSettings) << "saved while the handler still ran";
    });
    EXPECT_EQ(closedSignals, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(closedSignals, 1);
    EXPECT_FALSE(form.isVisible());
    celvix::IniSession saved(SettingsPath());
    EXPECT_EQ(saved.ReadInteger("Preview", "Gain", 0), 7);
    EXPECT_EQ(saved.ReadInteger("Capture", "Gain", 0), 50);
    EXPECT_EQ(saved.ReadString("Planner", "Last", ""), "night.PLN");
}

TEST_F(Shutdown, ASignalThatCameWhileTheWindowsWereMadeClosesOnceTheLoopRuns) {
    celvix::TerminationSignals watcher;
    ASSERT_EQ(raise(SIGINT), 0);
    QCoreApplication::processEvents();  // a box shown during start-up runs the loop
    ASSERT_TRUE(watcher.Arrived());
    auto program = Start();
    int closedSignals = 0;
    QObject::connect(&program->MainWindow(), &TForm1::closed, [&] { ++closedSignals; });
    celvix::CloseOnTerminationSignals(watcher, program->MainWindow());
    EXPECT_EQ(closedSignals, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(closedSignals, 1);
    EXPECT_EQ(celvix::IniSession(SettingsPath()).ReadInteger("Preview", "Gain", 0), 50);
}

// Whether the process has its handler for `signalNumber` in place.
bool Catches(qint64 pid, int signalNumber) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigCgt:")) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signalNumber - 1)) & 1u;
        }
    }
    return false;
}

// The real program, in a process of its own on the offscreen platform, from a folder of its own
// (it keeps its settings beside itself).
TEST_F(Shutdown, SigtermToTheRunningProgramSavesTheSettingsAndExitsWithZero) {
    const fs::path folder = folder_.path().toStdString();
    const fs::path program = folder / "Celvix";
    fs::copy_file(fs::path(celvix::library::ExecutableFolder()) / "Celvix", program);
    WriteSettings(kUsersSettings);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.start(QString::fromStdString(program.string()), {});
    ASSERT_TRUE(process.waitForStarted(30'000));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Catches(process.processId(), SIGTERM) && process.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(Catches(process.processId(), SIGTERM)) << process.readAllStandardError().toStdString();

    ASSERT_EQ(kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(60'000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const std::string saved = ReadSettings();
    EXPECT_THAT(saved, HasSubstr("; mine\n[Planner]\nLast=night.PLN\n[Preview]\nGain=7\nOffset=120\n"));
    EXPECT_THAT(saved, HasSubstr("[Capture]\nGain=50\nOffset=120\nWPOS=65535\nBPOS=0\n"));
    EXPECT_THAT(saved, HasSubstr("[AutoStretchMode]\nAutoStretchMode=0\n"));
}

}  // namespace
