// The Focus button against simulated cameras in virtual time: the window around the focus
// point, the exposure rules, the ZEV7's whole frame in the capture unit, the models that share
// a routine, presses that find the camera busy or no model, and Go Focus Center.
#include <gtest/gtest.h>

#include <QAction>
#include <QMetaObject>
#include <string>
#include <vector>

#include "app/main/tests/CaptureFixture.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PanelStatusBar.h"

namespace {

// Extends the capture fixture with one reader for the vertical skips a focus frame asked the
// simulated camera for. The tests press Focus through the fixture and compare what reached the
// camera's registers and the focus buffer.
class FocusRoad : public CaptureFixture {
  protected:
    // The window the camera was asked for.
    std::pair<uint16_t, uint16_t> SkipsSent(celvix::sim::SimulatedCamera& camera) {
        // If no registers were recorded, the helper yields {0, 0}.
        const auto registers = camera.Registers();
        return registers ? std::pair{registers->skipTop, registers->skipBottom}
                         : std::pair<uint16_t, uint16_t>{};
    }
};

// Each case pairs a focus row with the skips it expects. Near the top (row 49) all of the skip
// falls below the window, and near the bottom (row 291) all of it falls above. The last case keeps
// the bottom skip at 0 instead of letting it go negative in the unsigned register.
TEST_F(FocusRoad, TheWindowFollowsTheFocusPointAndNeverWraps) {
    struct Case {
        const char* model;
        int y;
        uint16_t skipTop;
        uint16_t skipBottom;
    };
    const Case cases[] = {
        {"ZEV4", 49, 0, 680},
        {"ZEV4", 291, 580, 0},
        {"ZEV5", 569, 2474, 0},
        {"ZEV76", 556, 2320, 0},
        // A focus point set on another model's preview: the lower skip would go below zero.
        {"ZEV6", 500, 965, 0},
    };
    // Each case plugs in a fresh camera, so no register value carries over from the previous
    // model.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " y " + std::to_string(c.y));
        auto camera = PlugAndSelect(c.model);
        // Only y moves the vertical window; x stays at 300 in every case.
        State().FocusPoint = {300, c.y};
        ASSERT_TRUE(Focus());
        EXPECT_EQ(SkipsSent(*camera), (std::pair<uint16_t, uint16_t>{c.skipTop, c.skipBottom}));
        // The narrowed window must still arrive as a complete frame.
        EXPECT_TRUE(State().FocusBuffer.Record().complete);
    }
}

// The bar position is not always what reaches the camera. Position 30 goes out as 30 with the
// short-exposure flag set, and position 31 goes out as 1 with it clear. For one model a threshold
// of 10 is subtracted from 100 to give 90, while for another it leaves 5 unchanged.
TEST_F(FocusRoad, ExposureRulesReachTheCamera) {
    struct Case {
        const char* model;
        int position;
        uint8_t threshold;
        uint32_t sent;
        uint8_t shortExposure;
    };
    const Case cases[] = {
        {"ZEV37", 30, 0, 30, 1},  {"ZEV37", 31, 0, 1, 0}, {"ZEV2", 100, 0, 100, 0},
        {"ZEV2", 100, 10, 90, 0}, {"ZEV5", 5, 10, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.position) + " threshold " +
                     std::to_string(c.threshold));
        auto camera = PlugAndSelect(c.model);
        Form().FocusExpBar->SetPosition(c.position);
        State().ShortExposureThreshold = c.threshold;
        ASSERT_TRUE(Focus());
        EXPECT_EQ(camera->Registers()->exposureMs, c.sent);
        EXPECT_EQ(camera->Registers()->shortExposure, c.shortExposure);
        // The frame's header records the exposure that was sent, not the bar position.
        EXPECT_EQ(State().FocusBuffer.Record().header.exposureMs, c.sent);
    }
}

// The ZEV7 family reads its whole frame; its focus bar counts in the capture group's unit.
TEST_F(FocusRoad, TheZev7ProReadsItsWholeFrameInTheCaptureUnit) {
    // This model reads its whole frame, with no skips.
    auto camera = PlugAndSelect("ZEV7PRO");
    // With the capture unit in seconds, bar position 2 goes out as 2000 ms.
    Form().SetCaptureUnit("s");
    Form().FocusExpBar->SetPosition(2);
    ASSERT_TRUE(Focus());
    const auto registers = camera->Registers();
    EXPECT_EQ(registers->exposureMs, 2000u);
    // The line size and count are the full 800 x 596 frame.
    EXPECT_EQ(registers->lineSize, 800);
    EXPECT_EQ(registers->lineCount, 596);
    EXPECT_EQ(SkipsSent(*camera), (std::pair<uint16_t, uint16_t>{0, 0}));
    // Exactly one vertical strip is shown, and it has the whole frame's size.
    EXPECT_EQ(Form().strips, (std::vector<TickCountingForm::Strip>{{"ShowFocusStripVertical", 800, 596}}));
}

// Three models take the same routine, so at row 120 each is sent the same line size and skips, and
// the buffer keeps that width.
TEST_F(FocusRoad, ModelsThatShareTheVrn4pRoutineReadItsWindow) {
    for (const char* model : {"VRN9P", "ZEV4PRO", "ZEV4E"}) {
        SCOPED_TRACE(model);
        auto camera = PlugAndSelect(model);
        State().FocusPoint = {300, 120};
        ASSERT_TRUE(Focus());
        EXPECT_EQ(camera->Registers()->lineSize, 1436);
        EXPECT_EQ(SkipsSent(*camera), (std::pair<uint16_t, uint16_t>{140, 510}));  // k = 2
        EXPECT_EQ(State().FocusBuffer.Record().width, 1436);
    }
}

// Models with no focus routine, and the empty model string, make Focus fail before any frame. No
// strip is drawn and the background level keeps its planted 77. The press still clears the image
// flag, disables saving, leaves the camera not busy, and restores the Focus glyph and the live
// focus control.
TEST_F(FocusRoad, WithoutAFocusRoutineNoFrameIsTaken) {
    for (const char* model : {"ZEV71", "ZEVR9K", "ZEV000", ""}) {
        SCOPED_TRACE(model);
        State().CameraModel = model;
        // These planted values show which parts of the state the failed press resets and which it
        // leaves alone.
        State().ImagePresent = 1;
        Form().SaveImage1->setEnabled(true);
        State().BackgroundLevel = 77;

        EXPECT_FALSE(Focus());

        EXPECT_TRUE(Form().strips.empty());
        EXPECT_EQ(State().BackgroundLevel, 77) << "no focus frame to measure";
        EXPECT_EQ(State().ImagePresent, 0);
        EXPECT_FALSE(Form().SaveImage1->isEnabled());
        EXPECT_EQ(State().AcquireBusy, 0);
        EXPECT_EQ(Form().ButtonFocus->GlyphName(), "BMP_UP");
        EXPECT_TRUE(Form().ButtonLiveFocus->isEnabled());
    }
}

TEST_F(FocusRoad, ASecondPressDuringTheReadReturnsAtOnce) {
    auto camera = PlugAndSelect("ZEV5");
    Form().FocusExpBar->SetPosition(1500);
    std::vector<bool> nested;
    std::vector<bool> controls;
    // Runs in the first pass of the read's wait, as a second click would.
    QMetaObject::invokeMethod(
        &Form(),
        [&] {
            // The nested press must return false at once. At that moment capture, preview and live
            // focus must be disabled, and the button must show its working glyph.
            nested.push_back(Form().ButtonFocusClick());
            controls = {Form().UICapture->isEnabled(), Form().UIPreview->isEnabled(),
                        Form().ButtonLiveFocus->isEnabled()};
            EXPECT_EQ(Form().ButtonFocus->GlyphName(), "BMP_WORK");
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(Focus());
    EXPECT_EQ(nested, std::vector<bool>{false});
    EXPECT_EQ(controls, (std::vector<bool>{false, false, false}));
    // The camera received one sequence ending in one frame request; the nested press added no
    // requests.
    EXPECT_EQ(Requests(*camera), WithBoardRead("ZEV5", {"cmd 02", "B5", "B3", "frame"}));
    // The glyph is restored only after the outer read ends.
    EXPECT_EQ(Form().ButtonFocus->GlyphName(), "BMP_UP");
}

// A long focus exposure: the read spans it, with no tick from its start to the frame's end.
TEST_F(FocusRoad, NoTickRunsWhileTheReadSpansALongExposure) {
    // The ticks are cleared after checking that the timer runs, so any tick counted comes from
    // this press. No tick may fire between the exposure's start and the end of the frame's read,
    // which are at least 3500 apart, and the timer must be running again afterwards.
    auto camera = PlugAndSelect("ZEV58");
    Form().FocusExpBar->SetPosition(3500);
    ASSERT_TRUE(Form().Timer1->Enabled());
    Form().ticks.clear();

    ASSERT_TRUE(Focus());

    const uint64_t start = ExposureStartAt(*camera);
    const uint64_t readEnd = FrameReadSpan(*camera).second;
    EXPECT_GE(readEnd - start, 3500u);
    EXPECT_EQ(TicksBetween(start, readEnd), 0u);
    EXPECT_TRUE(Form().Timer1->Enabled());
    EXPECT_EQ(camera->Registers()->exposureMs, 3500u);
}

// The ZEV2's threshold comes from the ZEV6's selection.
TEST_F(FocusRoad, TheZev2TakesTheThresholdOffOnlyAfterTheZev6WasSelected) {
    // No threshold is set here. The first focus sends 100 unchanged, and the same bar position
    // goes out as 90 only after the other model has been selected and this one selected again.
    auto zev2 = PlugAndSelect("ZEV2");
    Form().FocusExpBar->SetPosition(100);
    ASSERT_TRUE(Focus());
    EXPECT_EQ(zev2->Registers()->exposureMs, 100u);

    // The return value is unused; only the selection's effect on the state matters.
    PlugAndSelect("ZEV6");
    PlugAndSelect("ZEV2");
    ASSERT_TRUE(Focus());
    EXPECT_EQ(zev2->Registers()->exposureMs, 90u);
    EXPECT_EQ(zev2->Registers()->shortExposure, 0);
}

TEST_F(FocusRoad, AFrameThatNeverComesEndsWithDownloadTimeoutAndTheControlsBack) {
    auto camera = PlugAndSelect("ZEV5");
    Form().FocusExpBar->SetPosition(500);
    // The camera stops answering once the read has begun.
    QMetaObject::invokeMethod(
        &Form(),
        [&] {
            pacing_ = false;
            camera->Freeze();
        },
        Qt::QueuedConnection);

    // Focus fails and the timeout appears only in status panel 1, with no prompt. The busy flag,
    // the timer, the Focus glyph and all three controls come back.
    EXPECT_FALSE(Focus());

    EXPECT_EQ(Form().StatusBar1->PanelText(1), "Download timeout");
    EXPECT_EQ(State().AcquireBusy, 0);
    EXPECT_TRUE(Form().Timer1->Enabled());
    EXPECT_EQ(Form().ButtonFocus->GlyphName(), "BMP_UP");
    EXPECT_TRUE(Form().ButtonLiveFocus->isEnabled());
    EXPECT_TRUE(Form().UICapture->isEnabled());
    EXPECT_TRUE(Form().UIPreview->isEnabled());
    EXPECT_TRUE(prompts_.messages.empty());

    // Once the camera answers again, the next focus frame comes whole.
    pacing_ = true;
    // With pacing back on, the camera is thawed and its memory reset by id before the next Focus,
    // which must yield a complete frame.
    camera->Thaw();
    memoryReset(State().CameraId.c_str());
    ASSERT_TRUE(Focus());
    EXPECT_TRUE(State().FocusBuffer.Record().complete);
}

// The group starts closed and the action is triggered twice. The opened signal must fire once, and
// the camera log stays empty because no frame is taken.
TEST_F(FocusRoad, GoFocusCenterOpensTheFocusGroupAndTakesNoFrame) {
    auto camera = PlugAndSelect("ZEV5");
    int opened = 0;
    QObject::connect(Form().UIFocus, &celvix::GroupBarGroup::opened, [&] { ++opened; });
    Form().UIFocus->SetOpened(false);

    Form().GoFocusCenter1->trigger();
    EXPECT_TRUE(Form().UIFocus->Opened());
    Form().GoFocusCenter1->trigger();

    EXPECT_EQ(opened, 1) << "an open group does not open again";
    EXPECT_TRUE(camera->Log().empty());
}

}  // namespace
