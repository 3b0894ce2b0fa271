/*
 * Application's notify delivers each event through QApplication and catches any exception a
 * handler throws; a std::exception is shown with its text, anything else with an empty message,
 * and the event then counts as not handled.
 */
#include "platform/widgets/Application.h"

#include <exception>

#include "platform/widgets/Handlers.h"

namespace celvix {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        handlers::ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        handlers::ShowException(QString());
    }
    return false;
}

}  // namespace celvix
