#include <gtest/gtest.h>

#include <QImage>

#include "platform/widgets/PictureBox.h"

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

}  // namespace
