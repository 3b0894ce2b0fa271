#include "platform/win/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <thread>

namespace celvix::clock {
namespace {

using RealClock = std::chrono::steady_clock;

// A waiter blocked in virtual time; Advance wakes it.
struct Waiter {
    std::mutex* mutex;
    std::condition_variable* cv;
    uint64_t deadlineMs;
};

// Real time that a virtual Sleep still yields per virtual millisecond, so that worker threads
// get the processor while the interface thread spins through its waits.
constexpr auto kRealPausePerVirtualMs = std::chrono::microseconds(10);
constexpr auto kMaxRealPause = std::chrono::milliseconds(2);
// How often a virtual waiter looks again, and how long the clock must stand still before a
// waiter decides that nobody else will move it. The interface thread that moves the clock in
// its waits can be busy in a handler for a while between two passes, and far longer under a
// sanitizer or on a loaded machine: a waiter that jumped then would skip what that handler does.
constexpr auto kWaiterPoll = std::chrono::milliseconds(2);
constexpr auto kIdleBeforeAutoAdvance = std::chrono::milliseconds(200);

struct State {
    std::mutex mutex;
    std::atomic<bool> isVirtual{false};
    std::atomic<uint64_t> virtualNow{0};
    std::atomic<uint64_t> generation{0};
    std::list<Waiter*> waiters;
    RealClock::time_point realStart = RealClock::now();
};

State& Clock() {
    static State state;
    return state;
}

uint64_t RealNowMs() {
    auto elapsed = RealClock::now() - Clock().realStart;
    // Start the real clock well away from zero so that "now minus start" arithmetic of callers
    // never sees a tick of 0 right after start.
    return 1000 + static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void WakeWaiters() {
    State& s = Clock();
    std::lock_guard guard(s.mutex);
    for (Waiter* w : s.waiters) {
        // Passing through the waiter's mutex closes the gap between its check and its wait;
        // if another thread holds it, the waiter's short poll picks the change up.
        if (w->mutex->try_lock()) {
            w->mutex->unlock();
        }
        w->cv->notify_all();
    }
}

void AdvanceTo(uint64_t target) {
    State& s = Clock();
    uint64_t now = s.virtualNow.load();
    while (now < target && !s.virtualNow.compare_exchange_weak(now, target)) {
    }
    s.generation.fetch_add(1);
    WakeWaiters();
}

uint64_t EarliestDeadline() {
    State& s = Clock();
    std::lock_guard guard(s.mutex);
    uint64_t earliest = kForever;
    for (const Waiter* w : s.waiters) {
        earliest = std::min(earliest, w->deadlineMs);
    }
    return earliest;
}

}  // namespace

uint64_t NowMs() {
    State& s = Clock();
    return s.isVirtual.load() ? s.virtualNow.load() : RealNowMs();
}

void UseVirtualTime(uint64_t startMs) {
    State& s = Clock();
    s.virtualNow.store(startMs);
    s.isVirtual.store(true);
    s.generation.fetch_add(1);
    WakeWaiters();
}

void UseRealTime() {
    Clock().isVirtual.store(false);
    WakeWaiters();
}

bool IsVirtual() { return Clock().isVirtual.load(); }

void Advance(uint64_t milliseconds) {
    State& s = Clock();
    if (!s.isVirtual.load() || milliseconds == 0) {
        return;
    }
    s.virtualNow.fetch_add(milliseconds);
    s.generation.fetch_add(1);
    WakeWaiters();
}

bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
               const std::function<bool()>& ready) {
    State& s = Clock();
    if (!s.isVirtual.load()) {
        while (!ready()) {
            uint64_t now = RealNowMs();
            if (now >= deadlineMs) {
                return false;
            }
            // Real waits also poll now and then, in case the process switches to virtual time.
            auto slice = std::min<uint64_t>(deadlineMs - now, 100);
            cv.wait_for(lock, std::chrono::milliseconds(slice));
            if (s.isVirtual.load()) {
                return WaitUntil(lock, cv, deadlineMs, ready);
            }
        }
        return true;
    }

    Waiter self{lock.mutex(), &cv, deadlineMs};
    std::list<Waiter*>::iterator position;
    {
        std::lock_guard guard(s.mutex);
        position = s.waiters.insert(s.waiters.end(), &self);
    }
    struct Unregister {
        State& s;
        std::list<Waiter*>::iterator position;
        ~Unregister() {
            std::lock_guard guard(s.mutex);
            s.waiters.erase(position);
        }
    } unregister{s, position};

    uint64_t seenGeneration = s.generation.load();
    auto stillSince = RealClock::now();
    while (!ready()) {
        if (!s.isVirtual.load()) {
            return WaitUntil(lock, cv, deadlineMs, ready);
        }
        if (s.virtualNow.load() >= deadlineMs) {
            return false;
        }
        cv.wait_for(lock, kWaiterPoll);
        uint64_t generation = s.generation.load();
        if (generation != seenGeneration) {
            seenGeneration = generation;
            stillSince = RealClock::now();
        } else if (RealClock::now() - stillSince >= kIdleBeforeAutoAdvance) {
            // Nobody moves the clock: jump to the next deadline anyone waits for.
            lock.unlock();
            uint64_t next = EarliestDeadline();
            if (next != kForever) {
                AdvanceTo(next);
            }
            lock.lock();
            stillSince = RealClock::now();
        }
    }
    return true;
}

}  // namespace celvix::clock

uint32_t GetTickCount() { return static_cast<uint32_t>(celvix::clock::NowMs()); }

void Sleep(uint32_t milliseconds) {
    using namespace celvix::clock;
    if (IsVirtual()) {
        Advance(milliseconds);
        auto pause = std::min<std::chrono::microseconds>(kRealPausePerVirtualMs * milliseconds, kMaxRealPause);
        std::this_thread::sleep_for(pause);
        return;
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
