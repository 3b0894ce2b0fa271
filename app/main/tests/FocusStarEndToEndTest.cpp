// The focus assistant end to end: a simulated camera looks at a sky whose stars have a known
// Gaussian width, the Focus button reads the strip, a click picks the brightest star in the
// focus pane, and the assistant's FWHM is that width, five times enlarged.
#include <gtest/gtest.h>

#include <QLabel>
#include <cmath>

#include "app/main/tests/CaptureFixture.h"
#include "app/view/FocusAssistant.h"
#include "platform/widgets/GroupBar.h"
#include "sim/camera/FrameContent.h"

namespace {

class FocusStar : public CaptureFixture {};

TEST_F(FocusStar, AssistantReportsTheFwhmOfTheSkysStars) {
    for (const double sigma : {1.6, 2.2}) {
        SCOPED_TRACE(sigma);
        celvix::sim::SkySettings sky;
        sky.seed = 7;
        sky.starSigma = sigma;
        sky.starsPerMegapixel = 60;
        sky.brightestStarPerSecond = 20000;
        sky.readNoise = 1;
        sky.hotPixelFraction = 0;
        auto camera = PlugAndSelect("ZEV5", [&sky](celvix::sim::SimulatedCamera& simulated) {
            simulated.SetContentMode(celvix::sim::ContentMode::Sky);
            simulated.SetSkySettings(sky);
        });
        ASSERT_TRUE(camera);
        Form().UIFocus->SetOpened(true);
        Form().FocusGainBar->SetPosition(0);
        Form().FocusExpBar->SetPosition(1000);
        State().FocusPoint = {300, 300};
        ASSERT_TRUE(Focus());

        // The brightest pixel of the window far enough from its edges for a whole cut-out.
        const celvix::FrameRecord& record = State().FocusBuffer.Record();
        ASSERT_TRUE(record.complete);
        ASSERT_EQ(record.width, 3584);
        const int left = celvix::FocusWindowLeft(record.width, State().FocusPoint.x, 4);
        const uint16_t* pixels = State().FocusBuffer.Pixels();
        int bestX = -1;
        int bestY = -1;
        uint16_t best = 0;
        uint16_t darkest = 65535;
        for (int y = 25; y < 175; ++y) {
            for (int x = 25; x < 775; ++x) {
                const uint16_t value = pixels[size_t(y) * record.width + size_t(left + x)];
                if (value > best) {
                    best = value;
                    bestX = x;
                    bestY = y;
                }
                darkest = std::min(darkest, value);
            }
        }
        ASSERT_GE(bestX, 0);
        ASSERT_LT(best, 65000) << "the star must not saturate";
        ASSERT_GT(best, darkest + 1000) << "no star in the window";

        // Points that show the star's whole range without clipping, as a user would set them.
        State().ModeLevels[celvix::kFocusMode] = {uint16_t(best + 256), uint16_t(darkest / 2)};
        Form().UIFocus->SetOpened(false);
        Form().UIFocus->SetOpened(true);
        Form().Image1MouseDown(bestX, bestY);
        ASSERT_EQ(State().StarPos, (celvix::PointI{bestX, bestY}));

        const double expected = 5.0 * 2.0 * std::sqrt(2.0 * std::log(2.0)) * sigma;
        const celvix::StarInfo& info = State().StarInfo;
        EXPECT_NEAR(info.fwhm, expected, 0.1 * expected);
        EXPECT_EQ(Form().Label3->text(), QString::number(info.fwhm));
        EXPECT_NEAR(info.peakX, 100, 5);
        EXPECT_NEAR(info.peakY, 100, 5);
    }
}

}  // namespace
