#include <QObject>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/main/MainWindow.h"
#include "app/main/Program.h"
#include "app/main/ProgramShutdown.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/TerminationSignals.h"

namespace {

bool HasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        return true;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(
            stderr,
            "Celvix: no display found (DISPLAY and WAYLAND_DISPLAY are not set); cannot open the window.\n");
        return 1;
    }
    // A write past a file-size limit (ulimit -f) then fails with its error, which every writer
    // reports, instead of ending the program with the frame in hand.
    std::signal(SIGXFSZ, SIG_IGN);
    celvix::Application application(argc, argv);
    // The other windows do not keep the program alive: it ends when the main window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        // Watched from before the windows are made, so a logout during start-up still closes
        // the program the normal way once its message loop runs.
        celvix::TerminationSignals terminationSignals;
        celvix::Program program;
        QObject::connect(&program.MainWindow(), &TForm1::closed, &application, &QApplication::quit,
                         Qt::QueuedConnection);
        celvix::CloseOnTerminationSignals(terminationSignals, program.MainWindow());
        program.MainWindow().show();
        application.exec();
    } catch (const std::exception& error) {
        celvix::handlers::ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        celvix::handlers::ShowException(QString());
    }
    return 0;
}
