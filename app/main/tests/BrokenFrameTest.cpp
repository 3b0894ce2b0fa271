// A frame that does not arrive whole, in every mode and for every way a camera can fail, after a
// good frame: it is shown as it is, but its record is not complete, the press reports no frame,
// no save writes it (the File menu says why, the popup's Save FIT is off), not even while the
// next frame comes in, the controls come back, and the next acquisition shows its own frame.
// The popup's Save FIT is never on over a picture of such a frame, after a switch of groups or
// a live frame.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main/tests/CaptureFixture.h"
#include "app/view/FitsWriter.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "sim/camera/FrameContent.h"

namespace {

namespace sim = celvix::sim;

enum class Mode { Preview, Focus, LivePreview, LiveFocus, Capture };

// When a fault strikes: before the press, while the camera exposes, or once the frame is
// partly read.
enum class Moment { BeforePress, Exposing, Reading };

enum class FaultKind { Unplug, Stall, Fail, Short, Freeze, FailControl };

struct Fault {
    const char* name;
    FaultKind kind;
    Moment moment;
};

const Mode kModes[] = {Mode::Preview, Mode::Focus, Mode::LivePreview, Mode::LiveFocus, Mode::Capture};

const Fault kFaults[] = {
    {"UnplugWhileExposing", FaultKind::Unplug, Moment::Exposing},
    {"UnplugWhileReading", FaultKind::Unplug, Moment::Reading},
    {"StalledRead", FaultKind::Stall, Moment::BeforePress},
    {"FailedRead", FaultKind::Fail, Moment::BeforePress},
    {"ShortFrame", FaultKind::Short, Moment::BeforePress},
    {"FrozenCamera", FaultKind::Freeze, Moment::Exposing},
    {"FailedControlTransfers", FaultKind::FailControl, Moment::BeforePress},
};

const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::Preview:
            return "Preview";
        case Mode::Focus:
            return "Focus";
        case Mode::LivePreview:
            return "LivePreview";
        case Mode::LiveFocus:
            return "LiveFocus";
        case Mode::Capture:
            return "Capture";
    }
    return "";
}

using Case = std::tuple<Mode, Fault>;

constexpr uint32_t kUntilRecovered = 1'000'000;
// Less than any of the ZEV5's frames here (about 1.1 MB and more).
constexpr uint64_t kPartOfAFrame = 256 * 1024;

// What the save commands answer over a broken frame, on a ZEV5, which has every mode.
class SaveRefusals : public CaptureFixture {
  protected:
    // Selects the ZEV5 and sets short exposures.
    void SelectZev5() {
        camera_ = PlugAndSelect("ZEV5");
        Form().PreviewExpBar->SetPosition(200);
        Form().FocusExpBar->SetPosition(200);
        SetBin(4);
        SetExposure(200);
    }

    // One press of a single frame's button; its answer.
    bool Take(Mode mode) {
        switch (mode) {
            case Mode::Preview:
                return Preview();
            case Mode::Focus:
                return Focus();
            case Mode::Capture:
                return Capture();
            case Mode::LivePreview:
            case Mode::LiveFocus:
                break;
        }
        ADD_FAILURE() << "a single frame only";
        return false;
    }

    // Opens the mode's group.
    void Open(Mode mode) {
        switch (mode) {
            case Mode::Preview:
            case Mode::LivePreview:
                Form().UIPreview->SetOpened(true);
                return;
            case Mode::Focus:
            case Mode::LiveFocus:
                Form().UIFocus->SetOpened(true);
                return;
            case Mode::Capture:
                Form().UICapture->SetOpened(true);
                return;
        }
    }

    // A save command answered with `name`: nothing is written, the box says why.
    void ExpectRefused(QAction* command, const std::string& name, const char* extension) {
        prompts_.messages.clear();
        prompts_.fileAnswers.push_back(QString::fromStdString(name));
        command->trigger();
        prompts_.fileAnswers.clear();
        EXPECT_FALSE(std::filesystem::exists(name + extension)) << command->objectName().toStdString();
        ASSERT_EQ(prompts_.messages.size(), 1u) << command->objectName().toStdString();
        EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
        EXPECT_EQ(prompts_.messages[0].text.toStdString(), celvix::kBrokenFrameText);
    }

    // Save BMP and Save JPG of the File menu and of the popup.
    void ExpectPictureCopiesRefused(const std::string& name) {
        ExpectRefused(Form().SaveBMP1, name, ".BMP");
        ExpectRefused(Form().SaveBMP2, name, ".BMP");
        ExpectRefused(Form().SaveJPG1, name, ".JPG");
        ExpectRefused(Form().SaveJPG2, name, ".JPG");
    }

    // The File menu's Save FIT writes nothing and says why: the frame did not arrive whole, or
    // the buffer already takes the next one.
    void ExpectFitNotWritten(const std::string& name) {
        prompts_.messages.clear();
        prompts_.fileAnswers.push_back(QString::fromStdString(name));
        Form().Save1->trigger();
        prompts_.fileAnswers.clear();
        EXPECT_FALSE(std::filesystem::exists(name + ".fit"));
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
    }

    std::shared_ptr<sim::SimulatedCamera> camera_;
};

class BrokenFrame : public SaveRefusals, public ::testing::WithParamInterface<Case> {
  protected:
    Mode ModeOf() const { return std::get<0>(GetParam()); }
    bool Live() const { return ModeOf() == Mode::LivePreview || ModeOf() == Mode::LiveFocus; }
    bool FocusMode() const { return ModeOf() == Mode::Focus || ModeOf() == Mode::LiveFocus; }

    celvix::FrameBuffer& Buffer() {
        if (ModeOf() == Mode::Capture) {
            return State().CaptureBuffer;
        }
        return FocusMode() ? State().FocusBuffer : State().PreviewBuffer;
    }
    // Packets of a frame have come in since the log was cleared.
    bool Reading() {
        for (const sim::TransferRecord& record : camera_->Log()) {
            if (record.pipe == camera_->Profile().bulkInPipe && record.transferred > 0) {
                return true;
            }
        }
        return false;
    }

    // Selects the ZEV5, opens the mode's group and sets short exposures.
    void Select() {
        SelectZev5();
        Open(ModeOf());
    }

    void PressLive() {
        (ModeOf() == Mode::LivePreview ? Form().ButtonLivePreview : Form().ButtonLiveFocus)->click();
    }

    // One acquisition in the mode: a press of its button, or a live run ended by a press in the
    // first pass of messages after its first frame was set up (the log cleared before): in its
    // first exposure, or after a frame whose set-up failed. The press's answer; for a live run,
    // whether it left a whole frame.
    bool TakeOne() {
        if (!Live()) {
            return Take(ModeOf());
        }
        When([this] { return SettingsSent(*camera_) > 0; }, [this] { PressLive(); });
        PressLive();
        return Buffer().Record().complete;
    }

    void Inject(FaultKind kind) {
        switch (kind) {
            case FaultKind::Unplug:
                pacing_ = false;
                camera_->Detach();
                return;
            // Every read fails until the camera is well again, so that a live run's last frame is
            // a broken one whenever the press that ends it comes.
            case FaultKind::Stall:
                camera_->StallNext(camera_->Profile().bulkInPipe, kUntilRecovered);
                return;
            case FaultKind::Fail:
                camera_->FailNext(camera_->Profile().bulkInPipe, kUntilRecovered);
                return;
            case FaultKind::Short:
                camera_->ShortenNextFrame(4096);
                return;
            case FaultKind::Freeze:
                pacing_ = false;
                camera_->Freeze();
                return;
            case FaultKind::FailControl:
                camera_->FailNext(celvix::winusb::kControlPipe, kUntilRecovered);
                return;
        }
    }

    // What a user does once the camera is well again.
    void Recover(FaultKind kind) {
        pacing_ = true;
        switch (kind) {
            case FaultKind::Unplug:
                ASSERT_NE(camera_->Attach(), celvix::winusb::kNoDevice);
                Select();
                return;
            case FaultKind::Freeze:
                camera_->Thaw();
                return;
            case FaultKind::Stall:
                camera_->StallNext(camera_->Profile().bulkInPipe, 0);
                return;
            case FaultKind::Fail:
                camera_->FailNext(camera_->Profile().bulkInPipe, 0);
                return;
            case FaultKind::FailControl:
                camera_->FailNext(celvix::winusb::kControlPipe, 0);
                return;
            case FaultKind::Short:
                return;
        }
    }

    // The buffer holds the camera's last frame, pattern of its serial.
    void ExpectOwnFrame() {
        const celvix::FrameRecord& record = Buffer().Record();
        ASSERT_TRUE(record.complete);
        ASSERT_FALSE(record.broken);
        const uint32_t serial = camera_->FrameSerial();
        const uint64_t count = record.PixelCount();
        for (uint64_t index : {uint64_t{0}, count / 3, count - 1}) {
            EXPECT_EQ(Buffer().Pixels()[index], sim::PatternValue(serial, index)) << "pixel " << index;
        }
    }

    void ExpectControlsBack() {
        EXPECT_EQ(State().AcquireBusy, 0);
        EXPECT_EQ(State().LivePreviewOn, 0);
        EXPECT_EQ(State().LiveFocusOn, 0);
        EXPECT_TRUE(Form().UIPreview->isEnabled());
        EXPECT_TRUE(Form().UIFocus->isEnabled());
        EXPECT_TRUE(Form().UICapture->isEnabled());
        EXPECT_TRUE(Form().Timer1->Enabled());
        EXPECT_TRUE(Form().ScanCamera1->isEnabled());
        for (const celvix::GlyphButton* button :
             {Form().ButtonSnap, Form().ButtonLivePreview, Form().ButtonFocus, Form().ButtonLiveFocus,
              Form().ButtonCapture}) {
            EXPECT_EQ(button->GlyphName(), "BMP_UP") << button->objectName().toStdString();
        }
        EXPECT_FALSE(Form().ButtonLiveFocus->Down());
    }
};

TEST_P(BrokenFrame, IsShownButNeverSavedAndTheNextFrameIsWhole) {
    const Fault& fault = std::get<1>(GetParam());
    Select();

    // One good frame first: saveable where the mode saves from the popup.
    camera_->ClearLog();
    ASSERT_TRUE(TakeOne());
    ExpectOwnFrame();
    const bool popupSaves = !FocusMode();
    EXPECT_EQ(Form().SaveImage1->isEnabled(), popupSaves);

    // The broken one.
    camera_->ClearLog();
    switch (fault.moment) {
        case Moment::BeforePress:
            Inject(fault.kind);
            break;
        case Moment::Exposing:
            When([this] { return camera_->Phase() == sim::CameraPhase::Exposing; },
                 [this, &fault] { Inject(fault.kind); });
            break;
        case Moment::Reading:
            // The camera sends part of the frame and holds the rest back, so the read is surely
            // under way, not done, when the fault strikes.
            camera_->ShortenNextFrame(kPartOfAFrame);
            When([this] { return Reading(); }, [this, &fault] { Inject(fault.kind); });
            break;
    }
    const bool taken = TakeOne();
    EXPECT_FALSE(taken);

    const celvix::FrameRecord& record = Buffer().Record();
    EXPECT_FALSE(record.complete);
    EXPECT_TRUE(record.broken) << "shown as it is";
    EXPECT_GT(record.width, 0);
    ExpectControlsBack();
    EXPECT_FALSE(Form().SaveImage1->isEnabled());
    EXPECT_EQ(State().ImagePresent, 0);
    const std::string name = folder_.filePath("broken").toStdString();
    ExpectRefused(Form().Save1, name, ".fit");
    ExpectRefused(Form().SaveBMP1, name, ".BMP");

    // The camera is well again: the next acquisition shows its own frame, and it can be saved.
    // Until that frame is in, the broken picture stays on view and nothing of it is saved: asked
    // while the camera exposes, and once the download has begun and reset the buffer's record
    // (a focus frame's download starts with its exposure).
    Recover(fault.kind);
    camera_->ClearLog();
    int asked = 0;
    const auto askToSave = [this, &asked, &name] {
        ++asked;
        ExpectPictureCopiesRefused(name + "-next");
        ExpectFitNotWritten(name + "-next");
        EXPECT_FALSE(Form().SaveImage1->isEnabled());
    };
    When([this] { return camera_->Phase() == sim::CameraPhase::Exposing; }, askToSave);
    When([this] { return !Buffer().Record().complete && !Buffer().Record().broken; }, askToSave);
    ASSERT_TRUE(TakeOne());
    EXPECT_EQ(asked, 2);
    ExpectOwnFrame();
    EXPECT_EQ(Form().SaveImage1->isEnabled(), popupSaves);
    ExpectControlsBack();
}

INSTANTIATE_TEST_SUITE_P(EveryModeAndFault, BrokenFrame,
                         ::testing::Combine(::testing::ValuesIn(kModes), ::testing::ValuesIn(kFaults)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(ModeName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The popup's Save FIT follows the picture on view: a group switch back to a broken frame, or a
// live frame that did not arrive whole, turns it off; elsewhere it keeps its own rules.
class PictureOnView : public SaveRefusals {
  protected:
    void SetUp() override {
        SaveRefusals::SetUp();
        SelectZev5();
    }

    // Every read fails until `failing` is false again.
    void FailReads(bool failing) {
        camera_->FailNext(camera_->Profile().bulkInPipe, failing ? kUntilRecovered : 0);
    }

    // Runs `action` in every pass of the program's waits while the timer lives.
    static std::unique_ptr<celvix::AppTimer> EveryPass(std::function<void()> action) {
        auto timer = std::make_unique<celvix::AppTimer>(1, true);
        QObject::connect(timer.get(), &celvix::AppTimer::timeout, timer.get(), std::move(action));
        return timer;
    }
};

TEST_F(PictureOnView, AGroupSwitchBackToABrokenFrameTurnsThePopupSaveFitOff) {
    const struct {
        Mode broken;
        Mode good;
    } cases[] = {
        {Mode::Capture, Mode::Preview}, {Mode::Preview, Mode::Capture}, {Mode::Focus, Mode::Preview}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ModeName(c.broken)) + " broken, " + ModeName(c.good) + " whole");
        Open(c.broken);
        FailReads(true);
        EXPECT_FALSE(Take(c.broken));
        FailReads(false);
        Open(c.good);
        ASSERT_TRUE(Take(c.good));
        EXPECT_TRUE(Form().SaveImage1->isEnabled());

        Open(c.broken);
        EXPECT_TRUE(Form().PictureOnViewBroken());
        EXPECT_FALSE(Form().SaveImage1->isEnabled());
        ExpectPictureCopiesRefused(folder_.filePath("switched").toStdString());

        // Back over the whole frame, the item is as the last acquisition left it.
        Open(c.good);
        EXPECT_FALSE(Form().PictureOnViewBroken());
        EXPECT_TRUE(Form().SaveImage1->isEnabled());
    }
}

TEST_F(PictureOnView, InALiveRunThePopupSaveFitFollowsEachFrame) {
    for (const Mode mode : {Mode::LivePreview, Mode::LiveFocus}) {
        SCOPED_TRACE(ModeName(mode));
        // A whole preview leaves the item on.
        Open(Mode::Preview);
        ASSERT_TRUE(Preview());
        Open(mode);
        ASSERT_TRUE(Form().SaveImage1->isEnabled());

        // The run's first frame fails, the second and third come whole. What each pass sees, by
        // the last exposure started.
        camera_->ClearLog();
        camera_->FailNext(camera_->Profile().bulkInPipe, 1);
        std::map<size_t, std::vector<bool>> enabledWhileExposing;
        std::unique_ptr<celvix::AppTimer> watch = EveryPass([this, &enabledWhileExposing] {
            enabledWhileExposing[Exposures(*camera_)].push_back(Form().SaveImage1->isEnabled());
        });
        celvix::GlyphButton* button =
            mode == Mode::LivePreview ? Form().ButtonLivePreview : Form().ButtonLiveFocus;
        When([this] { return Exposures(*camera_) == 3; }, [button] { button->click(); });
        button->click();
        watch.reset();

        // On while the whole picture of before is on view, off from the failed frame on, on
        // again from the whole second frame on. A live focus frame is read from its exposure's
        // start, and a read that fails at once may end before a pass of the first exposure.
        const std::vector<bool>& first = enabledWhileExposing[1];
        EXPECT_TRUE(std::is_sorted(first.rbegin(), first.rend())) << "never on again after the failed frame";
        if (mode == Mode::LivePreview) {
            ASSERT_FALSE(first.empty());
            EXPECT_TRUE(first.front());
            EXPECT_FALSE(first.back()) << "the pass after the failed frame";
        }
        for (const auto& [exposure, enabled] : {std::pair{2, false}, std::pair{3, true}}) {
            SCOPED_TRACE("during exposure " + std::to_string(exposure));
            const std::vector<bool>& seen = enabledWhileExposing[size_t(exposure)];
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(std::count(seen.begin(), seen.end(), enabled), std::ssize(seen));
        }
        // As a run ends: on after live preview, off after live focus.
        EXPECT_EQ(Form().SaveImage1->isEnabled(), mode == Mode::LivePreview);
    }
}

}  // namespace
