/*
 * Routes termination signals to the main window's signal-driven close.
 */
#include "app/main/ProgramShutdown.h"

#include "app/main/MainWindow.h"
#include "platform/widgets/TerminationSignals.h"

namespace celvix {

void CloseOnTerminationSignals(TerminationSignals& watcher, TForm1& mainWindow) {
    auto close = [&mainWindow] { mainWindow.CloseForSignal(); };
    QObject::connect(&watcher, &TerminationSignals::received, &mainWindow, close);
    // The connect cannot see a signal that came earlier, so that one is queued to run once the
    // event loop turns.
    if (watcher.Arrived()) {
        QMetaObject::invokeMethod(&mainWindow, close, Qt::QueuedConnection);
    }
}

}  // namespace celvix
