// The focus assistant in the main window: the focus window in the image pane, the enlarged
// star, the numbers, the row profile in the navigator and the history plots with their wrap.
#include <QApplication>
#include <QLabel>
#include <cmath>
#include <tuple>

#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/view/StretchTable.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PictureBox.h"

namespace {

// A focus frame of the given size: a Gaussian star of the given FWHM, peaking at 55000, over a
// flat sky of 5000.
void FillStarFrame(celvix::FrameBuffer& buffer, int width, int height, int starX, int starY, double fwhm) {
    const double sigma = fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    uint16_t* pixels = buffer.Pixels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double r2 = double(x - starX) * (x - starX) + double(y - starY) * (y - starY);
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                uint16_t(5000.0 + 50000.0 * std::exp(-r2 / (2.0 * sigma * sigma)));
        }
    }
    celvix::FrameRecord& record = buffer.Record();
    record.width = uint16_t(width);
    record.height = uint16_t(height);
    record.bin = 1;
    record.complete = true;
}

int CountPixels(const QImage& picture, QRgb colour) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            count += (picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
        }
    }
    return count;
}

// The right-most column of a plot that holds a pixel of the colour; -1 for none.
int LastColumnWith(const QImage& picture, QRgb colour) {
    for (int x = picture.width() - 1; x >= 0; --x) {
        for (int y = 0; y < picture.height(); ++y) {
            if ((picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                return x;
            }
        }
    }
    return -1;
}

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

class FocusAssistantPane : public StartedProgramFixture {
  protected:
    void SetUp() override {
        StartedProgramFixture::SetUp();
        State().ModeLevels[celvix::kFocusMode] = {65535, 0};
        State().CameraModel = "ZEV5";
    }
    celvix::AppState& State() { return program_->State(); }
    // What the Focus mode's table shows a pixel value as.
    int Level(uint16_t value) { return State().StretchLUT[value]; }
};

TEST_F(FocusAssistantPane, StartUpLeavesBlankHistoriesWithTheirPens) {
    for (celvix::PictureBox* plot : {form_->Image5, form_->Image6}) {
        const QImage picture = plot->Picture();
        ASSERT_EQ(picture.size(), QSize(300, 128));
        EXPECT_EQ(CountPixels(picture, kRed) + CountPixels(picture, kBlue), 0);
        EXPECT_EQ(plot->Canvas().PenWidth(), 2);
    }
    EXPECT_EQ(form_->Image5->Canvas().PenColour(), QColor(kRed));
    EXPECT_EQ(form_->Image6->Canvas().PenColour(), QColor(kBlue));
    EXPECT_FALSE(form_->PanelFocusAssistant->isVisible());
}

TEST_F(FocusAssistantPane, StarIsMeasuredAndShown) {
    // A star of 6 frame pixels at half maximum, at column 1030 of a ZEV5 strip; the focus point's
    // column 300 puts the window at 800, the star at window column 230.
    FillStarFrame(State().FocusBuffer, 3584, 200, 1030, 90, 6.0);
    State().FocusPoint = {300, 300};
    form_->UIFocus->SetOpened(true);
    ASSERT_EQ(State().ViewMode, "Focus");
    form_->Image1MouseDown(230, 90);
    EXPECT_EQ(State().StarPos, (celvix::PointI{230, 90}));

    // The window shows frame columns 800 on.
    const QImage shown = form_->Image1->Picture();
    ASSERT_EQ(shown.size(), QSize(800, 200));
    EXPECT_EQ(qRed(shown.pixel(230, 90)), Level(55000));
    EXPECT_EQ(qRed(shown.pixel(0, 0)), Level(5000));

    // Six frame pixels are thirty in the five times enlarged star.
    const celvix::StarInfo& info = State().StarInfo;
    EXPECT_NEAR(info.fwhm, 30, 3);
    EXPECT_NEAR(info.peakX, 100, 3);
    EXPECT_NEAR(info.peakY, 100, 3);
    EXPECT_EQ(form_->Label3->text(), QString::number(info.fwhm));
    EXPECT_EQ(form_->Label4->text(), QString::number(info.peak));
    EXPECT_EQ(info.peak, Level(55000) - Level(5000)) << "max less min of the cut-out";

    const QImage star = form_->Image4->Picture();
    ASSERT_EQ(star.size(), QSize(200, 200));
    EXPECT_EQ(star.pixel(info.peakX + 5, info.peakY) & 0xFFFFFF, kRed & 0xFFFFFF) << "the ring";

    // The row profile in the navigator: the peak's column in yellow, the crossings in red.
    const QImage profile = form_->Image3->Picture();
    EXPECT_EQ(profile.pixel(info.peakX, 2) & 0xFFFFFF, qRgb(255, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(profile.pixel(info.rowLeft, 2) & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_EQ(profile.pixel(info.rowRight, 2) & 0xFFFFFF, kRed & 0xFFFFFF);
}

TEST_F(FocusAssistantPane, StarPositionIsHeldAwayFromTheTopLeft) {
    FillStarFrame(State().FocusBuffer, 3584, 200, 1000, 100, 6.0);
    form_->UIFocus->SetOpened(true);
    form_->Image1MouseDown(5, 195);
    EXPECT_EQ(State().StarPos, (celvix::PointI{20, 195}));
}

TEST_F(FocusAssistantPane, WindowsOfThePlainVerticalAndColourStrips) {
    struct Case {
        const char* model;
        int width;
        int height;
        celvix::PointI focusPoint;
        int starX;  // frame pixel of the star
        int starY;
        QPoint shownAt;  // where the window shows it
        int heldFocusY;
    };
    const Case cases[] = {
        {"ZEV52", 1664, 200, {700, 300}, 900, 50, {36, 50}, 300},  // window at 864
        {"ZEV7", 800, 596, {300, 300}, 500, 450, {500, 54}, 248},  // rows 396 on
        {"ZEV7", 800, 596, {300, 10}, 500, 150, {500, 150}, 50},   // rows 0 on
        {"ZEV5", 500, 120, {300, 300}, 250, 60, {250, 60}, 300},   // a small frame at 0, padded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.focusPoint.y));
        form_->UIFocus->SetOpened(false);
        State().CameraModel = c.model;
        State().FocusPoint = c.focusPoint;
        FillStarFrame(State().FocusBuffer, c.width, c.height, c.starX, c.starY, 4.0);
        form_->UIFocus->SetOpened(true);
        form_->RedrawFocusPane();
        EXPECT_EQ(State().FocusPoint.y, c.heldFocusY);
        const QImage shown = form_->Image1->Picture();
        ASSERT_EQ(shown.size(), QSize(800, 200));
        EXPECT_EQ(qGreen(shown.pixel(c.shownAt)), Level(55000));
        if (c.width < 800) {
            EXPECT_EQ(shown.pixel(799, 199) & 0xFFFFFF, 0u) << "padded with black";
        }
    }
}

TEST_F(FocusAssistantPane, HistoryPlotsWrapOnTheThreeHundredAndFirstFrame) {
    FillStarFrame(State().FocusBuffer, 3584, 200, 1030, 90, 6.0);
    State().FocusPoint = {300, 300};
    State().StarPos = {230, 90};
    form_->PrepareFocusAssistant();
    State().FocusPlotX = 0;
    for (int frame = 1; frame <= 300; ++frame) {
        form_->ShowFocusStrip(3584, 200);
    }
    // 300 points at x 0 to 299; each line stops short of its end point.
    EXPECT_EQ(State().FocusPlotX, 300);
    EXPECT_NEAR(LastColumnWith(form_->Image5->Picture(), kRed), 299, 1);
    EXPECT_NEAR(LastColumnWith(form_->Image6->Picture(), kBlue), 299, 1);
    const int fwhmY = 128 - State().StarInfo.fwhm;
    const int peakY = (255 - State().StarInfo.peak) / 2;
    for (const auto& [plot, colour, y] :
         {std::tuple{form_->Image5, kRed, fwhmY}, std::tuple{form_->Image6, kBlue, peakY}}) {
        const QImage picture = plot->Picture();
        EXPECT_TRUE((picture.pixel(150, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ||
                    (picture.pixel(150, y - 1) & 0xFFFFFF) == (colour & 0xFFFFFF))
            << plot->objectName().toStdString();
    }

    // The 301st point goes to x 300, then both plots start blank again.
    form_->ShowFocusStrip(3584, 200);
    EXPECT_EQ(State().FocusPlotX, 0);
    EXPECT_EQ(CountPixels(form_->Image5->Picture(), kRed), 0);
    EXPECT_EQ(CountPixels(form_->Image6->Picture(), kBlue), 0);
    EXPECT_EQ(form_->Image5->Canvas().PenPos(), QPoint(0, 0));

    // The 302nd draws at x 0, from the top left where the grid left the pen.
    form_->ShowFocusStrip(3584, 200);
    EXPECT_EQ(State().FocusPlotX, 1);
    EXPECT_NEAR(LastColumnWith(form_->Image5->Picture(), kRed), 0, 1) << "a 2-pixel pen at x 0";
    EXPECT_EQ(form_->Image5->Canvas().PenPos(), QPoint(0, fwhmY));
}

TEST_F(FocusAssistantPane, AFrameStillComingInKeepsTheLastWindow) {
    FillStarFrame(State().FocusBuffer, 3584, 200, 1030, 90, 6.0);
    form_->UIFocus->SetOpened(true);
    const QImage before = form_->Image1->Picture();
    const int32_t plotX = State().FocusPlotX;
    State().FocusBuffer.Record().complete = false;
    std::fill_n(State().FocusBuffer.Pixels(), 3584 * 200, uint16_t{0});
    form_->ShowFocusStrip(3584, 200);
    EXPECT_EQ(form_->Image1->Picture(), before);
    EXPECT_EQ(State().FocusPlotX, plotX);
}

TEST_F(FocusAssistantPane, OnlyTheFocusViewShowsTheWindow) {
    FillStarFrame(State().FocusBuffer, 3584, 200, 1030, 90, 6.0);
    form_->UIPreview->SetOpened(true);
    const QImage preview = form_->Image1->Picture();
    // A live focus frame that ends after the switch to Preview.
    form_->ShowFocusStrip(3584, 200);
    EXPECT_EQ(form_->Image1->Picture(), preview);
    EXPECT_EQ(form_->FocusBitmap.size(), QSize(800, 200));
    EXPECT_EQ(form_->Label4->text(), QString::number(State().StarInfo.peak));
}

}  // namespace
