#pragma once

#include <QApplication>

namespace celvix {

// The program's application object: an exception thrown while an event is delivered is shown
// in the error box instead of ending the program.
class Application : public QApplication {
    Q_OBJECT

  public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace celvix
