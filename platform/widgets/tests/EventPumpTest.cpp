/*
 * Tests AppTimer against the platform's virtual clock, which each test moves with Advance and
 * polls with ProcessMessages. The tests cover one tick per interval, and a late poll firing once
 * and restarting the interval from then. They also cover enabling only restarting a disabled
 * timer, ticks nesting inside a tick that pumps messages, and a timer destroyed by another's tick
 * not firing. The last test uses real time to show that a plain Qt event loop polls the timers
 * without ProcessMessages.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/widgets/EventPump.h"
#include "platform/win/Clock.h"

using celvix::AppTimer;
using celvix::ProcessMessages;
namespace vclock = celvix::clock;

TEST(AppTimer, TicksOncePerIntervalOnThePlatformClock) {
    vclock::VirtualTimeScope virtualTime(5000);
    AppTimer timer(1000);
    int ticks = 0;
    QObject::connect(&timer, &AppTimer::timeout, [&] { ++ticks; });
    ProcessMessages();
    EXPECT_EQ(ticks, 0);
    vclock::Advance(999);
    ProcessMessages();
    EXPECT_EQ(ticks, 0);
    vclock::Advance(1);
    ProcessMessages();
    // A second poll at the same moment must not tick again.
    ProcessMessages();
    EXPECT_EQ(ticks, 1);
    // A late poll fires once, not once per missed interval.
    vclock::Advance(3500);
    ProcessMessages();
    EXPECT_EQ(ticks, 2);
    vclock::Advance(999);
    ProcessMessages();
    EXPECT_EQ(ticks, 2);
    vclock::Advance(1);
    ProcessMessages();
    EXPECT_EQ(ticks, 3);
}

TEST(AppTimer, EnablingAnEnabledTimerChangesNothingButReenablingRestarts) {
    vclock::VirtualTimeScope virtualTime(0);
    AppTimer timer(1000);
    int ticks = 0;
    QObject::connect(&timer, &AppTimer::timeout, [&] { ++ticks; });
    vclock::Advance(600);
    // Already enabled since creation at 0, so this does not restart it, and the tick still comes
    // at 1000.
    timer.SetEnabled(true);
    vclock::Advance(400);
    ProcessMessages();
    EXPECT_EQ(ticks, 1);

    vclock::Advance(600);
    timer.SetEnabled(false);
    vclock::Advance(5000);
    ProcessMessages();
    EXPECT_EQ(ticks, 1);
    // Enabled again at 6600, it restarts, so nothing comes at 7599 and the tick comes at 7600.
    timer.SetEnabled(true);
    vclock::Advance(999);
    ProcessMessages();
    EXPECT_EQ(ticks, 1);
    vclock::Advance(1);
    ProcessMessages();
    EXPECT_EQ(ticks, 2);
}

TEST(AppTimer, ATickRunsNestedInsideATickThatWaits) {
    vclock::VirtualTimeScope virtualTime(0);
    AppTimer timer(1000);
    int depth = 0;
    std::vector<int> depthsSeen;
    // The first tick at 1000 waits until 3500, and ticks due at 2000 and 3000 run nested at depth
    // 2, giving {1, 2, 2}.
    QObject::connect(&timer, &AppTimer::timeout, [&] {
        ++depth;
        depthsSeen.push_back(depth);
        if (depth == 1) {
            // A wait of 2.5 s on the interface thread, as an exposure does.
            uint32_t start = GetTickCount();
            while (GetTickCount() - start < 2500) {
                ProcessMessages();
                Sleep(10);
            }
        }
        --depth;
    });
    vclock::Advance(1000);
    ProcessMessages();
    EXPECT_EQ(depthsSeen, (std::vector<int>{1, 2, 2}));
}

TEST(AppTimer, ATimerDestroyedByATickIsNotFired) {
    vclock::VirtualTimeScope virtualTime(0);
    std::unique_ptr<AppTimer> second;
    AppTimer first(1000);
    second = std::make_unique<AppTimer>(1000);
    int secondTicks = 0;
    QObject::connect(second.get(), &AppTimer::timeout, [&] { ++secondTicks; });
    // Both timers fall due at 1000; when the first's tick destroys the second, the second's due
    // tick must be dropped.
    QObject::connect(&first, &AppTimer::timeout, [&] { second.reset(); });
    vclock::Advance(1000);
    ProcessMessages();
    EXPECT_EQ(secondTicks, 0);
    EXPECT_EQ(second, nullptr);
}

TEST(AppTimer, TheMessageLoopPollsTheTimersByItself) {
    AppTimer timer(20);
    QEventLoop loop;
    QObject::connect(&timer, &AppTimer::timeout, &loop, &QEventLoop::quit);
    // Ends the loop after 2 s if no tick comes; the check below then fails rather than the suite
    // hanging.
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);  // never hang the suite
    auto start = std::chrono::steady_clock::now();
    loop.exec();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}
