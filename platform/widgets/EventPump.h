#pragma once

#include <QObject>
#include <cstdint>

namespace celvix {

// A timer that behaves like the class library's: its tick is an ordinary event handler that
// may run nested inside another tick (a wait that processes messages lets the next tick in),
// enabling an enabled timer changes nothing, and disabling then enabling restarts the
// interval. Time is the platform clock, so a virtual clock drives it in tests.
// The event pump polls the timers: ProcessMessages, and the message loop itself.
class AppTimer : public QObject {
    Q_OBJECT

  public:
    explicit AppTimer(uint32_t intervalMs = 1000, bool enabled = true, QObject* parent = nullptr);
    ~AppTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    uint32_t Interval() const { return intervalMs_; }
    // Restarts the interval of an enabled timer.
    void SetInterval(uint32_t intervalMs);

    // Platform-clock time at which the next tick is due (meaningless while disabled).
    uint64_t DueMs() const { return dueMs_; }

  signals:
    void timeout();

  private:
    friend void PollTimers();
    bool enabled_;
    uint32_t intervalMs_;
    uint64_t dueMs_ = 0;
};

// Fires every enabled timer whose interval has run out, once each. The next interval counts
// from the moment of firing, so a late tick is not followed by a burst of catch-up ticks.
void PollTimers();

// Delivers the pending window events, then polls the timers. Waits call it in their loops.
void ProcessMessages();

}  // namespace celvix
