#include "platform/win/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace celvix::clock;

// A thread that waits in virtual time for a condition that never holds, until its deadline.
// It is waiting once the constructor returns: a thread takes part in virtual time only from its
// first wait on.
class DeadlineWaiter {
  public:
    explicit DeadlineWaiter(uint64_t deadlineMs)
        : thread_([this, deadlineMs] {
              std::unique_lock lock(mutex_);
              started_ = true;
              startedCv_.notify_all();
              result = WaitUntil(lock, cv_, deadlineMs, [] { return false; });
              wokeAt_ = NowMs();
          }) {
        std::unique_lock lock(mutex_);
        // The thread lets go of the mutex in its wait.
        startedCv_.wait(lock, [this] { return started_; });
    }
    DeadlineWaiter(const DeadlineWaiter&) = delete;
    DeadlineWaiter& operator=(const DeadlineWaiter&) = delete;

    // Joins the waiter, waiting aside meanwhile, and returns the time it woke at.
    uint64_t Join() {
        const OutsideWaitScope waiting;
        thread_.join();
        return wokeAt_;
    }

    bool result = true;

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable startedCv_;
    bool started_ = false;
    uint64_t wokeAt_ = 0;
    std::thread thread_;
};

TEST(VirtualClock, SleepAdvancesTimeAtOnce) {
    VirtualTimeScope scope(5000);
    auto realStart = std::chrono::steady_clock::now();
    Sleep(60'000);
    EXPECT_EQ(NowMs(), 65'000u);
    EXPECT_EQ(GetTickCount(), 65'000u);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(500));
}

TEST(VirtualClock, TickWrapsAt32Bits) {
    VirtualTimeScope scope(0xFFFF'FFF0ull);
    uint32_t start = GetTickCount();
    Sleep(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u);
    // Elapsed time in unsigned 32-bit arithmetic survives the wrap.
    EXPECT_EQ(static_cast<uint32_t>(GetTickCount() - start), 0x20u);
}

TEST(VirtualClock, SleepOnTwoThreadsAddsUp) {
    VirtualTimeScope scope(0);
    auto sleeper = [] {
        for (int i = 0; i < 500; ++i) {
            Sleep(1);
        }
    };
    std::thread a(sleeper), b(sleeper);
    a.join();
    b.join();
    EXPECT_EQ(NowMs(), 1000u);
}

TEST(VirtualClock, WaiterWakesAtItsDeadline) {
    VirtualTimeScope scope(0);
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t wokeAt = 0;
    bool result = true;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        result = WaitUntil(lock, cv, 1000, [] { return false; });
        wokeAt = NowMs();
    });
    // The main thread moves the clock in steps. Whatever the scheduling, the waiter may only
    // come back once the clock has reached its deadline.
    for (int step = 0; step < 10; ++step) {
        Sleep(100);
    }
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_GE(wokeAt, 1000u);
    EXPECT_GE(NowMs(), 1000u);
}

TEST(VirtualClock, WaiterWakesWhenConditionIsMet) {
    VirtualTimeScope scope(0);
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    bool result = false;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        result = WaitUntil(lock, cv, kForever, [&] { return ready; });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard guard(mutex);
        ready = true;
    }
    cv.notify_all();
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(NowMs(), 0u);
}

TEST(VirtualClock, LoneWaiterMovesTheClockToItsDeadline) {
    // Nobody sleeps: a timed wait must still end, at its deadline, without real waiting.
    VirtualTimeScope scope(100);
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    auto realStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitUntil(lock, cv, 5100, [] { return false; }));
    EXPECT_EQ(NowMs(), 5100u);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(2));
}

TEST(VirtualClock, WaiterLeavesTheClockToAThreadBusyBetweenItsSleeps) {
    // The interface thread moves the clock in its waits, and between two passes it may be busy
    // in a handler (under a sanitizer, on a loaded machine) for any length of real time, also
    // before its first pass. A waiter must not take that pause for a clock that nobody moves and
    // jump to its deadline: the handler would then run at a time it never had.
    struct Case {
        const char* what;
        int sleepsBefore;
    };
    for (const Case& c : {Case{"between its sleeps", 10}, Case{"before its first sleep", 0}}) {
        SCOPED_TRACE(c.what);
        VirtualTimeScope scope(0);
        DeadlineWaiter waiter(60'000);
        for (int pass = 0; pass < c.sleepsBefore; ++pass) {
            Sleep(10);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the busy handler
        EXPECT_EQ(NowMs(), uint64_t(c.sleepsBefore) * 10)
            << "the waiter moved the clock while the interface thread was busy";
        // Left alone for good, the waiter still ends at its deadline.
        EXPECT_EQ(waiter.Join(), 60'000u);
        EXPECT_FALSE(waiter.result);
    }
}

TEST(VirtualClock, WaitersLeftAloneWakeEachAtItsOwnDeadline) {
    // A waiter whose deadline came is woken but may not have run yet: the clock must not move
    // on past it meanwhile.
    VirtualTimeScope scope(0);
    DeadlineWaiter late(3000), early(1000), middle(2000);
    EXPECT_EQ(early.Join(), 1000u);
    EXPECT_EQ(middle.Join(), 2000u);
    EXPECT_EQ(late.Join(), 3000u);
}

TEST(VirtualClock, AWaiterWhoseConditionHoldsRunsBeforeTheClockMoves) {
    // The condition of a waiter is met but it has not been told; the thread that met it then
    // waits itself. Both wait, yet the first must go on at the time its condition was met.
    VirtualTimeScope scope(0);
    std::mutex mutex;
    std::condition_variable cv;
    std::condition_variable started;
    bool waiting = false;
    bool ready = false;
    bool result = false;
    uint64_t wokeAt = kForever;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        waiting = true;
        started.notify_all();
        result = WaitUntil(lock, cv, 1000, [&] { return ready; });
        wokeAt = NowMs();
    });
    {
        std::unique_lock lock(mutex);
        // The mutex is free again once the waiter waits.
        started.wait(lock, [&] { return waiting; });
        ready = true;
    }
    std::mutex ownMutex;
    std::condition_variable ownCv;
    std::unique_lock ownLock(ownMutex);
    EXPECT_FALSE(WaitUntil(ownLock, ownCv, 500, [] { return false; }));
    EXPECT_EQ(NowMs(), 500u);
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(wokeAt, 0u);
}

TEST(RealClock, SleepTakesRealTimeAndTickFollows) {
    ASSERT_FALSE(IsVirtual());
    uint32_t start = GetTickCount();
    Sleep(20);
    EXPECT_GE(static_cast<uint32_t>(GetTickCount() - start), 19u);
    Advance(1'000'000);  // ignored in real time
    EXPECT_LT(static_cast<uint32_t>(GetTickCount() - start), 10'000u);
}

TEST(RealClock, WaitEndsAtDeadline) {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    uint64_t start = NowMs();
    EXPECT_FALSE(WaitUntil(lock, cv, start + 30, [] { return false; }));
    EXPECT_GE(NowMs(), start + 30);
}

}  // namespace
