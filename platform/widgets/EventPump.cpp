#include "platform/widgets/EventPump.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/win/Clock.h"

namespace celvix {
namespace {

// Longest real pause of the message loop's poll, so a switch of the clock is noticed soon.
constexpr uint64_t kLongestPollDelayMs = 100;

std::vector<AppTimer*>& Timers() {
    static std::vector<AppTimer*> timers;
    return timers;
}

// Polls the timers from the message loop when nothing else does: a single-shot Qt timer
// armed for the next due tick.
class LoopDriver : public QObject {
  public:
    LoopDriver() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            PollTimers();
            Rearm();
        });
    }

    void Rearm() {
        uint64_t now = clock::NowMs();
        uint64_t due = clock::kForever;
        for (AppTimer* timer : Timers()) {
            if (timer->Enabled()) {
                due = std::min(due, timer->DueMs());
            }
        }
        if (due == clock::kForever) {
            timer_.stop();
            return;
        }
        uint64_t delay = due > now ? std::min(due - now, kLongestPollDelayMs) : 0;
        timer_.start(static_cast<int>(delay));
    }

  private:
    QTimer timer_;
};

void RearmLoopDriver() {
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    static QPointer<QObject> owner;
    static LoopDriver* driver = nullptr;
    if (owner.isNull()) {
        // Parented to the application so it dies with it.
        driver = new LoopDriver();
        driver->setParent(QCoreApplication::instance());
        owner = driver;
    }
    driver->Rearm();
}

}  // namespace

AppTimer::AppTimer(uint32_t intervalMs, bool enabled, QObject* parent)
    : QObject(parent), enabled_(enabled), intervalMs_(intervalMs) {
    dueMs_ = clock::NowMs() + intervalMs_;
    Timers().push_back(this);
    RearmLoopDriver();
}

AppTimer::~AppTimer() {
    std::erase(Timers(), this);
}

void AppTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled_) {
        dueMs_ = clock::NowMs() + intervalMs_;
    }
    RearmLoopDriver();
}

void AppTimer::SetInterval(uint32_t intervalMs) {
    intervalMs_ = intervalMs;
    dueMs_ = clock::NowMs() + intervalMs_;
    RearmLoopDriver();
}

void PollTimers() {
    // Copied: a tick may create or destroy timers, and nested polls run inside a tick.
    std::vector<QPointer<AppTimer>> timers(Timers().begin(), Timers().end());
    for (auto& timer : timers) {
        if (timer.isNull() || !timer->enabled_ || timer->intervalMs_ == 0) {
            continue;
        }
        uint64_t now = clock::NowMs();
        if (now < timer->dueMs_) {
            continue;
        }
        timer->dueMs_ = now + timer->intervalMs_;
        emit timer->timeout();
    }
}

void ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    PollTimers();
}

}  // namespace celvix
