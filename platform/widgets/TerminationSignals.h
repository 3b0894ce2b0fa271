#pragma once

#include <QObject>

class QSocketNotifier;

namespace celvix {

// Turns SIGTERM, SIGINT and SIGHUP (logout, kill, Ctrl+C in a terminal) into the signal
// `received` on the interface thread, delivered by the event loop: the signal handler itself only
// writes a byte to a pipe that a socket notifier watches, and no Qt call runs inside it. Once one
// has arrived, any other is not delivered, and a second SIGTERM or SIGINT ends the program at
// once, with the exit status 128 + its number; a SIGHUP is the session hanging up beside its own
// terminate, before or after it, and ends nothing.
// One object at a time; it puts back the handlers that were there before when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether one has been delivered: a receiver connected late learns of it here.
    bool Arrived() const { return arrived_; }

  signals:
    void received(int signalNumber);

  private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
    bool arrived_ = false;
};

}  // namespace celvix
