#include "platform/win/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace celvix::clock;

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
    // in a handler (under a sanitizer, on a loaded machine) for far longer than a poll. A waiter
    // must not take that pause for a clock that nobody moves and jump to its deadline.
    VirtualTimeScope scope(0);
    std::mutex mutex;
    std::condition_variable cv;
    bool result = true;
    uint64_t wokeAt = 0;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        result = WaitUntil(lock, cv, 60'000, [] { return false; });
        wokeAt = NowMs();
    });
    for (int pass = 0; pass < 10; ++pass) {
        Sleep(10);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the busy handler
    EXPECT_EQ(NowMs(), 100u) << "the waiter moved the clock while the interface thread was busy";
    // Left alone for good, the waiter still ends at its deadline.
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(wokeAt, 60'000u);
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
