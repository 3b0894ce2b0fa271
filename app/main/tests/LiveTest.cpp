// The Live buttons of the Preview and Focus groups against simulated cameras in virtual time:
// presses nested in a run, bar moves, mode switches, models without a live routine, a camera
// that stops sending, and every live routine's register block as the camera decoded it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main/tests/CaptureFixture.h"
#include "app/tools/TempForm.h"
#include "app/view/BackgroundLevel.h"
#include "app/view/tests/ImageFileReaders.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PanelStatusBar.h"
#include "sim/camera/FrameContent.h"

namespace {

namespace sim = celvix::sim;

class Live : public CaptureFixture {
  protected:
    // When each exposure started, and when each exposure wait ended (its bar at 100).
    static std::vector<uint64_t> ExposureStarts(sim::SimulatedCamera& camera) {
        // Each exposure start is one control-pipe transfer with the exposure-start request; the
        // log keeps its order, so starts[i] is the start of frame i of the run and lines up with
        // WaitEnds()[i].
        std::vector<uint64_t> starts;
        for (const sim::TransferRecord& record : camera.Log()) {
            if (record.pipe == celvix::winusb::kControlPipe && record.request == sim::kRequestExposureStart) {
                starts.push_back(record.startMs);
            }
        }
        return starts;
    }
    // Counts the moments the preview time bar reached 100, one per frame. Tests clear barChanges_
    // before the press so that index i here is frame i of that run and can be paired with
    // ExposureStarts.
    std::vector<uint64_t> WaitEnds() const {
        std::vector<uint64_t> ends;
        for (const BarChange& change : barChanges_) {
            if (change.bar == Form().ProgressBarPreviewTime && change.value == 100) {
                ends.push_back(change.atMs);
            }
        }
        return ends;
    }

    // Selects the model. The ZEV4 has no camera of its own: its stand-in's model is selected
    // first, as the user would, so the groups are usable.
    std::shared_ptr<sim::SimulatedCamera> Select(std::string_view model) {
        // StandInProduct gives an empty view for models that have a camera of their own; those
        // take the single PlugAndSelect below.
        const std::string_view standIn = StandInProduct(model);
        if (!standIn.empty()) {
            PlugAndSelect(standIn);
        }
        // The camera returned is always the one for the model asked for, even when another model
        // was selected before it.
        return PlugAndSelect(model);
    }

    // The press of the user, through the button.
    void PressLivePreview() { Form().ButtonLivePreview->click(); }
    void PressLiveFocus() { Form().ButtonLiveFocus->click(); }

    // The pixels of the frame in the buffer are those of the camera's last frame.
    static void ExpectPatternOf(const celvix::FrameBuffer& buffer, uint32_t serial) {
        // Checks three samples rather than every pixel: the first, the one a third of the way in,
        // and the last. For a 4 by 3 frame, count is 12 and the indices are 0, 4 and 11.
        const celvix::FrameRecord& record = buffer.Record();
        // An ASSERT inside a void helper returns from the helper only; the calling test goes on
        // with its later checks.
        ASSERT_TRUE(record.complete);
        // Widened to 64 bits before the multiply, so the product of width and height is computed
        // in 64 bits.
        const uint64_t count = uint64_t{record.width} * record.height;
        for (uint64_t index : {uint64_t{0}, count / 3, count - 1}) {
            EXPECT_EQ(buffer.Pixels()[index], sim::PatternValue(serial, index)) << "pixel " << index;
        }
    }

    // The state after a preview run has fully ended: both flags clear, both glyphs back to BMP_UP,
    // every control the run disabled enabled again, and Timer1 running.
    void ExpectPreviewIdle() {
        EXPECT_EQ(State().LivePreviewOn, 0);
        EXPECT_EQ(State().AcquireBusy, 0);
        EXPECT_EQ(Form().ButtonLivePreview->GlyphName(), "BMP_UP");
        EXPECT_EQ(Form().ButtonSnap->GlyphName(), "BMP_UP");
        EXPECT_TRUE(Form().ButtonSnap->isEnabled());
        EXPECT_TRUE(Form().GoFocusCenter1->isEnabled());
        EXPECT_TRUE(Form().ButtonLivePreview->isEnabled());
        EXPECT_TRUE(Form().UIPreview->isEnabled());
        EXPECT_TRUE(Form().UIFocus->isEnabled());
        EXPECT_TRUE(Form().UICapture->isEnabled());
        EXPECT_TRUE(Form().ScanCamera1->isEnabled());
        EXPECT_TRUE(Form().Timer1->Enabled());
    }

    // The state after a focus run has ended. Unlike the preview, a focus run leaves no image
    // counted as present, so ImagePresent is 0 and SaveImage1 stays disabled.
    void ExpectFocusIdle() {
        EXPECT_EQ(State().LiveFocusOn, 0);
        EXPECT_EQ(State().AcquireBusy, 0);
        EXPECT_FALSE(Form().ButtonLiveFocus->Down());
        EXPECT_EQ(Form().ButtonLiveFocus->GlyphName(), "BMP_UP");
        EXPECT_TRUE(Form().ButtonFocus->isEnabled());
        EXPECT_TRUE(Form().UIPreview->isEnabled());
        EXPECT_TRUE(Form().UIFocus->isEnabled());
        EXPECT_TRUE(Form().UICapture->isEnabled());
        EXPECT_EQ(State().ImagePresent, 0);
        EXPECT_FALSE(Form().SaveImage1->isEnabled());
        EXPECT_TRUE(Form().Timer1->Enabled());
    }
};

// The press lands while the third frame is being taken. The run must finish that frame, show it
// and measure its background, and only then release the window.
TEST_F(Live, APressDuringACycleEndsTheRunAfterThatFrameWhichIsShownAndMeasured) {
    auto camera = PlugAndSelect("ZEV5");
    Form().PreviewGainBar->SetPosition(20);
    Form().PreviewExpBar->SetPosition(300);
    // The shared header values of an earlier frame stay as they are.
    State().LastGain = 3;
    State().ExposureMs = 7;
    Form().SaveImage1->setEnabled(false);
    // Cleared so WaitEnds counts only the waits of the run started below.
    barChanges_.clear();

    // The action registered here fires inside the run started below, once the camera has seen its
    // third exposure.
    When([&] { return Exposures(*camera) == 3; },
         [&] {
             // A value the measurement cannot be expected to give, so the check after the run
             // proves the last frame was measured again.
             State().BackgroundLevel = 54321;
             PressLivePreview();
             // Ending: the flag is clear, the run holds the window until its frame is in.
             EXPECT_EQ(State().LivePreviewOn, 0);
             EXPECT_EQ(State().AcquireBusy, 1);
             EXPECT_EQ(Form().ButtonLivePreview->GlyphName(), "BMP_WORK");
             EXPECT_EQ(Form().ButtonSnap->GlyphName(), "BMP_DISABLE");
             EXPECT_FALSE(Form().ButtonSnap->isEnabled());
             EXPECT_FALSE(Form().GoFocusCenter1->isEnabled());
             EXPECT_FALSE(Form().UICapture->isEnabled());
             EXPECT_FALSE(Form().UIFocus->isEnabled());
             EXPECT_FALSE(Form().ScanCamera1->isEnabled());
             EXPECT_TRUE(Form().ButtonLivePreview->isEnabled());
         });
    // This press starts the run. It returns only once the run has ended, so every check below sees
    // the finished run.
    PressLivePreview();

    // The camera's memory cleared and the settings sent once, then three frames, the last one
    // read after the press.
    EXPECT_EQ(Requests(*camera),
              WithBoardRead("ZEV5", {"cmd 02", "B5", "B3", "frame", "B3", "frame", "B3", "frame"}));
    // Three full waits: the press during the third cycle did not cut that frame's wait short.
    EXPECT_EQ(WaitEnds().size(), 3u);
    ExpectPatternOf(State().PreviewBuffer, camera->FrameSerial());
    EXPECT_EQ(Form().PreviewBitmap.size(), QSize(880, 643));
    // The background is measured again here over ZEV5's overscan rectangle and compared with what
    // the run stored.
    const std::optional<uint16_t> level =
        celvix::MeasureLevel(State().PreviewBuffer, *celvix::PreviewOverscanRect("ZEV5"));
    ASSERT_TRUE(level.has_value());
    EXPECT_EQ(State().BackgroundLevel, *level) << "the last frame measured";

    // The frame carries its own values; the shared ones are untouched.
    const celvix::FrameRecord& record = State().PreviewBuffer.Record();
    // Gain 20 and exposure 300 are the bar positions set before the press.
    EXPECT_EQ(record.header.gain, 20);
    EXPECT_EQ(record.header.exposureMs, 300u);
    EXPECT_FALSE(record.header.beginTimeText.empty());
    EXPECT_EQ(State().LastGain, 3);
    EXPECT_EQ(State().ExposureMs, 7u);

    ExpectPreviewIdle();
    // A preview run that ends with a frame leaves it present and savable, although SaveImage1 was
    // disabled before the run.
    EXPECT_EQ(State().ImagePresent, 1);
    EXPECT_TRUE(Form().SaveImage1->isEnabled());
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(Live, OffAndOnWithinOneCycleKeepsTheRunGoing) {
    // Off then on during cycle two leaves the flag set and the run going. The second When ends it
    // during cycle four.
    auto camera = PlugAndSelect("ZEV52");
    Form().PreviewExpBar->SetPosition(50);
    When([&] { return Exposures(*camera) == 2; },
         [&] {
             PressLivePreview();
             PressLivePreview();
             EXPECT_EQ(State().LivePreviewOn, 1);
         });
    When([&] { return Exposures(*camera) == 4; }, [&] { PressLivePreview(); });
    PressLivePreview();

    // Exactly four exposures: the run went past the double press and stopped after the frame in
    // progress at the last press.
    EXPECT_EQ(Exposures(*camera), 4u);
    ExpectPatternOf(State().PreviewBuffer, camera->FrameSerial());
    ExpectPreviewIdle();
}

TEST_F(Live, SeveralBarMovesInOneCycleLeadToOneResendAndTheNextFrameUsesThem) {
    auto camera = PlugAndSelect("ZEV5");
    Form().PreviewExpBar->SetPosition(100);
    Form().PreviewGainBar->SetPosition(10);
    // Filled at the start of the third exposure, when the buffer holds the second frame.
    celvix::FrameHeaderValues secondFrame;
    When([&] { return Exposures(*camera) == 2; },
         [&] {
             // Three moves of the exposure bar plus moves of gain and offset, all in cycle two,
             // are expected to give a single B5 before frame three.
             for (int position : {500, 1000, 2000}) {
                 Form().PreviewExpBar->SetPosition(position);
             }
             Form().PreviewGainBar->SetPosition(33);
             Form().PreviewOffsetBar->SetPosition(200);
         });
    When([&] { return Exposures(*camera) == 3; },
         [&] { secondFrame = State().PreviewBuffer.Record().header; });
    When([&] { return Exposures(*camera) == 4; }, [&] { PressLivePreview(); });
    barChanges_.clear();
    PressLivePreview();

    // B5 appears twice: once when the run starts and once between frames two and three.
    EXPECT_EQ(Requests(*camera), WithBoardRead("ZEV5", {"cmd 02", "B5", "B3", "frame", "B3", "frame", "B5",
                                                        "B3", "frame", "B3", "frame"}));
    EXPECT_EQ(camera->Registers()->exposureMs, 2000u);
    EXPECT_EQ(camera->Registers()->gain, 33);
    EXPECT_EQ(camera->Registers()->offset, 200);
    // The frame in progress kept the old settings; the next ones wait the new exposure.
    EXPECT_EQ(secondFrame.exposureMs, 100u);
    EXPECT_EQ(secondFrame.gain, 10);
    const std::vector<uint64_t> starts = ExposureStarts(*camera);
    const std::vector<uint64_t> ends = WaitEnds();
    ASSERT_EQ(starts.size(), 4u);
    ASSERT_EQ(ends.size(), 4u);
    // Frame two waited its old 100 ms exposure, well under 200. Frames three and four waited at
    // least the new 2000 ms.
    EXPECT_LT(ends[1] - starts[1], 200u);
    EXPECT_GE(ends[2] - starts[2], 2000u);
    EXPECT_GE(ends[3] - starts[3], 2000u);
    EXPECT_EQ(State().PreviewBuffer.Record().header.exposureMs, 2000u);
    // The changed flag is clear again once the new settings have been sent.
    EXPECT_EQ(State().RegistersChanged, 0);
}

// The camera plugged in stays a ZEV71. Only CameraModel is rewritten, so each model text, the
// empty one included, is tried against the same device.
TEST_F(Live, AModelWithoutALiveRoutineArmsAndDisarms) {
    // A camera without live routines, selected as the user does; then model texts that match
    // no routine.
    PlugAndSelect("ZEV71");
    for (const char* model : {"ZEV71", "ZEVR9K", "ZEV000", ""}) {
        SCOPED_TRACE(model);
        State().CameraModel = model;
        // The preview group is reopened each pass, because the Live Preview button acts within
        // that group.
        Form().UIPreview->SetOpened(true);
        State().ImagePresent = 0;
        Form().SaveImage1->setEnabled(false);

        // Arming only: the flag goes on, but AcquireBusy stays 0, no frame is taken and nothing is
        // disabled.
        PressLivePreview();
        EXPECT_EQ(State().LivePreviewOn, 1) << "armed";
        EXPECT_EQ(State().AcquireBusy, 0);
        EXPECT_FALSE(Form().SaveImage1->isEnabled()) << "no frame was taken";
        EXPECT_TRUE(Form().ButtonSnap->isEnabled());
        EXPECT_EQ(Form().ButtonLivePreview->GlyphName(), "BMP_UP");
        EXPECT_TRUE(Form().UICapture->isEnabled());
        EXPECT_TRUE(Form().UIFocus->isEnabled());

        PressLivePreview();
        ExpectPreviewIdle();
    }
    // Armed, then another group opens: idle.
    PressLivePreview();
    Form().UIFocus->SetOpened(true);
    ExpectPreviewIdle();

    // ZEV76 has a row in kPreviewRows, yet here it is expected to arm Live Focus without taking a
    // frame, like the texts that match no routine.
    for (const char* model : {"ZEV76", "ZEV4E", "ZEV71", "ZEVR9K", ""}) {
        SCOPED_TRACE(model);
        State().CameraModel = model;
        // Set before each press so that the checks below show that arming Live Focus clears them.
        State().ImagePresent = 1;
        Form().SaveImage1->setEnabled(true);

        PressLiveFocus();
        EXPECT_EQ(State().LiveFocusOn, 1) << "armed";
        EXPECT_TRUE(Form().ButtonLiveFocus->Down());
        EXPECT_EQ(Form().ButtonLiveFocus->GlyphName(), "BMP_UP");
        EXPECT_EQ(State().AcquireBusy, 0);
        EXPECT_EQ(State().ImagePresent, 0);
        EXPECT_FALSE(Form().SaveImage1->isEnabled());
        EXPECT_TRUE(Form().ButtonFocus->isEnabled());

        PressLiveFocus();
        ExpectFocusIdle();
    }
    // Armed again, then the Capture group opens; the focus state must fall back to idle.
    PressLiveFocus();
    Form().UICapture->SetOpened(true);
    ExpectFocusIdle();
}

TEST_F(Live, OpeningAnotherGroupEndsTheRunAfterItsFrame) {
    auto camera = PlugAndSelect("ZEV5");
    Form().PreviewExpBar->SetPosition(200);
    // Opening the Capture group during cycle two lets frame two finish and then ends the run.
    When([&] { return Exposures(*camera) == 2; }, [&] { Form().UICapture->SetOpened(true); });
    PressLivePreview();
    EXPECT_EQ(Exposures(*camera), 2u);
    ExpectPatternOf(State().PreviewBuffer, camera->FrameSerial());
    ExpectPreviewIdle();

    // The log is emptied so Exposures counts the focus run from zero.
    camera->ClearLog();
    Form().UIFocus->SetOpened(true);
    When([&] { return Exposures(*camera) == 2; },
         [&] {
             Form().UIPreview->SetOpened(true);
             // Opening another group releases the Live Focus button at once, while frame two is
             // still being taken.
             EXPECT_FALSE(Form().ButtonLiveFocus->Down());
         });
    PressLiveFocus();
    EXPECT_EQ(Exposures(*camera), 2u);
    EXPECT_TRUE(State().FocusBuffer.Record().complete);
    ExpectFocusIdle();
}

TEST_F(Live, RedrawsDuringADownloadShowTheLastCompleteFrame) {
    auto camera = PlugAndSelect("ZEV5");
    Form().PreviewExpBar->SetPosition(100);
    QImage shownBefore;
    QImage redrawn;
    bool downloading = false;
    // Taken at the start of exposure two, when the bitmap still shows frame one.
    When([&] { return Exposures(*camera) == 2; }, [&] { shownBefore = Form().PreviewBitmap.copy(); });
    // The second predicate also requires PreviewThread to be set. downloading records whether
    // frame two's buffer was still incomplete at that moment.
    When([&] { return Exposures(*camera) == 2 && Form().PreviewThread != nullptr; },
         [&] {
             downloading = !State().PreviewBuffer.Record().complete;
             // A redraw asked for mid-download must draw from the last complete frame and not from
             // the buffer being filled.
             Form().ShowPreviewImage(880, 643, 200, 100, State().FocusPoint.x, State().FocusPoint.y);
             redrawn = Form().PreviewBitmap.copy();
             PressLivePreview();
         });
    PressLivePreview();

    EXPECT_TRUE(downloading);
    ASSERT_FALSE(shownBefore.isNull());
    EXPECT_EQ(redrawn, shownBefore) << "the first frame, not the one coming in";
    // Once frame two is in, the bitmap shows it instead of frame one.
    EXPECT_NE(Form().PreviewBitmap, shownBefore) << "the second frame once it is in";
}

TEST_F(Live, Zev7RunsOneExposureClockWithTheTimerOffAndMeasuresOnceAtTheEnd) {
    auto camera = PlugAndSelect("ZEV7");
    Form().PreviewExpBar->SetPosition(1500);
    // A value that is not expected from a measurement; it lets the test tell whether a measurement
    // ran during the run or after it.
    State().BackgroundLevel = 54321;
    uint16_t levelDuringRun = 0;
    When([&] { return Exposures(*camera) == 3; },
         [&] {
             levelDuringRun = State().BackgroundLevel;
             PressLivePreview();
         });
    // Both logs are cleared so that tick and bar counts cover only this run.
    Form().ticks.clear();
    barChanges_.clear();
    PressLivePreview();

    const std::vector<uint64_t> starts = ExposureStarts(*camera);
    const std::vector<uint64_t> ends = WaitEnds();
    ASSERT_EQ(starts.size(), 3u);
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_GE(ends[0] - starts[0], 1500u) << "the first frame waits the exposure";
    // After the first frame, the wait ends within 20 ms of each exposure start instead of waiting
    // the 1500 ms again.
    EXPECT_LT(ends[1] - starts[1], 20u) << "later frames pass the wait at once";
    EXPECT_LT(ends[2] - starts[2], 20u);
    // No tick from the first exposure start to the end of the span FrameReadSpan gives: Timer1
    // stays off for the whole run.
    EXPECT_EQ(TicksBetween(starts[0], FrameReadSpan(*camera).second), 0u) << "Timer1 off for the run";
    EXPECT_EQ(levelDuringRun, 54321) << "no measurement during the run";
    EXPECT_NE(State().BackgroundLevel, 54321) << "measured once it ended";
    ExpectPreviewIdle();
}

TEST_F(Live, ACameraThatStopsSendingEndsTheRunWithAStatusText) {
    // The same freeze is run once in the Preview group and once in the Focus group.
    for (const bool focus : {false, true}) {
        SCOPED_TRACE(focus ? "focus" : "preview");
        auto camera = PlugAndSelect("ZEV5");
        (focus ? Form().UIFocus : Form().UIPreview)->SetOpened(true);
        Form().PreviewExpBar->SetPosition(200);
        Form().FocusExpBar->SetPosition(200);
        When([&] { return Exposures(*camera) == 2; },
             [&] {
                 // At the second exposure the camera is frozen and pacing_ is turned off, so that
                 // frame's download never completes.
                 pacing_ = false;
                 camera->Freeze();
             });
        focus ? PressLiveFocus() : PressLivePreview();

        // The run ends with the timeout text in panel 1 and no prompt, after exactly two
        // exposures.
        EXPECT_EQ(Form().StatusBar1->PanelText(1), "Download timeout");
        EXPECT_EQ(Exposures(*camera), 2u);
        if (focus) {
            ExpectFocusIdle();
        } else {
            ExpectPreviewIdle();
        }

        // Once the camera answers again, the next run takes its frames whole.
        camera->Thaw();
        pacing_ = true;
        camera->ClearLog();
        When([&] { return Exposures(*camera) == 2; }, [&] { focus ? PressLiveFocus() : PressLivePreview(); });
        focus ? PressLiveFocus() : PressLivePreview();
        EXPECT_EQ(Exposures(*camera), 2u);
        EXPECT_TRUE((focus ? State().FocusBuffer : State().PreviewBuffer).Record().complete);
        EXPECT_TRUE(prompts_.messages.empty());
    }
}

// Settings the camera did not take give a broken frame, not one taken with its earlier settings;
// the run goes on, sends them again, and the next frame is whole.
TEST_F(Live, SettingsTheCameraDidNotTakeGiveABrokenFrameAndAreSentAgain) {
    auto camera = PlugAndSelect("ZEV5");
    Form().PreviewExpBar->SetPosition(200);
    // The next control-pipe transfer fails once; the first one the run makes is the settings send.
    camera->FailNext(celvix::winusb::kControlPipe, 1);
    bool brokenSeen = false;
    // Looks at the buffer and the status text at the first settings send.
    When([&] { return SettingsSent(*camera) >= 1; },
         [&] {
             brokenSeen = State().PreviewBuffer.Record().broken &&
                          Form().StatusBar1->PanelText(1) == celvix::kCameraCommandFailedText;
         });
    When([&] { return Exposures(*camera) == 2; }, [&] { PressLivePreview(); });
    PressLivePreview();

    EXPECT_TRUE(brokenSeen);
    // The board is read for the first frame that is taken, not for the one whose settings failed.
    EXPECT_EQ(Requests(*camera), (std::vector<std::string>{"cmd 02", "B5", "B5", "cmd 02", "status", "B3",
                                                           "frame", "B3", "frame"}));
    ExpectPatternOf(State().PreviewBuffer, camera->FrameSerial());
    ExpectPreviewIdle();
}

TEST_F(Live, LiveFocusKeepsItsWindowClearsAbortEachCycleAndResendsAfterABarMove) {
    auto camera = PlugAndSelect("ZEV63");
    Form().UIFocus->SetOpened(true);
    Form().FocusExpBar->SetPosition(100);
    // y 300 is the focus point in force when the run starts.
    State().FocusPoint = {500, 300};
    When([&] { return Exposures(*camera) == 2; },
         [&] {
             EXPECT_TRUE(Form().ButtonLiveFocus->Down());
             EXPECT_EQ(Form().ButtonLiveFocus->GlyphName(), "BMP_WORK");
             EXPECT_FALSE(Form().ButtonFocus->isEnabled());
             EXPECT_FALSE(Form().UIPreview->isEnabled());
             EXPECT_FALSE(Form().UICapture->isEnabled());
             // Moved during the run, along with an abort request and an exposure bar move. The
             // check of the window below shows the y move was not used.
             State().FocusPoint = {500, 24};
             State().AbortRequested = 1;
             Form().FocusExpBar->SetPosition(700);
         });
    // Starts at 1, so the check fails if the third-cycle action never ran.
    uint8_t abortInThirdCycle = 1;
    When([&] { return Exposures(*camera) == 3; },
         [&] {
             abortInThirdCycle = State().AbortRequested;
             PressLiveFocus();
         });
    // Cleared so only this run's frames are counted as strips.
    Form().strips.clear();
    PressLiveFocus();

    // Each frame went to the focus assistant.
    ASSERT_EQ(Form().strips.size(), 3u);
    EXPECT_EQ(Form().strips.back().routine, "ShowFocusStrip");

    EXPECT_EQ(Requests(*camera),
              WithBoardRead("ZEV63", {"cmd 02", "B5", "B3", "frame", "B3", "frame", "B5", "B3", "frame"}));
    EXPECT_EQ(abortInThirdCycle, 0);
    // The window of y = 300, computed when the run began; the exposure of the bar's last move.
    EXPECT_EQ(camera->Registers()->skipTop, 1100);
    EXPECT_EQ(camera->Registers()->skipBottom, 2628);
    EXPECT_EQ(camera->Registers()->exposureMs, 700u);
    // The exposure bar's move to 700 reached both the camera registers and the header of the last
    // frame.
    EXPECT_EQ(State().FocusBuffer.Record().header.exposureMs, 700u);
    ExpectFocusIdle();
}

// A language writes the Live buttons' texts only: the run, its toggle and its frames go on.
TEST_F(Live, ALanguageAppliedDuringARunLeavesItRunning) {
    auto camera = PlugAndSelect("ZEV63");
    Form().UIFocus->SetOpened(true);
    When([&] { return Exposures(*camera) == 2; },
         [&] {
             // A language applied mid-run changes the button text only; the checks that follow
             // show the toggle, flag and working glyph untouched.
             Form().Chinese1->trigger();
             EXPECT_EQ(Form().ButtonLiveFocus->text(), QString::fromUtf8("连续"));
             EXPECT_TRUE(Form().ButtonLiveFocus->Down());
             EXPECT_EQ(State().LiveFocusOn, 1);
             EXPECT_EQ(Form().ButtonLiveFocus->GlyphName(), "BMP_WORK");
         });
    When([&] { return Exposures(*camera) == 3; },
         [&] {
             // A second language change, followed by the press that ends the run at frame three.
             Form().Germany1->trigger();
             EXPECT_TRUE(Form().ButtonLiveFocus->Down());
             PressLiveFocus();
         });
    Form().strips.clear();
    PressLiveFocus();
    EXPECT_EQ(Form().strips.size(), 3u) << "every frame of the run reached the assistant";
    EXPECT_EQ(Exposures(*camera), 3u);
    EXPECT_EQ(Form().ButtonLiveFocus->text(), "Live") << "German has no text of its own";
    ExpectFocusIdle();
}

TEST_F(Live, Zev7LiveFocusTakesTheFocusBarsInMillisecondsAndLeavesAbortAlone) {
    auto camera = PlugAndSelect("ZEV7");
    Form().UIFocus->SetOpened(true);
    // The capture exposure is set to 5 s, yet the registers must show 300: a ZEV7 focus run takes
    // the focus exposure bar's value as milliseconds.
    SetExposure(5, "s");
    Form().FocusExpBar->SetPosition(300);
    Form().FocusGainBar->SetPosition(12);
    // A ZEV7 focus run leaves a pending abort as it found it, where the ZEV63 run clears it each
    // cycle.
    State().AbortRequested = 1;
    When([&] { return Exposures(*camera) == 2; }, [&] { PressLiveFocus(); });
    PressLiveFocus();

    EXPECT_EQ(Exposures(*camera), 2u);
    EXPECT_EQ(camera->Registers()->exposureMs, 300u);
    EXPECT_EQ(camera->Registers()->gain, 12);
    EXPECT_EQ(State().AbortRequested, 1);
    ExpectFocusIdle();
}

// No tick runs during these live runs. A frame that finds the sensor reading no longer current
// reads the board as it begins, so both windows show a reading but for a frame's span after it
// ages, a saved live frame carries its own, and so does a capture right after a run.
TEST_F(Live, ALiveRunKeepsASensorReadingOnViewAndWithItsFrames) {
    for (const bool focus : {false, true}) {
        SCOPED_TRACE(focus ? "a minute of live focus, then a capture" : "40 s of live preview");
        auto camera = PlugAndSelect("ZEV5");
        (focus ? Form().UIFocus : Form().UIPreview)->SetOpened(true);
        Form().PreviewExpBar->SetPosition(1000);
        Form().FocusExpBar->SetPosition(1000);
        // Virtual-time length of the run: 60 s for focus and 40 s for preview, each with 1000 ms
        // exposures.
        const uint64_t runMs = focus ? 60'000 : 40'000;
        // Every pass of the run's waits: when, and whether both windows showed a reading.
        std::vector<std::pair<uint64_t, bool>> shown;
        // A sampler timer records, each time it fires, whether the main status bar's panel 5 and
        // TempForm's panel 0 both show text.
        auto sampler = std::make_unique<celvix::AppTimer>(1, true);
        QObject::connect(sampler.get(), &celvix::AppTimer::timeout, sampler.get(), [&] {
            shown.emplace_back(celvix::clock::NowMs(), !Form().StatusBar1->PanelText(5).isEmpty() &&
                                                           !TempForm->StatusBar1->PanelText(0).isEmpty());
        });
        // The run is ended by the When below once runMs of virtual time has passed since this
        // moment.
        const uint64_t pressedAt = celvix::clock::NowMs();
        When([&] { return celvix::clock::NowMs() - pressedAt >= runMs; },
             [&] { focus ? PressLiveFocus() : PressLivePreview(); });
        // Snapshot of the tick count, so the check after the run can show that no tick ran during
        // it.
        const size_t ticks = Form().ticks.size();
        focus ? PressLiveFocus() : PressLivePreview();
        // Destroyed right after the run, so no sample is taken during the checks and captures
        // below.
        sampler.reset();
        ASSERT_EQ(Form().ticks.size(), ticks) << "no tick during the run";
        ASSERT_GT(Exposures(*camera), 20u);

        // The longest time the panels were empty: less than a frame (its second's exposure and
        // its download), once the reading has aged.
        ASSERT_FALSE(shown.empty());
        // lastShownAt starts at the first sample's time. Each empty sample measures back to the
        // last sample with a reading. For example, samples at 0 shown, 1000 empty, 1800 empty and
        // 1900 shown give a longest gap of 1800.
        uint64_t longestGap = 0;
        uint64_t lastShownAt = shown.front().first;
        for (const auto& [at, reading] : shown) {
            if (reading) {
                lastShownAt = at;
            } else {
                longestGap = std::max(longestGap, at - lastShownAt);
            }
        }
        EXPECT_GE(shown.back().first - shown.front().first, runMs);
        // The 2000 ms bound is one frame: its 1000 ms exposure plus its download.
        EXPECT_LT(longestGap, 2'000u);

        const celvix::FrameBuffer& live = focus ? State().FocusBuffer : State().PreviewBuffer;
        EXPECT_FALSE(live.Record().header.beginTempText.empty());
        EXPECT_EQ(live.Record().header.cameraModel, "ZEV5");
        if (focus) {
            Form().UICapture->SetOpened(true);
            // A capture right after the focus run must also carry its own temperature text.
            SetBin(4);
            SetExposure(100);
            ASSERT_TRUE(Form().ButtonCaptureClick());
            EXPECT_FALSE(State().CaptureBuffer.Record().header.beginTempText.empty());
        } else {
            const std::string name = folder_.filePath("live").toStdString();
            // The queued answer becomes the save dialog's file name. The file is then read back
            // with a .fit extension added.
            prompts_.fileAnswers.push_back(QString::fromStdString(name));
            Form().Save1->trigger();
            const auto fits = celvix::test::ReadFits(name + ".fit");
            ASSERT_TRUE(fits.has_value());
            // The saved file's TEMPERATURE keyword is the text the live frame itself carried.
            EXPECT_EQ(fits->Keyword("TEMPERATURE"), live.Record().header.beginTempText);
            EXPECT_EQ(fits->Keyword("CAMERA"), "ZEV5");
        }
    }
}

// A board that does not answer is asked once per frame, never twice, and the frames go on
// without a temperature.
TEST_F(Live, ABoardThatFailsIsReadOncePerFrameAndTheFramesGoOn) {
    auto camera = PlugAndSelect("ZEV5");
    Form().PreviewExpBar->SetPosition(100);
    // A count of 1000 failures makes every board read in this short run fail.
    camera->FailNext(sim::kInterruptInPipe, 1000);
    When([&] { return Exposures(*camera) == 2; }, [&] { PressLivePreview(); });
    PressLivePreview();

    // Board reads before each exposure (the log's own count: Requests() joins neighbouring reads).
    std::vector<size_t> reads{0};
    for (const sim::TransferRecord& record : camera->Log()) {
        if (record.pipe == sim::kInterruptInPipe) {
            ++reads.back();
        } else if (record.pipe == celvix::winusb::kControlPipe &&
                   record.request == sim::kRequestExposureStart) {
            reads.push_back(0);
        }
    }
    // One failed read before each of the two exposures and none after the second, so a failed read
    // is not repeated within a frame.
    EXPECT_EQ(reads, (std::vector<size_t>{1, 1, 0}));
    EXPECT_EQ(Requests(*camera),
              (std::vector<std::string>{"cmd 02", "B5", "status", "B3", "frame", "status", "B3", "frame"}));
    EXPECT_TRUE(State().PreviewBuffer.Record().complete);
    // With every read failing, the frame completes with an empty temperature text and panel 5
    // stays empty.
    EXPECT_EQ(State().PreviewBuffer.Record().header.beginTempText, "");
    EXPECT_EQ(Form().StatusBar1->PanelText(5), "");
    ExpectPreviewIdle();
}

// What each live preview routine sends differently from its single preview, with the exposure
// as the bar gives it although a short-exposure threshold is in force.
struct PreviewRow {
    // Expected values for one model's live preview: the camera's reg46 and reg15 after the run,
    // and State().PacketCount.
    const char* model;
    uint8_t reg46;
    uint16_t reg15;
    uint32_t packets;
};

// Gives the row's model as the parameter's name in test output, instead of the struct's bytes.
void PrintTo(const PreviewRow& row, std::ostream* out) {
    *out << row.model;
}

// One row per live preview routine; each model appears once, so the model alone makes a unique
// test name.
const PreviewRow kPreviewRows[] = {
    {"ZEV4", 100, 0, 1},    {"ZEV7", 0, 0, 1},      {"ZEV34", 100, 0, 199}, {"ZEV2", 100, 0, 1},
    {"ZEV6", 100, 0, 1},    {"ZEV6L", 100, 0, 1},   {"ZEV5", 100, 0, 277},  {"ZEV5L", 44, 0, 1},
    {"ZEV37", 100, 1, 34},  {"ZEV52", 100, 0, 235}, {"VRN4P", 44, 0, 1},    {"ZEV58", 100, 0, 298},
    {"ZEV63", 100, 0, 523}, {"ZEV76", 25, 0, 64},   {"ZEV83", 44, 0, 1},    {"ZEV89", 25, 0, 1},
};

class LivePreviewEveryRoutine : public Live, public ::testing::WithParamInterface<PreviewRow> {};

TEST_P(LivePreviewEveryRoutine, SendsItsSettingsOnceAndShowsEachFrame) {
    const PreviewRow& row = GetParam();
    // Select is used so ZEV4 gets its own camera after the other model's is selected.
    auto camera = Select(row.model);
    ASSERT_TRUE(camera);
    // An exposure of 5 is under the threshold of 10 set below, yet the registers must show 5 ms
    // with shortExposure 0.
    Form().PreviewExpBar->SetPosition(5);
    State().ShortExposureThreshold = 10;
    // Ends the run at the second exposure, so two frames are taken.
    When([&] { return Exposures(*camera) == 2; }, [&] { PressLivePreview(); });
    PressLivePreview();

    // The first frame after the camera is opened clears its memory first.
    EXPECT_EQ(Requests(*camera), WithBoardRead(row.model, {"cmd 02", "B5", "B3", "frame", "B3", "frame"}));
    const auto registers = camera->Registers();
    ASSERT_TRUE(registers.has_value());
    EXPECT_EQ(registers->exposureMs, 5u);
    EXPECT_EQ(registers->shortExposure, 0);
    EXPECT_EQ(registers->reg46, row.reg46);
    EXPECT_EQ(registers->reg15, row.reg15);
    // PacketCount is checked against the row for each routine.
    EXPECT_EQ(State().PacketCount, row.packets);
    EXPECT_TRUE(State().PreviewBuffer.Record().complete);
    EXPECT_TRUE(prompts_.messages.empty());
    ExpectPreviewIdle();
}

INSTANTIATE_TEST_SUITE_P(Live, LivePreviewEveryRoutine, ::testing::ValuesIn(kPreviewRows),
                         [](const ::testing::TestParamInfo<PreviewRow>& info) {
                             // Test names are the model texts, such as
                             // LivePreviewEveryRoutine.ZEV5.
                             return std::string(info.param.model);
                         });

// The live focus frames: the window from the focus point's y with the live clamps, the
// registers the live routine sets otherwise, and the exposure as the bar gives it.
struct FocusRow {
    // Expected window of the focus frame for a given focus point y and exposure. An empty reg15 or
    // reg46 is left unchecked.
    const char* model;
    int y;
    uint16_t skipTop;
    uint16_t skipBottom;
    int exposure;
    std::optional<uint16_t> reg15{};
    std::optional<uint8_t> reg46{};
};

void PrintTo(const FocusRow& row, std::ostream* out) {
    *out << row.model << " y " << row.y;
}

// Aggregate order is model, y, skipTop, skipBottom, exposure, reg15, reg46. In the VRN4P row, {}
// leaves reg15 unchecked and 25 is reg46.
const FocusRow kFocusRows[] = {
    {"ZEV4", 49, 0, 770, 100, 1},        {"ZEV4", 50, 0, 580, 100, 1},
    {"ZEV4", 291, 580, 0, 100, 1},       {"ZEV6L", 408, 815, 0, 100, 1},
    {"ZEV63", 300, 1100, 2628, 100},     {"ZEV63", 24, 0, 3928, 100},
    {"ZEV2", 300, 1100, 572, 100, 1},    {"ZEV37", 300, 1100, 1220, 30, 1},
    {"ZEV37", 300, 1100, 1220, 31, 1},   {"ZEV5L", 300, 1100, 1074, 5, 1},
    {"ZEV6", 300, 550, 365, 5, 1},       {"VRN4P", 300, 500, 150, 5, {}, 25},
    {"ZEV83", 200, 700, 400, 5, {}, 25}, {"ZEV89", 200, 700, 1140, 5, {}, 25},
};

class LiveFocusEveryRoutine : public Live, public ::testing::WithParamInterface<FocusRow> {};

TEST_P(LiveFocusEveryRoutine, SendsItsWindowAndTheBarsExposure) {
    const FocusRow& row = GetParam();
    auto camera = Select(row.model);
    ASSERT_TRUE(camera);
    Form().UIFocus->SetOpened(true);
    // Rows use exposures both above and below the threshold of 10 set next; each must reach the
    // registers unchanged.
    Form().FocusExpBar->SetPosition(row.exposure);
    State().ShortExposureThreshold = 10;
    // x is fixed at 400; only the row's y is expected to set the window.
    State().FocusPoint = {400, uint16_t(row.y)};
    // Pressed again at the first exposure, so the run takes exactly one frame.
    When([&] { return Exposures(*camera) == 1; }, [&] { PressLiveFocus(); });
    PressLiveFocus();

    EXPECT_EQ(Requests(*camera), WithBoardRead(row.model, {"cmd 02", "B5", "B3", "frame"}));
    const auto registers = camera->Registers();
    ASSERT_TRUE(registers.has_value());
    EXPECT_EQ(registers->skipTop, row.skipTop);
    EXPECT_EQ(registers->skipBottom, row.skipBottom);
    EXPECT_EQ(registers->exposureMs, uint32_t(row.exposure));
    EXPECT_EQ(registers->shortExposure, 0);
    if (row.reg15) {
        EXPECT_EQ(registers->reg15, *row.reg15);
    }
    if (row.reg46) {
        EXPECT_EQ(registers->reg46, *row.reg46);
    }
    EXPECT_TRUE(State().FocusBuffer.Record().complete);
    EXPECT_TRUE(prompts_.messages.empty());
    ExpectFocusIdle();
}

INSTANTIATE_TEST_SUITE_P(Live, LiveFocusEveryRoutine, ::testing::ValuesIn(kFocusRows),
                         [](const ::testing::TestParamInfo<FocusRow>& info) {
                             // Models repeat in kFocusRows, so the name adds y and exposure. The
                             // ZEV37 rows differ only by exposure and give ZEV37_y300_30ms and
                             // ZEV37_y300_31ms.
                             return std::string(info.param.model) + "_y" + std::to_string(info.param.y) +
                                    "_" + std::to_string(info.param.exposure) + "ms";
                         });

}  // namespace
