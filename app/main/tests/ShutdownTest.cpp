// The program ends on SIGTERM, SIGINT and SIGHUP as it does by its close box: the main window
// closes through the event loop, after any running handler, and the settings are saved.
#include <gmock/gmock.h>
#include <signal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/main/MainWindow.h"
#include "app/main/ProgramShutdown.h"
#include "app/main/tests/ProgramFixture.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/Prompts.h"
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
        // Written at once, before the handler returns: a kill that follows loses nothing.
        form.CaptureGainBar->SetPosition(33);
        EXPECT_EQ(celvix::IniSession(SettingsPath(), celvix::files::FoundBy::kProgram)
                      .ReadInteger("Capture", "Gain", 0),
                  50);
        EXPECT_EQ(celvix::IniSession(SettingsPath(), celvix::files::FoundBy::kProgram)
                      .ReadString("Planner", "Last", ""),
                  "night.PLN");
    });
    EXPECT_EQ(closedSignals, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(closedSignals, 1);
    EXPECT_FALSE(form.isVisible());
    celvix::IniSession saved(SettingsPath(), celvix::files::FoundBy::kProgram);
    EXPECT_EQ(saved.ReadInteger("Preview", "Gain", 0), 7);
    EXPECT_EQ(saved.ReadInteger("Capture", "Gain", 0), 33) << "written again as the window closed";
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
    EXPECT_EQ(celvix::IniSession(SettingsPath(), celvix::files::FoundBy::kProgram)
                  .ReadInteger("Preview", "Gain", 0),
              50);
}

// A logout's signal while a modal window is up (the ERROR box a plan's failed save shows at night,
// a file dialog) answers it as its Cancel would, and the program closes and saves its settings; a
// box that the close itself shows then waits for nobody either. The user's own close (the close
// box) answers the window that is up in the same way, but what the close has to say afterwards,
// such as settings that cannot be saved, is shown to the user in a box, once. With nothing up,
// the same holds: a signal's close shows no box, the user's close shows the failed save.
TEST_F(Shutdown, ASignalWithABoxOrAFileDialogUpAnswersItAndCloses) {
    enum class Window { Box, FileDialog, BoxAndAFailingSave, NothingAndAFailingSave };
    for (const bool bySignal : {true, false}) {
        for (Window window :
             {Window::Box, Window::FileDialog, Window::BoxAndAFailingSave, Window::NothingAndAFailingSave}) {
            SCOPED_TRACE(std::string(bySignal ? "signal " : "close box ") +
                         std::to_string(static_cast<int>(window)));
            std::error_code ignored;
            fs::remove(folder_.path().toStdString() + "/plain-file", ignored);
            fs::remove(SettingsPath(), ignored);
            std::optional<celvix::paths::ProgramFolderScope> unwritable;
            const bool failingSave =
                window == Window::BoxAndAFailingSave || window == Window::NothingAndAFailingSave;
            if (failingSave) {
                std::ofstream(folder_.path().toStdString() + "/plain-file") << "x";
                unwritable.emplace(folder_.path().toStdString() + "/plain-file/sub");
            } else {
                WriteSettings(kUsersSettings);
            }
            auto program = Start();
            TForm1& form = program->MainWindow();
            form.show();
            form.CaptureGainBar->SetPosition(21);
            // Real modal windows, as on a desktop.
            const std::unique_ptr<celvix::PromptService> desktop = celvix::MakeDesktopPrompts(true);
            celvix::ScopedPromptService modal(*desktop);
            celvix::TerminationSignals watcher;
            celvix::CloseOnTerminationSignals(watcher, form);
            int closedSignals = 0;
            QObject::connect(&form, &TForm1::closed, [&] { ++closedSignals; });

            // Once the window is up, the user logs out or closes the program; a box that comes
            // after that is read and answered with its OK.
            QString raisedOver = window == Window::NothingAndAFailingSave ? "nothing" : "";
            std::vector<QString> laterBoxes;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget* up = QApplication::activeModalWidget();
                if (up == nullptr) {
                    return;
                }
                if (raisedOver.isEmpty()) {
                    raisedOver = up->metaObject()->className();
                    if (bySignal) {
                        ASSERT_EQ(raise(SIGTERM), 0);
                    } else {
                        // A click: an event of its own, outside this slot.
                        QMetaObject::invokeMethod(
                            &form, [&form] { form.close(); }, Qt::QueuedConnection);
                    }
                } else if (auto* box = qobject_cast<QMessageBox*>(up);
                           box != nullptr && box->text().startsWith("The settings could not be saved.")) {
                    laterBoxes.push_back(box->text());
                    box->close();
                }
            });
            poll.start(10);
            // A window nobody answers fails the test instead of holding it.
            bool stillUp = false;
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [&] {
                while (QWidget* window = QApplication::activeModalWidget()) {
                    stillUp = true;
                    window->close();
                }
            });
            guard.start(30'000);

            if (window == Window::NothingAndAFailingSave) {
                if (bySignal) {
                    ASSERT_EQ(raise(SIGTERM), 0);
                } else {
                    QMetaObject::invokeMethod(
                        &form, [&form] { form.close(); }, Qt::QueuedConnection);
                }
            } else if (window == Window::FileDialog) {
                form.Save1->trigger();
            } else {
                celvix::handlers::Run(
                    [] { celvix::Prompts().ShowMessage("The picture could not be saved.", "ERROR"); });
            }
            QCoreApplication::processEvents();
            poll.stop();
            guard.stop();

            EXPECT_EQ(raisedOver, window == Window::FileDialog               ? "QFileDialog"
                                  : window == Window::NothingAndAFailingSave ? "nothing"
                                                                             : "QMessageBox");
            EXPECT_FALSE(stillUp);
            EXPECT_EQ(closedSignals, 1);
            EXPECT_FALSE(form.isVisible());
            if (failingSave) {
                EXPECT_FALSE(SettingsExist());
                // A signal's close says it on stderr only.
                EXPECT_EQ(laterBoxes.size(), bySignal ? 0u : 1u);
            } else {
                EXPECT_TRUE(laterBoxes.empty());
                EXPECT_EQ(celvix::IniSession(SettingsPath(), celvix::files::FoundBy::kProgram)
                              .ReadInteger("Capture", "Gain", 0),
                          21);
                EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path().toStdString()),
                                        fs::directory_iterator{}),
                          2)
                    << "the settings and the colour maps: the dialog saved nothing";
            }
        }
    }
}

// Whether the process has `signalNumber` in the signal set of its status `field` ("SigCgt:",
// a handler in place; "SigIgn:", ignored).
bool InSignalSet(qint64 pid, std::string_view field, int signalNumber) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            const unsigned long long mask = std::stoull(line.substr(field.size()), nullptr, 16);
            return (mask >> (signalNumber - 1)) & 1u;
        }
    }
    return false;
}

bool Catches(qint64 pid, int signalNumber) {
    return InSignalSet(pid, "SigCgt:", signalNumber);
}

// The real program, in a process of its own on the offscreen platform, from a folder of its own
// (it keeps its settings beside itself). A SIGTERM alone, and a logout's, which the session sends
// with a SIGHUP beside it, to be delivered in either order.
TEST_F(Shutdown, SigtermToTheRunningProgramSavesTheSettingsAndExitsWithZero) {
    const fs::path folder = folder_.path().toStdString();
    const fs::path program = folder / "Celvix";
    fs::copy_file(fs::path(celvix::library::ExecutableFolder()) / "Celvix", program);
    for (const std::vector<int>& sent : {std::vector<int>{SIGTERM}, std::vector<int>{SIGTERM, SIGHUP}}) {
        SCOPED_TRACE(sent.size() == 1 ? "SIGTERM" : "SIGTERM and SIGHUP");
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
        // A write past a file-size limit fails with its error instead of ending the program.
        EXPECT_TRUE(InSignalSet(process.processId(), "SigIgn:", SIGXFSZ));

        for (int signalNumber : sent) {
            ASSERT_EQ(kill(static_cast<pid_t>(process.processId()), signalNumber), 0);
        }
        ASSERT_TRUE(process.waitForFinished(60'000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const std::string saved = ReadSettings();
        EXPECT_THAT(saved, HasSubstr("; mine\n[Planner]\nLast=night.PLN\n[Preview]\nGain=7\nOffset=120\n"));
        EXPECT_THAT(saved, HasSubstr("[Capture]\nGain=50\nOffset=120\nWPOS=65535\nBPOS=0\n"));
        EXPECT_THAT(saved, HasSubstr("[AutoStretchMode]\nAutoStretchMode=0\n"));
    }
}

}  // namespace
