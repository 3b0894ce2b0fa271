#include "app/view/FrameRender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/view/BackgroundLevel.h"
#include "app/view/tests/FrameFixture.h"

namespace celvix {
namespace {

using testing::MakeFrame;
using testing::MakeUniformFrame;

// A ramp that visits many values in every row and column.
uint16_t Ramp(int column, int row) {
    return static_cast<uint16_t>(row * 977 + column * 131);
}

StretchTable TableFor(uint16_t white, uint16_t black) {
    StretchTable table{};
    BuildStretchLUT(table, white, black);
    return table;
}

// Memory laid out as a 24-bit bitmap: rows padded to 4 bytes, with a sentinel in the padding and
// after the last row so that a write past a row or past the picture shows.
struct PaddedPicture {
    PaddedPicture(int width, int height)
        : stride((size_t(width) * 3 + 3) / 4 * 4),
          bytes(stride * size_t(height) + 64, kSentinel),
          header(height, width, CV_8UC3, bytes.data(), stride) {}

    bool PaddingIntact(int width, int height) const {
        for (int row = 0; row < height; ++row) {
            for (size_t at = size_t(width) * 3; at < stride; ++at) {
                if (bytes[size_t(row) * stride + at] != kSentinel) {
                    return false;
                }
            }
        }
        for (size_t at = stride * size_t(height); at < bytes.size(); ++at) {
            if (bytes[at] != kSentinel) {
                return false;
            }
        }
        return true;
    }

    static constexpr uint8_t kSentinel = 0xAB;
    size_t stride;
    std::vector<uint8_t> bytes;
    cv::Mat header;
};

// The grey picture a frame should give, computed directly from the table.
cv::Mat ExpectedGrey(int width, int height, const StretchTable& table) {
    cv::Mat grey(height, width, CV_8UC1);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            grey.at<uint8_t>(r, c) = table[Ramp(c, r)];
        }
    }
    return grey;
}

bool SameImage(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(CaptureRender, EveryPixelOfAnOddWidthFrameIsItsTableLevelRowForRow) {
    // 1194 x 858 is the 3x3 capture of two models: no multiple of 4, so bitmap rows are padded.
    const int w = 1194, h = 858;
    const auto frame = MakeFrame(w, h, Ramp, 3);
    const StretchTable table = TableFor(40000, 1000);
    PaddedPicture picture(w, h);
    ASSERT_NE(picture.stride, size_t(w) * 3);
    const uint8_t* before = picture.header.data;
    cv::Mat thumb;

    CaptureRenderOptions options;
    options.cameraModel = "ZEV5";
    options.colourCamera = true;  // binned, so still grey
    const CaptureRenderResult result = RenderCaptureImage(*frame, table, options, picture.header, thumb);

    ASSERT_TRUE(result.drawn);
    EXPECT_FALSE(result.backgroundMeasured);
    ASSERT_EQ(picture.header.data, before) << "the bitmap was replaced instead of drawn into";
    for (int r = 0; r < h; ++r) {
        const uint8_t* row = picture.bytes.data() + size_t(r) * picture.stride;
        for (int c = 0; c < w; ++c) {
            const uint8_t level = table[Ramp(c, r)];
            ASSERT_EQ(row[3 * c], level) << c << "," << r;
            ASSERT_EQ(row[3 * c + 1], level) << c << "," << r;
            ASSERT_EQ(row[3 * c + 2], level) << c << "," << r;
        }
    }
    EXPECT_TRUE(picture.PaddingIntact(w, h));
    EXPECT_EQ(FrameSizeText(w, h), "X=1194 Y=858");
}

struct ColourCodeCase {
    const char* model;
    int bin;
    bool colourCamera;
    int code;
};

class CaptureColourDispatch : public ::testing::TestWithParam<ColourCodeCase> {};

TEST_P(CaptureColourDispatch, RendersAsOpenCvDoesWithTheModelsCode) {
    const ColourCodeCase c = GetParam();
    EXPECT_EQ(CaptureColourCode(c.bin, c.colourCamera, c.model), c.code);

    const int w = 62, h = 41;
    const auto frame = MakeFrame(w, h, Ramp, uint8_t(c.bin));
    const StretchTable table = TableFor(60000, 500);
    cv::Mat expected;
    cv::cvtColor(ExpectedGrey(w, h, table), expected, c.code);

    CaptureRenderOptions options;
    options.cameraModel = c.model;
    options.colourCamera = c.colourCamera;
    cv::Mat picture, thumb;
    ASSERT_TRUE(RenderCaptureImage(*frame, table, options, picture, thumb).drawn);
    EXPECT_TRUE(SameImage(picture, expected));
}

INSTANTIATE_TEST_SUITE_P(
    ModelsAndBins, CaptureColourDispatch,
    ::testing::Values(ColourCodeCase{"ZEV6L", 1, true, 49}, ColourCodeCase{"ZEV5", 1, true, 49},
                      ColourCodeCase{"zev5", 1, true, 49}, ColourCodeCase{"ZEV37", 1, true, 47},
                      ColourCodeCase{"ZEV63", 1, true, 46}, ColourCodeCase{"ZEV5L", 1, true, 46},
                      ColourCodeCase{"ZEV52", 1, true, 46}, ColourCodeCase{"ZEV5", 2, true, 8},
                      ColourCodeCase{"ZEV37", 4, true, 8}, ColourCodeCase{"ZEV5", 1, false, 8},
                      ColourCodeCase{"ZEV63", 1, false, 8}));

TEST(CaptureRender, ThumbnailIsTheAreaResizeOfThePictureWithItsImageArea) {
    const int w = 400, h = 300;
    auto frame = MakeFrame(w, h, Ramp);
    frame->Record().imageArea = PixelRect{20, 10, 300, 250};
    const StretchTable table = TableFor(65535, 0);
    CaptureRenderOptions options;
    options.drawImageArea = true;
    cv::Mat picture, thumb;
    ASSERT_TRUE(RenderCaptureImage(*frame, table, options, picture, thumb).drawn);

    const cv::Vec3b green(0, 255, 0);
    // The rectangle runs from (x, y) to (x + width, y + height), both corners included.
    for (auto [x, y] :
         {std::pair{20, 10}, {320, 10}, {20, 260}, {320, 260}, {170, 10}, {20, 135}, {320, 200}}) {
        EXPECT_EQ(picture.at<cv::Vec3b>(y, x), green) << x << "," << y;
    }
    EXPECT_NE(picture.at<cv::Vec3b>(11, 21), green);
    EXPECT_NE(picture.at<cv::Vec3b>(261, 321), green);

    // The thumbnail carries the rectangle: it is the area reduction of the finished picture.
    cv::Mat expectedThumb;
    ResizeArea(picture, expectedThumb, cv::Size(kThumbWidth, kThumbHeight));
    EXPECT_TRUE(SameImage(thumb, expectedThumb));

    // Unchecked, the same frame carries no rectangle.
    options.drawImageArea = false;
    ASSERT_TRUE(RenderCaptureImage(*frame, table, options, picture, thumb).drawn);
    EXPECT_EQ(picture.at<cv::Vec3b>(10, 20)[0], table[Ramp(20, 10)]);
}

TEST(ResizeArea, AveragesTheCoveredCellsByHand) {
    // 3 x 1 to 2 x 1: cells 1.5 wide, the middle pixel shared half and half.
    cv::Mat line = (cv::Mat_<uint8_t>(1, 3) << 0, 90, 30);
    cv::Mat out;
    ResizeArea(line, out, cv::Size(2, 1));
    EXPECT_EQ(out.at<uint8_t>(0, 0), 30);  // (0 + 45) / 1.5
    EXPECT_EQ(out.at<uint8_t>(0, 1), 50);  // (45 + 30) / 1.5
    // 4 x 2 to 2 x 1: plain 2 x 2 means.
    cv::Mat block = (cv::Mat_<uint8_t>(2, 4) << 10, 20, 200, 202, 30, 40, 204, 206);
    ResizeArea(block, out, cv::Size(2, 1));
    EXPECT_EQ(out.at<uint8_t>(0, 0), 25);
    EXPECT_EQ(out.at<uint8_t>(0, 1), 203);
}

TEST(ResizeArea, MatchesOpenCvsAreaInterpolationWithinRounding) {
    cv::RNG random(7);
    for (cv::Size source :
         {cv::Size(1194, 858), cv::Size(4144, 300), cv::Size(197, 129), cv::Size(196, 128)}) {
        for (int type : {CV_8UC3, CV_8UC1}) {
            cv::Mat image(source, type);
            random.fill(image, cv::RNG::UNIFORM, 0, 256);
            cv::Mat ours, theirs;
            ResizeArea(image, ours, cv::Size(kThumbWidth, kThumbHeight));
            cv::resize(image, theirs, cv::Size(kThumbWidth, kThumbHeight), 0, 0, cv::INTER_AREA);
            ASSERT_EQ(ours.size(), theirs.size());
            EXPECT_LE(cv::norm(ours, theirs, cv::NORM_INF), 1) << source;
            cv::Mat differs;
            cv::compare(ours, theirs, differs, cv::CMP_NE);
            EXPECT_LE(cv::countNonZero(differs.reshape(1)), int(differs.total() * differs.channels() / 1000))
                << source;
        }
    }
    // Enlarging is OpenCV's own.
    cv::Mat small(50, 60, CV_8UC3, cv::Scalar(1, 2, 3)), out;
    ResizeArea(small, out, cv::Size(kThumbWidth, kThumbHeight));
    EXPECT_EQ(out.size(), cv::Size(kThumbWidth, kThumbHeight));
    EXPECT_EQ(out.at<cv::Vec3b>(100, 100), cv::Vec3b(1, 2, 3));
}

TEST(ResizeArea, CellsOfHundredsOfRowsAddUpWithoutOverflow) {
    // About 547 source rows to a target row: white stays white, and the means match OpenCV's.
    cv::Mat white(70'000, 5, CV_8UC3, cv::Scalar::all(255)), out;
    ResizeArea(white, out, cv::Size(2, 128));
    EXPECT_EQ(cv::countNonZero(out.reshape(1) != 255), 0);
    cv::Mat noise(70'000, 5, CV_8UC3), theirs;
    cv::RNG(11).fill(noise, cv::RNG::UNIFORM, 200, 256);
    ResizeArea(noise, out, cv::Size(2, 128));
    cv::resize(noise, theirs, cv::Size(2, 128), 0, 0, cv::INTER_AREA);
    EXPECT_LE(cv::norm(out, theirs, cv::NORM_INF), 1);
}

TEST(FrameRender, IncompleteOrOversizedFrameKeepsTheLastPicture) {
    const StretchTable table = TableFor(2000, 0);
    auto frame = MakeUniformFrame(64, 48, 1000);
    cv::Mat picture, thumb, previewPicture, previewThumb;
    ASSERT_TRUE(RenderCaptureImage(*frame, table, {}, picture, thumb).drawn);
    ASSERT_TRUE(RenderPreviewImage(*frame, table, previewPicture, previewThumb));
    const cv::Mat lastPicture = picture.clone(), lastThumb = thumb.clone();
    const cv::Mat lastPreview = previewPicture.clone(), lastPreviewThumb = previewThumb.clone();

    // A new frame is downloading into the buffer.
    std::memset(frame->Bytes(), 0xFF, frame->Capacity());
    frame->Record().complete = false;
    EXPECT_FALSE(RenderCaptureImage(*frame, table, {}, picture, thumb).drawn);
    EXPECT_FALSE(RenderPreviewImage(*frame, table, previewPicture, previewThumb));
    EXPECT_TRUE(SameImage(picture, lastPicture));
    EXPECT_TRUE(SameImage(thumb, lastThumb));
    EXPECT_TRUE(SameImage(previewPicture, lastPreview));
    EXPECT_TRUE(SameImage(previewThumb, lastPreviewThumb));

    // A record that claims more pixels than the buffer holds is never drawn.
    frame->Record().complete = true;
    frame->Record().width = 65;
    EXPECT_FALSE(IsDrawable(*frame));
    EXPECT_FALSE(RenderCaptureImage(*frame, table, {}, picture, thumb).drawn);
    EXPECT_TRUE(SameImage(picture, lastPicture));

    FrameBuffer empty(100);
    EXPECT_FALSE(IsDrawable(empty));
}

TEST(CaptureRender, DrawsAtTheFramesOwnSizeWhateverThePictureWas) {
    const auto frame = MakeFrame(30, 20, Ramp);
    cv::Mat picture(1000, 1000, CV_8UC3, cv::Scalar::all(7)), thumb;
    ASSERT_TRUE(RenderCaptureImage(*frame, TableFor(65535, 0), {}, picture, thumb).drawn);
    EXPECT_EQ(picture.size(), cv::Size(30, 20));
    EXPECT_EQ(thumb.size(), cv::Size(kThumbWidth, kThumbHeight));
}

TEST(CaptureRender, NoiseAnalysisIsDrawnAndMeasuresTheOverscan) {
    const int w = 360, h = 270;
    // Columns 300 to 309 alternate 1000 and 1002; the rest is dark.
    const auto frame = MakeFrame(w, h, [](int c, int r) -> uint16_t {
        return c >= 300 && c < 310 ? uint16_t((c + r) % 2 ? 1002 : 1000) : 10;
    });
    CaptureRenderOptions options;
    options.noiseAnalysis = true;
    options.overscan = PixelRect{300, 20, 10, 200};
    cv::Mat picture, thumb;
    const CaptureRenderResult result =
        RenderCaptureImage(*frame, TableFor(65535, 0), options, picture, thumb);
    ASSERT_TRUE(result.drawn);
    ASSERT_TRUE(result.backgroundMeasured);
    EXPECT_EQ(result.backgroundLevel, 1001);
    EXPECT_EQ(picture.at<cv::Vec3b>(20, 300), cv::Vec3b(0, 255, 0));  // overscan box, green
    EXPECT_EQ(picture.at<cv::Vec3b>(30, 40), cv::Vec3b(0, 0, 255));   // first box at (40, 30), red
}

// The preview pane: a 400 x 300 frame at level 100, focus area 200 x 100 about (150, 120).
class PreviewMarksTest : public ::testing::Test {
  protected:
    void Render(const PreviewMarks& marks) {
        const auto frame = MakeUniformFrame(kWidth, kHeight, 100);
        StretchTable table{};
        BuildStretchLUT(table, 255, 0);  // step 1: value 100 shows level 100
        ASSERT_TRUE(RenderPreviewImage(*frame, table, picture, thumb));
        DrawPreviewMarks(picture, marks);
    }

    PreviewMarks Marks() const {
        PreviewMarks marks;
        marks.centreX = 150;
        marks.centreY = 120;
        return marks;
    }

    cv::Vec3b At(int x, int y) const { return picture.at<cv::Vec3b>(y, x); }

    // Pixels of the given colour anywhere in the picture.
    int Count(const cv::Vec3b& colour) const {
        int count = 0;
        for (int y = 0; y < picture.rows; ++y) {
            for (int x = 0; x < picture.cols; ++x) {
                count += At(x, y) == colour;
            }
        }
        return count;
    }

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;
    const cv::Vec3b grey{100, 100, 100};
    const cv::Vec3b red{0, 0, 255};
    const cv::Vec3b green{0, 255, 0};
    const cv::Vec3b yellow{0, 255, 255};
    const cv::Vec3b darkYellow{0, 200, 200};
    cv::Mat picture, thumb;
};

TEST_F(PreviewMarksTest, FocusAreaCrossAndTextInRedThumbnailWithoutMarks) {
    Render(Marks());
    // Rectangle from (50, 70) to (250, 170).
    for (auto [x, y] :
         {std::pair{50, 70}, {250, 70}, {50, 170}, {250, 170}, {150, 70}, {50, 120}, {250, 99}}) {
        EXPECT_EQ(At(x, y), red) << x << "," << y;
    }
    EXPECT_EQ(At(51, 71), grey);
    EXPECT_EQ(At(251, 171), grey);
    // The small cross: 7 pixels each way through the centre.
    for (int d = -3; d <= 3; ++d) {
        EXPECT_EQ(At(150 + d, 120), red) << d;
        EXPECT_EQ(At(150, 120 + d), red) << d;
    }
    EXPECT_EQ(At(146, 120), grey);
    EXPECT_EQ(At(150, 124), grey);
    EXPECT_EQ(At(151, 121), grey);

    // "Focus Area" stands on the baseline y = 67 from x = 50: red pixels above the rectangle there,
    // and none above the rectangle beyond the text's reach.
    int textPixels = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (At(x, y) == red) {
                ++textPixels;
                EXPECT_GE(x, 50);
                EXPECT_LT(x, 50 + 100);
                EXPECT_GE(y, 67 - 12);
                EXPECT_LE(y, 67 + 4);
            }
        }
    }
    EXPECT_GT(textPixels, 30);
    // Rectangle (2 x 201 + 2 x 99 pixels), cross (13) and text: nothing else is red or green.
    EXPECT_EQ(Count(red), 2 * 201 + 2 * 99 + 13 + textPixels);
    EXPECT_EQ(Count(green), 0);

    // The thumbnail is the linear resize of the plain grey frame.
    EXPECT_EQ(thumb.size(), cv::Size(kThumbWidth, kThumbHeight));
    EXPECT_EQ(
        cv::norm(thumb, cv::Mat(kThumbHeight, kThumbWidth, CV_8UC3, cv::Scalar::all(100)), cv::NORM_INF), 0);
}

TEST_F(PreviewMarksTest, CrossOverlayLeavesAGapOfFourAboutTheCentre) {
    PreviewMarks marks = Marks();
    marks.centreX = 320;  // focus area clear of the centre lines
    marks.centreY = 240;
    marks.cross = true;
    Render(marks);
    // (0, 150) to (196, 150), (204, 150) to (400, 150); (200, 0) to (200, 146), (200, 154) to (200, 300).
    for (int x : {0, 100, 196, 204, 399}) {
        EXPECT_EQ(At(x, 150), green) << x;
    }
    for (int x : {197, 199, 201, 203}) {
        EXPECT_EQ(At(x, 150), grey) << x;
    }
    for (int y : {0, 146, 154, 299}) {
        EXPECT_EQ(At(200, y), green) << y;
    }
    for (int y : {147, 149, 151, 153}) {
        EXPECT_EQ(At(200, y), grey) << y;
    }
    EXPECT_EQ(At(200, 150), grey);
    EXPECT_EQ(Count(green), 197 + 196 + 147 + 146);
}

TEST_F(PreviewMarksTest, GridAndCircles) {
    PreviewMarks marks = Marks();
    marks.grid = true;
    marks.circle = true;
    Render(marks);
    // Lines at y = 75, 150, 225 and x = 100, 200, 300, clear of the circles where tested.
    for (int y : {75, 150, 225}) {
        EXPECT_EQ(At(5, y), green) << y;
        EXPECT_EQ(At(395, y), green) << y;
    }
    for (int x : {100, 200, 300}) {
        EXPECT_EQ(At(x, 1), green) << x;
        EXPECT_EQ(At(x, 299), green) << x;
    }
    EXPECT_EQ(At(5, 76), grey);
    // Circles about (200, 150), drawn after the grid: radius 150 and 50 in yellow, 10 darker.
    EXPECT_EQ(At(50, 150), yellow);
    EXPECT_EQ(At(350, 150), yellow);
    EXPECT_EQ(At(200, 100), yellow);
    EXPECT_EQ(At(250, 150), yellow);
    EXPECT_EQ(At(200, 140), darkYellow);
    EXPECT_EQ(At(190, 150), darkYellow);
    EXPECT_EQ(At(195, 150 - 5), grey);
}

}  // namespace
}  // namespace celvix
