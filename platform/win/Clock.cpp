#include "platform/win/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <thread>
#include <vector>

namespace celvix::clock {
namespace {

using RealClock = std::chrono::steady_clock;

// A waiter blocked in virtual time; Advance wakes it. While it waits, its thread holds none of
// its locks, so whoever takes `mutex` may ask `ready` on its behalf.
struct Waiter {
    std::mutex* mutex;
    std::condition_variable* cv;
    uint64_t deadlineMs;
    const std::function<bool()>* ready;
};

// Real time that a virtual Sleep still yields per virtual millisecond, so that worker threads
// get the processor while the interface thread spins through its waits.
constexpr auto kRealPausePerVirtualMs = std::chrono::microseconds(10);
constexpr auto kMaxRealPause = std::chrono::milliseconds(2);
// How often a virtual waiter looks again, for a change or for a clock it may move itself.
constexpr auto kWaiterPoll = std::chrono::milliseconds(2);

struct Participant;

struct State {
    // Guards the two lists and the participants' fields.
    std::mutex mutex;
    std::atomic<bool> isVirtual{false};
    std::atomic<uint64_t> virtualNow{0};
    // Counts the switches to virtual time: a thread takes part in the current one only.
    std::atomic<uint64_t> period{0};
    std::list<Waiter*> waiters;
    std::list<Participant*> participants;
    RealClock::time_point realStart = RealClock::now();
};

State& Clock() {
    static State state;
    return state;
}

// A thread that takes part in virtual time until it ends: the one that switched to it, and any
// other from its first Sleep, Advance or wait on. Between its waits it may be busy for any
// length of real time (a handler on a loaded machine, under a sanitizer), so the clock never
// moves by itself while one of them is neither waiting nor waiting aside.
struct Participant {
    Participant() : state(Clock()) {
        std::lock_guard guard(state.mutex);
        position = state.participants.insert(state.participants.end(), this);
    }
    ~Participant() {
        std::lock_guard guard(state.mutex);
        state.participants.erase(position);
    }
    Participant(const Participant&) = delete;
    Participant& operator=(const Participant&) = delete;

    State& state;
    std::list<Participant*>::iterator position;
    uint64_t period = 0;
    const Waiter* waiting = nullptr;
    int outsideWaits = 0;
};

Participant& ThisThread() {
    thread_local Participant participant;
    return participant;
}

void TakePart() {
    State& s = Clock();
    Participant& self = ThisThread();
    if (self.period != s.period.load()) {
        std::lock_guard guard(s.mutex);
        self.period = s.period.load();
    }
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

// Moves the clock to the earliest deadline when nothing else can happen first: every thread
// that takes part waits, and every waiter is inside its wait with its condition false and its
// deadline ahead. Holding all their mutexes while deciding and moving, no waiter's state
// changes in between; a mutex that is taken means someone is at work, and nothing moves.
void AdvanceWhenAllWait() {
    State& s = Clock();
    {
        std::lock_guard guard(s.mutex);
        if (!s.isVirtual.load()) {
            return;
        }
        const uint64_t period = s.period.load();
        for (const Participant* p : s.participants) {
            if (p->period == period && p->waiting == nullptr && p->outsideWaits == 0) {
                return;
            }
        }
        std::vector<std::unique_lock<std::mutex>> held;
        held.reserve(s.waiters.size());
        const uint64_t now = s.virtualNow.load();
        uint64_t target = kForever;
        for (const Waiter* w : s.waiters) {
            if (w->deadlineMs <= now) {
                return;  // its time has come: woken, not yet back
            }
            const bool alreadyHeld = std::any_of(held.begin(), held.end(),
                                                 [&](const auto& lock) { return lock.mutex() == w->mutex; });
            if (!alreadyHeld) {
                std::unique_lock lock(*w->mutex, std::try_to_lock);
                if (!lock.owns_lock()) {
                    return;
                }
                held.push_back(std::move(lock));
            }
            if ((*w->ready)()) {
                return;  // its condition holds: it goes on first
            }
            target = std::min(target, w->deadlineMs);
        }
        if (target == kForever) {
            return;
        }
        uint64_t current = now;
        while (current < target && !s.virtualNow.compare_exchange_weak(current, target)) {
        }
    }
    WakeWaiters();
}

}  // namespace

uint64_t NowMs() {
    State& s = Clock();
    return s.isVirtual.load() ? s.virtualNow.load() : RealNowMs();
}

void UseVirtualTime(uint64_t startMs) {
    State& s = Clock();
    // The thread that switches drives the clock, as the interface thread does in the program.
    Participant& self = ThisThread();
    {
        std::lock_guard guard(s.mutex);
        self.period = s.period.fetch_add(1) + 1;
        s.virtualNow.store(startMs);
        s.isVirtual.store(true);
    }
    WakeWaiters();
}

void UseRealTime() {
    Clock().isVirtual.store(false);
    WakeWaiters();
}

bool IsVirtual() { return Clock().isVirtual.load(); }

void Advance(uint64_t milliseconds) {
    State& s = Clock();
    if (!s.isVirtual.load()) {
        return;
    }
    TakePart();
    if (milliseconds == 0) {
        return;
    }
    s.virtualNow.fetch_add(milliseconds);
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

    Participant& self = ThisThread();
    Waiter waiter{lock.mutex(), &cv, deadlineMs, &ready};
    struct Registration {
        State& s;
        Participant& self;
        std::list<Waiter*>::iterator position;
        Registration(State& state, Participant& participant, Waiter& waiter) : s(state), self(participant) {
            std::lock_guard guard(s.mutex);
            self.period = s.period.load();
            self.waiting = &waiter;
            position = s.waiters.insert(s.waiters.end(), &waiter);
        }
        ~Registration() {
            std::lock_guard guard(s.mutex);
            s.waiters.erase(position);
            self.waiting = nullptr;
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
    };

    bool turnedReal = false;
    {
        const Registration registration(s, self, waiter);
        bool mayAdvance = true;
        for (;;) {
            if (ready()) {
                return true;
            }
            if (!s.isVirtual.load()) {
                turnedReal = true;
                break;
            }
            if (s.virtualNow.load() >= deadlineMs) {
                return false;
            }
            if (mayAdvance) {
                mayAdvance = false;
                lock.unlock();
                AdvanceWhenAllWait();
                lock.lock();
                continue;
            }
            cv.wait_for(lock, kWaiterPoll);
            mayAdvance = true;
        }
    }
    return turnedReal ? WaitUntil(lock, cv, deadlineMs, ready) : false;
}

OutsideWaitScope::OutsideWaitScope() {
    Participant& self = ThisThread();
    std::lock_guard guard(Clock().mutex);
    ++self.outsideWaits;
}

OutsideWaitScope::~OutsideWaitScope() {
    Participant& self = ThisThread();
    std::lock_guard guard(Clock().mutex);
    --self.outsideWaits;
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
