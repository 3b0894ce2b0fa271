/*
 * Tests the main window's Color Wheel submenu against simulated cameras: which filter-wheel
 * request each model is sent, how long the window waits with its progress dialog, and what happens
 * when the command fails, the menu is busy, or a close is asked for mid-wait. The ColorWheelMenu
 * fixture finds the five actions by object name and reads back the filter-wheel requests the
 * camera logged on its control pipe. Each test can therefore trigger an item and compare the check
 * mark, the shared WheelSlot state and the exact bytes sent. Menu items are numbered from 1, while
 * WheelSlot and the wheel position count from 0. A last test checks the model table against the
 * simulated products' wheel formats.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <set>

#include "app/main/tests/CaptureFixture.h"
#include "app/tools/ColorWheel.h"
#include "app/tools/ColorWheelRun.h"
#include "app/tools/PlannerWindow.h"
#include "sim/camera/ProductProfiles.h"

namespace {

using celvix::sim::kRequestFilterWheel;

class ColorWheelMenu : public CaptureFixture {
  protected:
    // Found by object name, so a renamed action gives null; the first test's ASSERT_NE stops there
    // before the item is used.
    QAction* Item(int n) const { return Form().findChild<QAction*>(QString("NColorWheel%1").arg(n)); }
    // Returns the first checked item from 1 to 5, or 0 when none is checked, so "nothing checked"
    // fails an expectation instead of crashing.
    int CheckedItem() const {
        for (int n = 1; n <= 5; ++n) {
            if (Item(n)->isChecked()) {
                return n;
            }
        }
        return 0;
    }
    // The filter-wheel requests the camera received, with their bytes.
    static std::vector<std::vector<uint8_t>> WheelCommands(celvix::sim::SimulatedCamera& camera) {
        std::vector<std::vector<uint8_t>> commands;
        for (const celvix::sim::TransferRecord& record : camera.Log()) {
            // Only control-pipe transfers carrying the filter-wheel request are kept, in the order
            // sent. Other traffic from plugging and selecting the camera is left out, so tests can
            // compare the whole list.
            if (record.pipe == celvix::winusb::kControlPipe && record.request == kRequestFilterWheel) {
                commands.push_back(record.data);
            }
        }
        return commands;
    }
};

TEST_F(ColorWheelMenu, HasFiveRadioItemsWithTheFirstChecked) {
    EXPECT_EQ(Form().ColorWheel1->title(), "Color Wheel");
    EXPECT_TRUE(Form().CameraSetup->actions().contains(Form().ColorWheel1->menuAction()));
    for (int n = 1; n <= 5; ++n) {
        ASSERT_NE(Item(n), nullptr);
        EXPECT_EQ(Item(n)->text(), QString::number(n));
        EXPECT_TRUE(Item(n)->isCheckable());
    }
    // Item 1 checked goes with WheelSlot 0: the menu counts from 1 and the slot from 0.
    EXPECT_EQ(CheckedItem(), 1);
    EXPECT_EQ(State().WheelSlot, 0);
    ASSERT_NE(ColorWheelRun, nullptr);
    EXPECT_EQ(ColorWheelRun->windowTitle(), "Color Wheel");
    EXPECT_FALSE(ColorWheelRun->ProgressBar1->accessibleName().isEmpty());
}

TEST_F(ColorWheelMenu, Zev5Item3SendsTheOldCommandWithSlot2AndWaitsThirteenSeconds) {
    auto camera = PlugAndSelect("ZEV5");
    bool dialogShown = false;
    // The dialog is hidden again by the time trigger returns, so its visibility can only be
    // sampled from the tick callback run during the wait.
    Form().onTick = [&](size_t) { dialogShown = dialogShown || ColorWheelRun->isVisible(); };
    const uint64_t start = celvix::clock::NowMs();
    Item(3)->trigger();
    // trigger runs the whole wait before returning, so the elapsed time brackets the wait between
    // 13 and 14 s.
    const uint64_t waited = celvix::clock::NowMs() - start;
    EXPECT_GE(waited, 13000u);
    EXPECT_LT(waited, 14000u);
    // Item 3 becomes slot 2, which is carried in the second byte of the two-byte old command.
    EXPECT_EQ(WheelCommands(*camera), (std::vector<std::vector<uint8_t>>{{0x5A, 0x02}}));
    EXPECT_EQ(camera->FilterWheelPosition(), 2) << "the wheel has arrived in the time given";
    EXPECT_EQ(CheckedItem(), 3);
    EXPECT_EQ(State().WheelSlot, 2);
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(ColorWheelRun->isVisible());
    EXPECT_EQ(ColorWheelRun->ProgressBar1->value(), 99);
    EXPECT_EQ(ColorWheelRun->Label1->text(), "Please wait the color wheel running");
    EXPECT_GE(Form().ticks.size(), 12u) << "ticks run during the wait";
}

TEST_F(ColorWheelMenu, Zev63Item1SendsTheNewCommand) {
    auto camera = PlugAndSelect("ZEV63");
    // Item 4 is chosen first so that item 1 is a real change. The new command is one byte holding
    // the slot: 3 for item 4, then 0 for item 1.
    Item(4)->trigger();
    Item(1)->trigger();
    EXPECT_EQ(WheelCommands(*camera), (std::vector<std::vector<uint8_t>>{{0x03}, {0x00}}));
    EXPECT_EQ(camera->FilterWheelPosition(), 0);
    EXPECT_EQ(CheckedItem(), 1);
    EXPECT_EQ(State().WheelSlot, 0);
}

TEST_F(ColorWheelMenu, Zev7SendsNothingAndKeepsTheCheckMark) {
    // ZEV7 maps to ColorWheelCommand::None in the last test, so nothing is sent, nothing is shown,
    // and the check mark stays on item 1.
    auto camera = PlugAndSelect("ZEV7");
    const uint64_t start = celvix::clock::NowMs();
    Item(4)->trigger();
    EXPECT_TRUE(WheelCommands(*camera).empty());
    EXPECT_LT(celvix::clock::NowMs() - start, 1000u) << "no wait";
    EXPECT_EQ(CheckedItem(), 1);
    EXPECT_EQ(State().WheelSlot, 0);
    EXPECT_TRUE(prompts_.messages.empty());
}

// A wheel command that does not get through leaves the wheel where it was: the check mark stays,
// the box says so, and there is no wait.
TEST_F(ColorWheelMenu, AFailedCommandKeepsTheCheckMarkAndSaysSoWithoutTheWait) {
    // Covers both command formats, old and new, plugging and selecting each model in turn.
    for (const char* model : {"ZEV5", "ZEV63"}) {
        SCOPED_TRACE(model);
        auto camera = PlugAndSelect(model);
        // Item 2 is set first so that a failure can be told apart from the initial state: slot 1
        // must survive it.
        Item(2)->trigger();
        ASSERT_EQ(CheckedItem(), 2);
        prompts_.messages.clear();
        camera->ClearLog();
        // The next control-pipe transfer is made to fail; the single logged command below shows
        // that the wheel command is the one hit.
        camera->FailNext(celvix::winusb::kControlPipe, 1);
        bool dialogShown = false;
        Form().onTick = [&](size_t) { dialogShown = dialogShown || ColorWheelRun->isVisible(); };
        const uint64_t start = celvix::clock::NowMs();
        Item(4)->trigger();
        // Cleared at once because the callback captures the loop-local dialogShown, which must not
        // be touched after this iteration ends.
        Form().onTick = nullptr;
        EXPECT_LT(celvix::clock::NowMs() - start, 1000u) << "no wait";
        EXPECT_FALSE(dialogShown);
        EXPECT_EQ(WheelCommands(*camera).size(), 1u) << "the command was tried";
        EXPECT_EQ(camera->FilterWheelPosition(), 1);
        EXPECT_EQ(CheckedItem(), 2);
        EXPECT_EQ(State().WheelSlot, 1);
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
        EXPECT_EQ(prompts_.messages[0].text,
                  "The color wheel did not take the command for filter 4. It stays where it was.");
        // Unlike during a wait, a failure must not leave the item disabled.
        EXPECT_TRUE(Item(4)->isEnabled());
    }
}

TEST_F(ColorWheelMenu, IsDisabledWhileAnAcquisitionAWheelWaitOrAPlanRuns) {
    auto camera = PlugAndSelect("ZEV5");
    // The enabled state is recomputed by RefreshColorWheelMenu, so the test calls it after every
    // change of the busy flags before checking.
    Form().RefreshColorWheelMenu();
    EXPECT_TRUE(Item(1)->isEnabled());

    // During the wait: a second item changes nothing.
    std::vector<bool> enabledDuringWait;
    Form().onTick = [&](size_t tick) {
        enabledDuringWait.push_back(Item(5)->isEnabled());
        // Calls the item-5 handler directly while its action is disabled. One logged command and
        // the check mark staying on 2 show the handler itself refuses during a wait.
        if (tick == 3) {
            Form().NColorWheel5Click();  // as if pressed by a tool that ignores the disabled state
        }
    };
    Item(2)->trigger();
    Form().onTick = nullptr;
    ASSERT_FALSE(enabledDuringWait.empty());
    // Turning the samples into a set leaves only the distinct values seen, which must be just
    // false.
    EXPECT_EQ(std::set<bool>(enabledDuringWait.begin(), enabledDuringWait.end()), std::set<bool>{false});
    EXPECT_EQ(WheelCommands(*camera).size(), 1u);
    EXPECT_EQ(CheckedItem(), 2);
    EXPECT_TRUE(Item(1)->isEnabled()) << "enabled again after the wait";

    // During an acquisition and a plan run.
    struct Busy {
        const char* what;
        std::function<void(bool)> set;
    };
    // Three separate busy conditions. Each is switched on, checked with the handler called
    // directly, then switched off to see the item re-enabled.
    const Busy busy[] = {
        {"capture", [&](bool on) { State().AcquireBusy = on ? 1 : 0; }},
        {"live preview", [&](bool on) { State().LivePreviewOn = on ? 1 : 0; }},
        {"plan run", [&](bool on) { FormPlaner->SetStateText(on ? "Capture..." : "Done"); }},
    };
    for (const Busy& b : busy) {
        SCOPED_TRACE(b.what);
        camera->ClearLog();
        b.set(true);
        Form().RefreshColorWheelMenu();
        EXPECT_FALSE(Item(4)->isEnabled());
        Form().NColorWheel4Click();
        EXPECT_TRUE(WheelCommands(*camera).empty());
        EXPECT_EQ(CheckedItem(), 2);
        b.set(false);
        Form().RefreshColorWheelMenu();
        EXPECT_TRUE(Item(4)->isEnabled());
    }
}

// A close asked for during the wait does not sit behind it: the wait ends at its next step and
// the window closes once the item's handler has returned.
TEST_F(ColorWheelMenu, ACloseDuringTheWaitEndsItAndThenTheWindowCloses) {
    auto camera = PlugAndSelect("ZEV5");
    Form().show();
    int closes = 0;
    // The closed signal is counted so the test can tell a deferred close from one run inside the
    // handler.
    QObject::connect(&Form(), &TForm1::closed, [&] { ++closes; });
    uint64_t askedAt = 0;
    Form().onTick = [&](size_t) {
        // The close is requested once, at the first tick on which the wait is running.
        if (askedAt == 0 && ColorWheelWaiting()) {
            askedAt = celvix::clock::NowMs();
            Form().close();
            EXPECT_TRUE(Form().ClosePending());
        }
    };
    Item(3)->trigger();
    ASSERT_NE(askedAt, 0u);
    // The wait must end within 500 ms of the request, not run its full 13 s.
    EXPECT_LT(celvix::clock::NowMs() - askedAt, 500u);
    EXPECT_FALSE(ColorWheelWaiting());
    EXPECT_FALSE(ColorWheelRun->isVisible());
    EXPECT_EQ(WheelCommands(*camera), (std::vector<std::vector<uint8_t>>{{0x5A, 0x02}}));
    EXPECT_EQ(CheckedItem(), 3) << "the command went out";
    EXPECT_EQ(closes, 0) << "not under the running handler";
    // Only when the event loop runs after the handler has returned does the pending close happen.
    celvix::ProcessMessages();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(Form().isVisible());
}

// The models given each command are models of the camera table, and their simulated cameras take
// that command's format.
TEST(ColorWheelCommands, ListedModelsAreKnownAndTheirCamerasTakeTheFormat) {
    using celvix::ColorWheelCommand;
    using celvix::sim::FilterWheelFormat;
    int old = 0, fresh = 0;
    for (const celvix::models::ModelProfile& profile : celvix::models::ModelProfiles()) {
        const ColorWheelCommand command = celvix::ColorWheelCommandFor(profile.name);
        old += command == ColorWheelCommand::Old;
        fresh += command == ColorWheelCommand::New;
        // The simulated product is looked up by the first five characters of cameraId. Models with
        // no product, or with no wheel command, are counted but not checked against a format.
        const celvix::sim::ProductProfile* product = celvix::sim::FindProfile(profile.cameraId.substr(0, 5));
        if (product == nullptr || command == ColorWheelCommand::None) {
            continue;
        }
        // An Old command must meet a Prefixed wheel, and a New command a Single one.
        EXPECT_EQ(product->filterWheel,
                  command == ColorWheelCommand::Old ? FilterWheelFormat::Prefixed : FilterWheelFormat::Single)
            << profile.name;
    }
    // The table holds exactly one Old model and ten New ones, so any change to it must update
    // these counts.
    EXPECT_EQ(old, 1);
    EXPECT_EQ(fresh, 10);
    EXPECT_EQ(celvix::ColorWheelCommandFor("zev5"), ColorWheelCommand::Old)
        << "names match without regard to case";
    EXPECT_EQ(celvix::ColorWheelCommandFor("ZEV5L"), ColorWheelCommand::New);
    EXPECT_EQ(celvix::ColorWheelCommandFor("ZEV7"), ColorWheelCommand::None);
    EXPECT_EQ(celvix::ColorWheelCommandFor(""), ColorWheelCommand::None);
}

}  // namespace
