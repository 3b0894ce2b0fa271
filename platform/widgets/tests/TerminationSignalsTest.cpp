#include "platform/widgets/TerminationSignals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <vector>

using celvix::TerminationSignals;

namespace {

void Previous(int signalNumber) {
    static_cast<void>(signalNumber);
}

}  // namespace

// The handler only notes the signal; the program hears of it from its event loop, once.
TEST(TerminationSignals, EachSignalArrivesThroughTheEventLoopAndTheOldHandlerComesBack) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        struct sigaction before {};
        before.sa_handler = &Previous;
        sigaction(signalNumber, &before, nullptr);
        {
            TerminationSignals watcher;
            std::vector<int> received;
            QObject::connect(&watcher, &TerminationSignals::received,
                             [&](int number) { received.push_back(number); });
            ASSERT_EQ(raise(signalNumber), 0);
            EXPECT_TRUE(received.empty()) << "delivered inside the signal handler";
            EXPECT_FALSE(watcher.Arrived());
            QCoreApplication::processEvents();
            EXPECT_EQ(received, std::vector<int>{signalNumber});
            EXPECT_TRUE(watcher.Arrived());
            QCoreApplication::processEvents();
            EXPECT_EQ(received.size(), 1u);
        }
        struct sigaction after {};
        sigaction(signalNumber, nullptr, &after);
        EXPECT_EQ(after.sa_handler, &Previous);
        signal(signalNumber, SIG_DFL);
    }
}

TEST(TerminationSignalsDeathTest, ASecondSignalEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals watcher;
            raise(SIGINT);
            raise(SIGTERM);
            std::abort();  // not reached
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

// At a logout the session sends SIGHUP right beside SIGTERM, and either may come first: the close
// the first began goes on, and only a further SIGTERM or SIGINT, someone insisting, ends the
// program at once.
TEST(TerminationSignalsDeathTest, AHangUpBesideATerminateEndsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::vector<int>& sent :
         {std::vector<int>{SIGTERM, SIGHUP}, std::vector<int>{SIGHUP, SIGTERM}}) {
        SCOPED_TRACE(sent.front());
        EXPECT_EXIT(
            {
                TerminationSignals watcher;
                std::vector<int> received;
                QObject::connect(&watcher, &TerminationSignals::received,
                                 [&](int number) { received.push_back(number); });
                for (int signalNumber : sent) {
                    raise(signalNumber);
                }
                QCoreApplication::processEvents();
                if (received != std::vector<int>{sent.front()}) {
                    _exit(1);
                }
                raise(SIGINT);
                std::abort();  // not reached
            },
            ::testing::ExitedWithCode(128 + SIGINT), "");
    }
}
