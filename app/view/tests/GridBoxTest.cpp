// The graph background of the focus assistant's history plots and of the temperature graph.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <vector>

#include "app/view/GridBox.h"
#include "platform/widgets/PictureBox.h"

namespace {

using celvix::CanvasColour;
using celvix::DrawGridBox;
using celvix::PictureBox;

const QRgb kBox = qRgb(10, 10, 10);
const QRgb kFrame = qRgb(128, 128, 128);
const QRgb kGrid = qRgb(64, 64, 64);

struct GridCase {
    int width;
    int height;
    std::vector<int> rows;     // y of the horizontal lines
    std::vector<int> columns;  // x of the vertical lines
};

bool Contains(const std::vector<int>& values, int value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

class GridBoxSizes : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridBoxSizes, DrawsFourRowsAndSixColumnsInADarkFramedBox) {
    const GridCase& c = GetParam();
    PictureBox box(false);
    box.resize(c.width, c.height);
    DrawGridBox(box);
    const QImage picture = box.Picture();
    ASSERT_EQ(picture.size(), QSize(c.width, c.height));

    // Inside the frame every pixel is a grid line exactly where the lines are, else the box.
    int wrong = 0;
    for (int y = 3; y <= c.height - 4; ++y) {
        for (int x = 3; x <= c.width - 4; ++x) {
            const QRgb expected = Contains(c.rows, y) || Contains(c.columns, x) ? kGrid : kBox;
            if (picture.pixel(x, y) != expected && ++wrong < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0);

    // The lines run from edge to edge, over the frame.
    for (int y : c.rows) {
        EXPECT_EQ(picture.pixel(0, y), kGrid) << y;
        EXPECT_EQ(picture.pixel(c.width - 1, y), kGrid) << y;
    }
    for (int x : c.columns) {
        EXPECT_EQ(picture.pixel(x, 0), kGrid) << x;
        EXPECT_EQ(picture.pixel(x, c.height - 1), kGrid) << x;
    }
    // Elsewhere the edges are the frame.
    EXPECT_EQ(picture.pixel(c.width - 1, c.rows[1] + 5), kFrame);
    EXPECT_EQ(picture.pixel(c.columns[1] + 5, c.height - 1), kFrame);

    // The pen is left at the top left, dim and thin.
    EXPECT_EQ(box.Canvas().PenPos(), QPoint(0, 0));
    EXPECT_EQ(box.Canvas().PenColour(), QColor(kGrid));
    EXPECT_EQ(box.Canvas().PenWidth(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, GridBoxSizes,
    ::testing::Values(GridCase{300, 128, {0, 32, 64, 96}, {0, 50, 100, 150, 200, 250}},  // history plots
                      GridCase{320, 180, {0, 45, 90, 135}, {0, 53, 106, 159, 212, 265, 318}}),  // temperature
    [](const auto& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

TEST(GridBox, RedrawingClearsTheGraph) {
    PictureBox box(false);
    box.resize(320, 180);
    DrawGridBox(box);
    const QImage blank = box.Picture();
    box.Canvas().SetPen(CanvasColour(0xFF0000), 2);
    box.Canvas().LineTo(160, 100);
    box.Canvas().LineTo(300, 20);
    ASSERT_NE(box.Picture(), blank);

    DrawGridBox(box);
    EXPECT_EQ(box.Picture(), blank);
    EXPECT_EQ(box.Canvas().PenPos(), QPoint(0, 0));
}

TEST(GridBox, TinyOrUnsizedPicturesEndWithoutHanging) {
    PictureBox tiny(false);
    tiny.resize(5, 3);  // less than one column step and one row step
    DrawGridBox(tiny);
    ASSERT_EQ(tiny.Picture().size(), QSize(5, 3));
    EXPECT_EQ(tiny.Picture().pixel(2, 0), kGrid);
    EXPECT_EQ(tiny.Picture().pixel(0, 1), kGrid);

    PictureBox unsized(false);
    unsized.resize(0, 0);
    DrawGridBox(unsized);
    EXPECT_TRUE(unsized.Picture().isNull());
}

}  // namespace
