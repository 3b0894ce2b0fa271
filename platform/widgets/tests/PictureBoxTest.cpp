#include <gtest/gtest.h>

#include <QImage>

#include "platform/widgets/PictureBox.h"

using celvix::CanvasColour;
using celvix::PictureBox;

namespace {

TEST(PictureBox, SourceRectMapsTheExposedPartOnly) {
    // A 4144 x 4128 picture shown at twice its size: a 100 x 50 patch at (800, 400) of the box
    // comes from a 50 x 25 patch at (400, 200) of the picture.
    const QRectF source =
        PictureBox::SourceRect(QRect(800, 400, 100, 50), QSize(8288, 8256), QSize(4144, 4128));
    EXPECT_EQ(source, QRectF(400, 200, 50, 25));
    // Shrunk to a quarter.
    EXPECT_EQ(PictureBox::SourceRect(QRect(10, 20, 30, 40), QSize(1036, 1032), QSize(4144, 4128)),
              QRectF(40, 80, 120, 160));
    EXPECT_TRUE(PictureBox::SourceRect(QRect(0, 0, 5, 5), QSize(0, 0), QSize(10, 10)).isNull());
}

TEST(PictureBox, StretchesOrShowsAtTheTopLeft) {
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 255, 0));
    picture.setPixel(0, 1, qRgb(0, 0, 255));
    picture.setPixel(1, 1, qRgb(255, 255, 255));

    PictureBox stretched(true);
    stretched.resize(4, 4);
    stretched.SetPicture(picture);
    const QImage shown = stretched.grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(3, 0), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(0, 3), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(3, 3), qRgb(255, 255, 255));

    PictureBox plain(false);
    plain.resize(4, 4);
    plain.SetPicture(picture);
    picture.setPixel(0, 0, qRgb(1, 2, 3));  // the box keeps its own copy
    const QImage plainShown = plain.grab().toImage();
    EXPECT_EQ(plainShown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(plainShown.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_NE(plainShown.pixel(3, 3), qRgb(255, 255, 255));
}

TEST(PictureCanvas, ColourValuesAreBlueGreenRed) {
    EXPECT_EQ(CanvasColour(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(CanvasColour(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(CanvasColour(0x008000), QColor(0, 128, 0));
    EXPECT_EQ(CanvasColour(0x123456), QColor(0x56, 0x34, 0x12));
}

TEST(PictureCanvas, LinesRunFromThePenToJustShortOfTheirEnd) {
    PictureBox box(false);
    box.resize(10, 6);
    auto& canvas = box.Canvas();
    canvas.SetPen(CanvasColour(0x0000FF), 1);
    canvas.MoveTo(1, 2);
    canvas.LineTo(5, 2);
    EXPECT_EQ(canvas.PenPos(), QPoint(5, 2));
    canvas.LineTo(5, 5);  // from where the last line ended

    // The first drawing gave the box a white picture of its own size.
    const QImage picture = box.Picture();
    ASSERT_EQ(picture.size(), QSize(10, 6));
    const QRgb red = qRgb(255, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    for (int x = 1; x <= 4; ++x) {
        EXPECT_EQ(picture.pixel(x, 2), red) << x;
    }
    EXPECT_EQ(picture.pixel(0, 2), white);
    EXPECT_EQ(picture.pixel(5, 2), red);  // start of the second line
    EXPECT_EQ(picture.pixel(5, 4), red);
    EXPECT_EQ(picture.pixel(5, 5), white);  // end of the second line
}

TEST(PictureCanvas, RectangleFillsWithTheBrushInsideThePen) {
    PictureBox box(false);
    box.resize(8, 8);
    auto& canvas = box.Canvas();
    canvas.SetBrush(CanvasColour(0x00FF00));
    canvas.SetPen(CanvasColour(0x000000), 1);
    canvas.Rectangle(1, 1, 7, 6);
    const QImage picture = box.Picture();
    EXPECT_EQ(picture.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(6, 5), qRgb(0, 0, 0));  // right and bottom stop one short
    EXPECT_EQ(picture.pixel(7, 6), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(3, 3), qRgb(0, 255, 0));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255));

    // Drawing keeps to a picture the control was given, whatever its size.
    QImage given(4, 4, QImage::Format_RGB32);
    given.fill(Qt::black);
    box.SetPicture(given);
    canvas.Rectangle(0, 0, 8, 8);
    EXPECT_EQ(box.Picture().size(), QSize(4, 4));
    EXPECT_EQ(box.Picture().pixel(2, 2), qRgb(0, 255, 0));
}

}  // namespace
