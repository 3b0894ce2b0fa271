/*
 * Checks the pane geometry against worked numbers. LayOutPane places the panel, scroll bars,
 * density bar and range slider for a window size, and ScrollBarFor sizes a bar from the panel and
 * picture lengths. FitWindowZoom picks a zoom that fits a frame, and ClampFocusPoint keeps the
 * focus area on the frame. DrawNavigator and PanFromNavigator draw and read the navigator
 * thumbnail. Most cases use a 788 x 600 panel.
 */
#include <gtest/gtest.h>

#include "app/view/PaneLayout.h"

namespace {

using celvix::ClampFocusPoint;
using celvix::DrawNavigator;
using celvix::FitWindowZoom;
using celvix::LayOutPane;
using celvix::PanFromNavigator;
using celvix::ScrollBarFor;

TEST(PaneLayout, WindowOf1028By720) {
    const celvix::PaneLayout layout = LayOutPane(1028, 720);
    // These are fixed pixel positions for this window size; the panel's top sits at y = -2 and the
    // horizontal bar at y = 600.
    EXPECT_EQ(layout.panel, cv::Rect(207, -2, 788, 600));
    EXPECT_EQ(layout.barV, cv::Point(996, 0));
    EXPECT_EQ(layout.barVLength, 600);
    EXPECT_EQ(layout.barH, cv::Point(207, 600));
    EXPECT_EQ(layout.barHLength, 788);
    EXPECT_EQ(layout.densityBar, cv::Point(210, 615));
    EXPECT_EQ(layout.densityBarWidth, 782);
    EXPECT_EQ(layout.rangeSlider, cv::Point(207, 617));
    EXPECT_EQ(layout.rangeSliderWidth, 788);
    EXPECT_EQ(layout.corner, cv::Point(995, 600));
}

TEST(PaneLayout, TheSmallestWindowStillHasAPane) {
    // Even at the minimum window size each computed length stays positive.
    const celvix::PaneLayout layout = LayOutPane(celvix::kMinimumWindowWidth, celvix::kMinimumWindowHeight);
    EXPECT_GT(layout.panel.width, 0);
    EXPECT_GT(layout.panel.height, 0);
    EXPECT_GT(layout.densityBarWidth, 0);
}

TEST(PaneLayout, ScrollBarsFollowThePictureAgainstThePanel) {
    struct Case {
        const char* what;
        int panel;
        int picture;
        int bar;
        celvix::ScrollBarSetting expected;
    };
    // The maximum is picture minus panel and the thumb is bar x (bar - 130) / picture, rounded
    // down: 788 x 658 / 3584 = 144.67 gives 144. A picture no longer than the panel disables the
    // bar; with a bar of 100 the formula goes negative and the thumb is held at 0.
    const Case cases[] = {
        // A 3584 x 2574 capture at 1X in a 788 x 600 panel.
        {"1X across", 788, 3584, 788, {2796, true, 788 * (788 - 130) / 3584}},
        {"1X down", 600, 2574, 600, {1974, true, 600 * (600 - 130) / 2574}},
        // At 0.25X the picture is 896 x 643.
        {"0.25X across", 788, 896, 788, {108, true, 788 * (788 - 130) / 896}},
        {"0.25X down", 600, 643, 600, {43, true, 600 * (600 - 130) / 643}},
        {"fits exactly", 600, 600, 600, {0, false, 0}},
        {"smaller", 788, 400, 788, {0, false, 0}},
        {"no picture", 788, 0, 788, {0, false, 0}},
        {"bar shorter than its buttons", 100, 400, 100, {300, true, 0}},
    };
    for (const Case& c : cases) {
        const celvix::ScrollBarSetting setting = ScrollBarFor(c.panel, c.picture, c.bar);
        EXPECT_EQ(setting.maximum, c.expected.maximum) << c.what;
        EXPECT_EQ(setting.enabled, c.expected.enabled) << c.what;
        EXPECT_EQ(setting.thumb, c.expected.thumb) << c.what;
    }
}

TEST(PaneLayout, FitWindowTakesTheSmallerRatioAndNeedsSizes) {
    const std::optional<double> zoom = FitWindowZoom(788, 600, 4144, 4128);
    ASSERT_TRUE(zoom);
    // 600 / 4128 = 0.145 is smaller than 788 / 4144 = 0.190, so the height decides.
    EXPECT_DOUBLE_EQ(*zoom, 600.0 / 4128.0);
    EXPECT_LE(int(4144 * *zoom), 788);
    EXPECT_LE(int(4128 * *zoom), 600);
    EXPECT_DOUBLE_EQ(*FitWindowZoom(788, 600, 3940, 500), 788.0 / 3940.0);  // a wide frame fits its width
    // Any zero size, of the frame or of the panel, gives no zoom.
    EXPECT_FALSE(FitWindowZoom(788, 600, 0, 4128));
    EXPECT_FALSE(FitWindowZoom(788, 600, 4144, 0));
    EXPECT_FALSE(FitWindowZoom(0, 600, 4144, 4128));
}

TEST(PaneLayout, FocusPointKeepsTheFocusAreaOnTheFrame) {
    struct Case {
        cv::Point click;
        int width;
        int height;
        cv::Point expected;
    };
    // The point is held 100 from the left and right edges and 50 from the top and bottom, so on
    // 780 x 507 the limits are 100 to 680 and 50 to 457.
    const Case cases[] = {
        {{20, 10}, 780, 507, {100, 50}},
        {{770, 500}, 780, 507, {680, 457}},
        {{300, 200}, 780, 507, {300, 200}},
        {{100, 50}, 780, 507, {100, 50}},
        // A frame too small for the area: the upper bound wins.
        {{20, 10}, 150, 80, {50, 30}},
    };
    // On 150 x 80 the lower bounds 100 and 50 exceed the upper 50 and 30, and the result equals
    // the upper bounds, as from min(max(click, lower), upper).
    for (const Case& c : cases) {
        EXPECT_EQ(ClampFocusPoint(c.click, c.width, c.height), c.expected) << c.click;
    }
}

TEST(PaneLayout, NavigatorDrawsABlueRectangleOnACopy) {
    const cv::Mat thumb(128, 196, CV_8UC3, cv::Scalar(7, 8, 9));
    // The arguments read as rectangle width and height, then centre x and y, so a 100 x 100 box
    // about (100, 100) spans 50 to 150.
    const cv::Mat shown = DrawNavigator(thumb, 100, 100, 100, 100);
    ASSERT_EQ(shown.size(), thumb.size());
    const cv::Vec3b blue(255, 0, 0);
    EXPECT_EQ(shown.at<cv::Vec3b>(50, 50), blue);    // corners at centre -/+ 50
    EXPECT_EQ(shown.at<cv::Vec3b>(127, 150), blue);  // the lower edge lies below the thumbnail
    EXPECT_EQ(shown.at<cv::Vec3b>(50, 150), blue);
    EXPECT_EQ(shown.at<cv::Vec3b>(100, 100), cv::Vec3b(7, 8, 9));
    EXPECT_EQ(thumb.at<cv::Vec3b>(50, 50), cv::Vec3b(7, 8, 9)) << "the thumbnail itself stays clean";
    // Odd sizes halve toward zero.
    const cv::Mat odd = DrawNavigator(thumb, 9, 5, 20, 20);
    // Width 9 and height 5 halve to 4 and 2, so about (20, 20) the edges are columns 16 and 24 and
    // rows 18 and 22; at() takes the row first.
    EXPECT_EQ(odd.at<cv::Vec3b>(18, 16), blue);
    EXPECT_EQ(odd.at<cv::Vec3b>(22, 24), blue);
    EXPECT_EQ(odd.at<cv::Vec3b>(17, 15), cv::Vec3b(7, 8, 9));
    // An empty thumbnail gives an empty result.
    EXPECT_TRUE(DrawNavigator(cv::Mat(), 10, 10, 5, 5).empty());
}

TEST(PaneLayout, NavigatorClickCentresThePanelOnTheClickedPartAtAnyZoom) {
    const cv::Size panel(788, 600);
    for (double zoom : {1.0, 0.5, 2.0}) {
        SCOPED_TRACE(zoom);
        // Zoom 0.5 and 2.0 give 1792 x 1287 and 7168 x 5148 pictures; maximumV is the vertical
        // scroll range.
        const cv::Size picture(int(3584 * zoom), int(2574 * zoom));
        const int maximumV = picture.height - panel.height;
        const cv::Point click(98, 64);  // the thumbnail's centre
        const std::optional<celvix::NavigatorPan> pan = PanFromNavigator(click, panel, picture, maximumV);
        ASSERT_TRUE(pan);
        // The area is the panel's share of the picture in 196 x 128 thumbnail pixels: 788 x 196 /
        // 3584 = 43 at 1X.
        EXPECT_EQ(pan->areaWidth, panel.width * 196 / picture.width);
        EXPECT_EQ(pan->areaHeight, panel.height * 128 / picture.height);
        // The panel then shows the picture from -left to -left + panel width; its middle is the
        // picture's middle, within a thumbnail pixel.
        const double left = pan->positionH;
        // The vertical position counts from the bottom of its range, so the top of the view is
        // maximumV minus it.
        const double top = maximumV - pan->positionV;
        const double pixelX = double(picture.width) / 196;
        const double pixelY = double(picture.height) / 128;
        EXPECT_NEAR(left + panel.width / 2.0, picture.width / 2.0, pixelX);
        EXPECT_NEAR(top + panel.height / 2.0, picture.height / 2.0, pixelY);
    }
    // An empty picture gives no pan.
    EXPECT_FALSE(PanFromNavigator({10, 10}, panel, cv::Size(0, 0), 0));
}

}  // namespace
