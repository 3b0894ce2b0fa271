/*
 * Tests RangeSlider on a 1012-pixel-wide slider over 0 to 65535. Code may set either thumb
 * anywhere in range and gets positionChanged only on a real change. XOf and ValueAt map between
 * values and groove pixels, clamping outside the groove. Synthetic mouse events drag the thumb
 * nearer the press, which stops at the other thumb, and each release emits mouseReleased.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "platform/widgets/RangeSlider.h"

using celvix::RangeSlider;

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, int x, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF at(x, widget->height() / 2.0);
    // A move carries no button of its own and a release leaves none held, as real events do.
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

class RangeSliderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests rely on XOf(0) being 6 and XOf(65535) being 1006.
        slider.resize(1012, 20);  // a groove of 1000 pixels
        QObject::connect(&slider, &RangeSlider::mouseReleased, [this] { ++releases; });
    }

    RangeSlider slider{0, 65535};
    int releases = 0;
};

TEST_F(RangeSliderTest, CodeSetsEitherThumbInsideTheRange) {
    EXPECT_EQ(slider.PositionLeft(), 0);
    EXPECT_EQ(slider.PositionRight(), 65535);
    int changes = 0;
    QObject::connect(&slider, &RangeSlider::positionChanged, [&] { ++changes; });
    slider.SetPositionLeft(30000);
    slider.SetPositionRight(20000);  // code may cross them; the handlers put them right afterwards
    EXPECT_EQ(slider.PositionLeft(), 30000);
    EXPECT_EQ(slider.PositionRight(), 20000);
    slider.SetPositionRight(70000);
    slider.SetPositionLeft(-5);
    EXPECT_EQ(slider.PositionRight(), 65535);
    EXPECT_EQ(slider.PositionLeft(), 0);
    slider.SetPositionLeft(0);
    // Four real changes: 30000, 20000, 70000 clamped to 65535, and -5 clamped to 0. The last call
    // sets 0 again and emits nothing.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(releases, 0);
}

TEST_F(RangeSliderTest, GrooveMapsValuesToPixelsBothWays) {
    EXPECT_EQ(slider.XOf(0), 6);
    EXPECT_EQ(slider.XOf(65535), 1006);
    // 32768 × 1000 / 65535 is just over 500, so the pixel is 6 + 500.
    EXPECT_EQ(slider.XOf(32768), 6 + 500);
    EXPECT_EQ(slider.ValueAt(6), 0);
    EXPECT_EQ(slider.ValueAt(0), 0);
    EXPECT_EQ(slider.ValueAt(1006), 65535);
    EXPECT_EQ(slider.ValueAt(2000), 65535);
    for (int value : {0, 1000, 30000, 65535}) {
        // One pixel spans about 65.5 values, so a round trip may be off by up to 66.
        EXPECT_NEAR(slider.ValueAt(slider.XOf(value)), value, 66) << value;
    }
}

TEST_F(RangeSliderTest, DraggingMovesTheNearerThumbWhichNeverPassesTheOther) {
    slider.SetPositionLeft(10000);
    slider.SetPositionRight(50000);
    // Grab the right thumb and drag it far left: it stops at the left one.
    SendMouse(&slider, QEvent::MouseButtonPress, slider.XOf(50000));
    SendMouse(&slider, QEvent::MouseMove, slider.XOf(30000));
    EXPECT_EQ(slider.PositionRight(), slider.ValueAt(slider.XOf(30000)));
    EXPECT_EQ(releases, 0);
    SendMouse(&slider, QEvent::MouseMove, 0);
    SendMouse(&slider, QEvent::MouseButtonRelease, 0);
    // Dragged to x 0, the right thumb stops at the left one's 10000, and the left one does not
    // move.
    EXPECT_EQ(slider.PositionRight(), 10000);
    EXPECT_EQ(slider.PositionLeft(), 10000);
    EXPECT_EQ(releases, 1);

    // Thumbs together: the side of the press picks the thumb, so they part either way.
    SendMouse(&slider, QEvent::MouseButtonPress, slider.XOf(10000) + 3);
    SendMouse(&slider, QEvent::MouseButtonRelease, slider.XOf(40000));
    EXPECT_EQ(slider.PositionLeft(), 10000);
    EXPECT_EQ(slider.PositionRight(), slider.ValueAt(slider.XOf(40000)));
    EXPECT_EQ(releases, 2);
}

}  // namespace
