// The Preview button against simulated cameras in virtual time: presses that find the camera
// busy or no model, the exposure rules as the camera receives them, the advanced settings of
// the new layout, a frame that never comes, and Save FIT of the preview frame.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>
#include <string>
#include <vector>

#include "app/main/Form7.h"
#include "app/main/tests/CaptureFixture.h"
#include "app/view/tests/ImageFileReaders.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PanelStatusBar.h"
#include "sim/camera/FrameContent.h"

namespace {

namespace sim = celvix::sim;

class PreviewRoad : public CaptureFixture {};

TEST_F(PreviewRoad, ASecondPressDuringTheExposureReturnsAtOnce) {
    auto camera = PlugAndSelect("ZEV5");
    Form().PreviewExpBar->SetPosition(3000);
    std::vector<bool> nested;
    std::vector<bool> controls;
    Form().onTick = [&](size_t tick) {
        if (tick == 1) {
            nested.push_back(Form().ButtonSnapClick());
            controls = {Form().UICapture->isEnabled(), Form().UIPreview->isEnabled(),
                        Form().UIFocus->isEnabled(), Form().ButtonLivePreview->isEnabled()};
            EXPECT_EQ(Form().ButtonSnap->GlyphName(), "BMP_WORK");
            EXPECT_EQ(Form().ButtonLivePreview->GlyphName(), "BMP_DISABLE");
        }
    };
    // Pressed as the user does, through the button.
    Form().ButtonSnap->click();

    EXPECT_EQ(nested, std::vector<bool>{false});
    EXPECT_EQ(controls, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(Requests(*camera), WithBoardRead("ZEV5", {"cmd 02", "B5", "B3", "frame"}));
    EXPECT_TRUE(State().PreviewBuffer.Record().complete);
    EXPECT_EQ(State().AcquireBusy, 0);
    EXPECT_EQ(Form().ButtonSnap->GlyphName(), "BMP_UP");
}

TEST_F(PreviewRoad, ExposureRulesReachTheCamera) {
    struct Case {
        const char* model;
        int position;
        uint8_t threshold;
        uint32_t sent;
        uint8_t shortExposure;
    };
    const Case cases[] = {
        // Old layout: the threshold once a ZEV6 has been selected; nothing before.
        {"ZEV52", 100, 0, 100, 0},
        {"ZEV52", 5, 10, 5, 1},
        {"ZEV52", 10, 10, 0, 0},
        {"ZEV52", 100, 10, 90, 0},
        // New layout: no rule.
        {"ZEV5", 5, 10, 5, 0},
        {"ZEV37", 100, 10, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.position) + " threshold " +
                     std::to_string(c.threshold));
        auto camera = PlugAndSelect(c.model);
        Form().PreviewExpBar->SetPosition(c.position);
        State().ShortExposureThreshold = c.threshold;

        ASSERT_TRUE(Preview());

        EXPECT_EQ(camera->Registers()->exposureMs, c.sent);
        EXPECT_EQ(camera->Registers()->shortExposure, c.shortExposure);
        const uint64_t waited = ExposureEndMs() - ExposureStartAt(*camera);
        EXPECT_GE(waited, c.sent);
        EXPECT_LT(waited, c.sent + 20);
    }
}

TEST_F(PreviewRoad, TheZev5TakesItsOptionsFromTheAdvancedSettings) {
    auto camera = PlugAndSelect("ZEV5");
    Form7->CheckBoxCLAMP->setChecked(true);
    Form7->TrackBar1->SetPosition(2);
    Form7->TrackBar8->SetPosition(1);
    Form7->RadioButtonMotorHeating1->setChecked(true);
    State().CcdSettings.Reg53High = 9;
    // Options a preview never takes: the slowest speed and a dark frame.
    Form().CheckBoxSpeed->setChecked(false);
    Form7->CheckBoxSLOW->setChecked(true);

    ASSERT_TRUE(Preview());

    const auto registers = camera->Registers();
    ASSERT_TRUE(registers.has_value());
    EXPECT_EQ(registers->clamp, 1);
    EXPECT_EQ(registers->fineTone, Form7->LableFineTone->text().toUInt());
    EXPECT_NE(registers->fineTone, 0);
    EXPECT_EQ(registers->motorHeating, 1);
    EXPECT_EQ(registers->reg53High, 0);
    EXPECT_EQ(registers->readoutSpeed, 1);
    EXPECT_EQ(registers->shutterMode, 0);

    // An old-layout preview sends no fine tone and leaves the clamp as it was.
    auto zev52 = PlugAndSelect("ZEV52");
    Form7->CheckBoxCLAMP->setChecked(false);
    ASSERT_TRUE(Preview());
    EXPECT_EQ(zev52->Registers()->fineTone, 0);
    EXPECT_EQ(zev52->Registers()->clamp, 1);
}

TEST_F(PreviewRoad, AFrameThatNeverComesEndsWithDownloadTimeoutAndNothingToSave) {
    auto camera = PlugAndSelect("ZEV5");
    Form().PreviewExpBar->SetPosition(2000);
    Form().SaveImage1->setEnabled(false);
    // The camera stops answering during the exposure.
    Form().onTick = [&](size_t tick) {
        if (tick == 1) {
            pacing_ = false;
            camera->Freeze();
        }
    };

    EXPECT_FALSE(Preview());

    EXPECT_EQ(Form().StatusBar1->PanelText(1), "Download timeout");
    EXPECT_EQ(State().AcquireBusy, 0);
    EXPECT_EQ(State().ImagePresent, 0);
    EXPECT_FALSE(Form().SaveImage1->isEnabled());
    EXPECT_TRUE(Form().Timer1->Enabled());
    EXPECT_EQ(Form().ButtonSnap->GlyphName(), "BMP_UP");
    EXPECT_TRUE(Form().UICapture->isEnabled());
    EXPECT_TRUE(prompts_.messages.empty());

    // The camera was opened again: once it answers, the next preview comes whole.
    Form().onTick = {};
    pacing_ = true;
    camera->Thaw();
    memoryReset(State().CameraId.c_str());
    ASSERT_TRUE(Preview());
    EXPECT_TRUE(Form().SaveImage1->isEnabled());
}

TEST_F(PreviewRoad, WithoutAPreviewRoutineNoFrameIsTakenAndNothingBecomesSaveable) {
    for (const char* model : {"ZEV71", "ZEVR9K", "ZEV000", ""}) {
        SCOPED_TRACE(model);
        State().CameraModel = model;
        State().ImagePresent = 0;
        Form().SaveImage1->setEnabled(false);
        State().BackgroundLevel = 77;

        EXPECT_FALSE(Preview());

        EXPECT_FALSE(Form().SaveImage1->isEnabled());
        EXPECT_EQ(State().AcquireBusy, 0);
        EXPECT_EQ(State().BackgroundLevel, 77);
        EXPECT_EQ(Form().ButtonSnap->GlyphName(), "BMP_UP");
        EXPECT_TRUE(Form().ButtonLivePreview->isEnabled());
        EXPECT_TRUE(prompts_.messages.empty());
    }
}

// Save FIT in Preview mode writes the preview frame with the values it was taken with, also for
// a routine that leaves the shared header values alone.
TEST_F(PreviewRoad, SaveFitInPreviewModeWritesThePreviewFrameWithItsOwnValues) {
    auto camera = PlugAndSelect("VRN4P");
    Form().PreviewGainBar->SetPosition(21);
    Form().PreviewOffsetBar->SetPosition(99);
    Form().PreviewExpBar->SetPosition(40);
    State().LastGain = 5;
    State().ExposureMs = 1234;
    ASSERT_TRUE(Preview());
    ASSERT_EQ(State().ViewMode, "Preview");

    const std::string name = folder_.filePath("preview").toStdString();
    prompts_.fileAnswers.push_back(QString::fromStdString(name));
    Form().SaveImage1->trigger();

    EXPECT_TRUE(prompts_.messages.empty());
    const auto fits = celvix::test::ReadFits(name + ".fit");
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->width, 720);
    EXPECT_EQ(fits->height, 525);
    const uint32_t serial = camera->FrameSerial();
    for (size_t k : {size_t{0}, size_t{720} * 300 + 11, size_t{720} * 525 - 1}) {
        EXPECT_EQ(fits->pixels[k], sim::PatternValue(serial, k)) << k;
    }
    EXPECT_EQ(fits->Keyword("GAIN"), "21");
    EXPECT_EQ(fits->Keyword("OFFSET"), "99");
    EXPECT_EQ(fits->Keyword("EXPOSURE"), "40");
    EXPECT_EQ(State().LastGain, 5);
    EXPECT_EQ(State().ExposureMs, 1234u);
}

// A ZEV5S that sees stars, as in the field: the preview shows the star field and Save FIT in
// Preview mode writes that very frame.
TEST_F(PreviewRoad, AZev5SkyFrameIsShownAndSaveFitWritesIt) {
    auto camera =
        PlugAndSelect("ZEV5", [](sim::SimulatedCamera& c) { c.SetContentMode(sim::ContentMode::Sky); });
    Form().PreviewExpBar->SetPosition(2000);
    ASSERT_TRUE(Preview());
    ASSERT_EQ(State().ViewMode, "Preview");

    const celvix::FrameRecord& record = State().PreviewBuffer.Record();
    ASSERT_TRUE(record.complete);
    const std::vector<uint16_t> frame(State().PreviewBuffer.Pixels(),
                                      State().PreviewBuffer.Pixels() + record.PixelCount());
    std::vector<uint16_t> sorted = frame;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const uint16_t sky = sorted[sorted.size() / 2];
    const size_t star = size_t(std::max_element(frame.begin(), frame.end()) - frame.begin());
    EXPECT_GT(frame[star], sky + 1000) << "a star stands above the sky";
    // The picture shows it brighter than the sky around it.
    const size_t skyPixel = size_t(std::find(frame.begin(), frame.end(), sky) - frame.begin());
    const QImage& picture = Form().PreviewBitmap;
    ASSERT_EQ(picture.size(), QSize(record.width, record.height));
    const auto grey = [&](size_t k) {
        return qGray(picture.pixel(int(k % record.width), int(k / record.width)));
    };
    EXPECT_GT(grey(star), grey(skyPixel));

    const std::string name = folder_.filePath("sky").toStdString();
    prompts_.fileAnswers.push_back(QString::fromStdString(name));
    Form().SaveImage1->trigger();

    EXPECT_TRUE(prompts_.messages.empty());
    const auto fits = celvix::test::ReadFits(name + ".fit");
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->width, record.width);
    EXPECT_EQ(fits->height, record.height);
    EXPECT_TRUE(fits->pixels == frame) << "the file holds the frame that was shown";
    EXPECT_EQ(fits->Keyword("EXPOSURE"), "2000");
}

}  // namespace
