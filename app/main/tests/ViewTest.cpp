#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/view/AutoStretch.h"
#include "app/view/StretchTable.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/RangeSlider.h"
#include "platform/widgets/TrackBar.h"

namespace {

// Counts the table rebuilds and the pane redraws, and draws as the window does.
class CountingForm1 : public TForm1 {
  public:
    using TForm1::TForm1;

    void BuildStretchLUT(uint16_t white, uint16_t black) override {
        ++builds;
        TForm1::BuildStretchLUT(white, black);
    }
    void ShowCaptureImage(int width, int height) override {
        ++captureDraws;
        TForm1::ShowCaptureImage(width, height);
    }
    void ShowPreviewImage(int w, int h, int aw, int ah, int cx, int cy) override {
        ++previewDraws;
        TForm1::ShowPreviewImage(w, h, aw, ah, cx, cy);
    }
    void ShowFocusStrip(int /*width*/, int /*height*/) override { ++focusDraws; }
    void ShowFocusStripColor(int /*width*/, int /*height*/) override { ++focusColorDraws; }
    void ShowFocusStripVertical(int /*width*/, int /*height*/) override { ++focusVerticalDraws; }

    void ResetCounts() {
        builds = captureDraws = previewDraws = focusDraws = focusColorDraws = focusVerticalDraws = 0;
    }

    int builds = 0;
    int captureDraws = 0;
    int previewDraws = 0;
    int focusDraws = 0;
    int focusColorDraws = 0;
    int focusVerticalDraws = 0;
};

void Release(QWidget* widget, int x) {
    const QPointF at(x, widget->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A small capture frame: value = 100 x column + row.
void FillFrame(celvix::FrameBuffer& buffer, int width, int height, uint8_t bin = 2) {
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            buffer.Pixels()[size_t(row) * size_t(width) + size_t(column)] = uint16_t(100 * column + row);
        }
    }
    celvix::FrameRecord& record = buffer.Record();
    record.width = uint16_t(width);
    record.height = uint16_t(height);
    record.bin = bin;
    record.complete = true;
}

QRgb PixelOf(const QImage& picture, int x, int y) {
    return picture.pixel(x, y) & 0xFFFFFF;
}

QRgb Grey(int level) {
    return qRgb(level, level, level) & 0xFFFFFF;
}

class ViewTest : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        celvix::ProgramOptions options;
        options.makeMainWindow = [](celvix::AppState& state) {
            return std::make_unique<CountingForm1>(state);
        };
        program = Start(std::move(options));
        form = static_cast<CountingForm1*>(&program->MainWindow());
        form->ResetCounts();
    }

    celvix::AppState& State() { return program->State(); }

    std::unique_ptr<celvix::Program> program;
    CountingForm1* form = nullptr;
};

TEST_F(ViewTest, WhiteDraggedBelowBlackPushesBlackAndAppliesThePairOnce) {
    FillFrame(State().CaptureBuffer, 40, 30);
    form->UICapture->SetOpened(true);
    form->ResetCounts();  // opening the group rebuilt and drew once
    form->TrackBarBPOS->SetPosition(30000);
    form->TrackBarWPOS->SetPosition(20000);  // dragging: nothing applied yet
    EXPECT_EQ(form->builds, 0);
    EXPECT_EQ(form->captureDraws, 0);

    Release(form->TrackBarWPOS, 5);
    EXPECT_EQ(form->TrackBarWPOS->Position(), 20000);
    EXPECT_EQ(form->TrackBarBPOS->Position(), 19999);
    EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].White, 20000);
    EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].Black, 19999);
    EXPECT_EQ(State().ModeLevels[celvix::kPreviewMode].White, 65535) << "only the open mode stores";
    EXPECT_EQ(form->builds, 1);
    EXPECT_EQ(form->captureDraws, 1);
    EXPECT_EQ(form->previewDraws, 0);
    EXPECT_EQ(form->AdvRangeSlider1->PositionLeft(), 19999);
    EXPECT_EQ(form->AdvRangeSlider1->PositionRight(), 20000);
    celvix::StretchTable expected{};
    celvix::BuildStretchLUT(expected, 20000, 19999);
    EXPECT_EQ(State().StretchLUT, expected);
}

TEST_F(ViewTest, BlackDraggedAboveWhitePushesWhite) {
    form->UIPreview->SetOpened(true);
    form->ResetCounts();  // opening the group rebuilt and drew once
    form->TrackBarWPOS->SetPosition(5000);
    form->TrackBarBPOS->SetPosition(65534);
    Release(form->TrackBarBPOS, 5);
    EXPECT_EQ(form->TrackBarWPOS->Position(), 65535);
    EXPECT_EQ(State().ModeLevels[celvix::kPreviewMode].White, 65535);
    EXPECT_EQ(State().ModeLevels[celvix::kPreviewMode].Black, 65534);
    EXPECT_EQ(form->builds, 1);
    EXPECT_EQ(form->previewDraws, 1);
}

TEST_F(ViewTest, WhiteAtItsMinimumPushesBlackToZero) {
    form->UIFocus->SetOpened(true);
    form->ResetCounts();  // opening the group rebuilt and drew once
    form->TrackBarBPOS->SetPosition(500);
    form->TrackBarWPOS->SetPosition(0);  // the bar keeps it at 1
    Release(form->TrackBarWPOS, 5);
    EXPECT_EQ(form->TrackBarWPOS->Position(), 1);
    EXPECT_EQ(form->TrackBarBPOS->Position(), 0);
    EXPECT_EQ(State().ModeLevels[celvix::kFocusMode].White, 1);
    EXPECT_EQ(State().ModeLevels[celvix::kFocusMode].Black, 0);
    EXPECT_EQ(form->builds, 1);
    EXPECT_EQ(form->focusDraws, 1);
}

TEST_F(ViewTest, RangeSliderReleaseStoresBothPointsWithOneRebuildAndRedraw) {
    form->UICapture->SetOpened(true);
    form->ResetCounts();  // opening the group rebuilt and drew once
    form->AdvRangeSlider1->SetPositionLeft(1000);
    form->AdvRangeSlider1->SetPositionRight(5000);
    Release(form->AdvRangeSlider1, -100);  // not dragging a thumb: the positions stay
    EXPECT_EQ(form->TrackBarWPOS->Position(), 5000);
    EXPECT_EQ(form->TrackBarBPOS->Position(), 1000);
    EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].White, 5000);
    EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].Black, 1000);
    EXPECT_EQ(form->builds, 1);
    EXPECT_EQ(form->captureDraws, 1);

    // Thumbs on one value: black goes just below, still one rebuild and one redraw.
    form->ResetCounts();
    form->AdvRangeSlider1->SetPositionLeft(7000);
    form->AdvRangeSlider1->SetPositionRight(7000);
    Release(form->AdvRangeSlider1, -100);
    EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].White, 7000);
    EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].Black, 6999);
    EXPECT_EQ(form->AdvRangeSlider1->PositionLeft(), 6999);
    EXPECT_EQ(form->builds, 1);
    EXPECT_EQ(form->captureDraws, 1);
}

TEST_F(ViewTest, KeyboardStepMovesOnlyTheMarker) {
    form->UICapture->SetOpened(true);
    form->ResetCounts();  // opening the group rebuilt and drew once
    const int plotWidth = form->Image2->width();
    ASSERT_EQ(plotWidth, 192);
    EXPECT_EQ(form->LineW->x(), 65535 * 192 / 65536 - 7);
    EXPECT_EQ(form->LineB->x(), -7);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(form->TrackBarWPOS, &key);
    EXPECT_EQ(form->TrackBarWPOS->Position(), 65534);
    form->TrackBarWPOS->SetPosition(40000);
    EXPECT_EQ(form->LineW->x(), 40000 * 192 / 65536 - 7);
    form->TrackBarBPOS->SetPosition(1000);
    EXPECT_EQ(form->LineB->x(), 1000 * 192 / 65536 - 7);
    EXPECT_EQ(form->builds, 0);
    EXPECT_EQ(form->captureDraws, 0);
    EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].White, 65535);
}

TEST_F(ViewTest, NoGroupOpenRebuildsTheTableOnly) {
    form->TrackBarWPOS->SetPosition(3000);
    Release(form->TrackBarWPOS, 5);
    EXPECT_EQ(form->builds, 1);
    EXPECT_EQ(form->captureDraws + form->previewDraws + form->focusDraws + form->focusColorDraws, 0);
    for (const auto& levels : State().ModeLevels) {
        EXPECT_EQ(levels.White, 65535);
        EXPECT_EQ(levels.Black, 0);
    }
    EXPECT_EQ(State().StretchLUT[3000], 255);
}

// The redraw shows the strip as the model's focus frames are shown: demosaiced for the colour
// models, cut by the focus point's row for the ZEV7 family.
TEST_F(ViewTest, FocusRedrawUsesTheStripOfTheModelsFocusFrames) {
    form->UIFocus->SetOpened(true);
    form->ResetCounts();  // opening the group rebuilt and drew once
    for (const char* model : {"ZEV6PRO", "ZEV2", "ZEV5L", "ZEV5", "ZEV7PRO"}) {
        State().CameraModel = model;
        Release(form->TrackBarWPOS, 5);
    }
    EXPECT_EQ(form->focusColorDraws, 3);
    EXPECT_EQ(form->focusDraws, 1);
    EXPECT_EQ(form->focusVerticalDraws, 1);
}

TEST_F(ViewTest, CapturePaneDrawsTheFrameAtItsOwnSizeAndKeepsItWhileTheNextComes) {
    celvix::BuildStretchLUT(State().StretchLUT, 300, 100);  // step 1
    FillFrame(State().CaptureBuffer, 3, 2);                 // values 0, 100, 200 / 1, 101, 201
    State().FrameWidth = 3584;                              // the model's size says otherwise
    State().FrameHeight = 2574;
    State().ViewZoom = 2.0;
    form->ShowCaptureImage(State().FrameWidth, State().FrameHeight);

    const QImage shown = form->Image1->Picture();
    ASSERT_EQ(shown.size(), QSize(3, 2));
    EXPECT_EQ(form->Image1->size(), QSize(6, 4));
    EXPECT_EQ(PixelOf(shown, 0, 0), Grey(0));
    EXPECT_EQ(PixelOf(shown, 1, 0), Grey(0));  // 100 is the black point
    EXPECT_EQ(PixelOf(shown, 2, 0), Grey(100));
    EXPECT_EQ(PixelOf(shown, 2, 1), Grey(101));
    EXPECT_EQ(form->StatusBar1->PanelText(0), "X=3 Y=2");

    // A new frame is downloading: a redraw shows the last complete picture.
    State().CaptureBuffer.Record().complete = false;
    State().CaptureBuffer.Pixels()[2] = 250;
    form->ShowCaptureImage(State().FrameWidth, State().FrameHeight);
    EXPECT_EQ(PixelOf(form->Image1->Picture(), 2, 0), Grey(100));
}

TEST_F(ViewTest, CapturePaneNoiseAnalysisAndImageArea) {
    celvix::BuildStretchLUT(State().StretchLUT, 65535, 0);
    FillFrame(State().CaptureBuffer, 90, 90, 1);
    State().CaptureBuffer.Record().imageArea = {5, 6, 20, 30};
    State().OverscanRect.x[1] = 80;
    State().OverscanRect.width[1] = 5;
    State().OverscanRect.y[1] = 0;
    State().OverscanRect.height[1] = 2;  // values 8000, 8001, ... 8401: mean 8200.5
    form->NoiseAnalyze1->setChecked(true);
    form->MenuSaveImageAreaOnly->setChecked(true);
    form->ShowCaptureImage(90, 90);
    EXPECT_EQ(State().BackgroundLevel, 8200);
    const QImage shown = form->Image1->Picture();
    EXPECT_EQ(PixelOf(shown, 10, 10), qRgb(255, 0, 0) & 0xFFFFFF);  // first noise box at (10, 10), red
    EXPECT_EQ(PixelOf(shown, 80, 0), qRgb(0, 255, 0) & 0xFFFFFF);   // overscan box, green
    EXPECT_EQ(PixelOf(shown, 25, 36), qRgb(0, 255, 0) & 0xFFFFFF);  // image area corner
}

TEST_F(ViewTest, PreviewPaneShowsMarksOnTheLastPictureAndTheOverlayButtonsToggleThem) {
    // Start-up drew the empty preview with its focus area about (100, 100).
    QImage shown = form->Image1->Picture();
    ASSERT_EQ(shown.size(), QSize(1000, 1000));
    EXPECT_EQ(PixelOf(shown, 0, 50), qRgb(255, 0, 0) & 0xFFFFFF);  // left edge of the area
    EXPECT_EQ(PixelOf(shown, 500, 500), 0u);

    State().FrameWidth = 1000;
    State().FrameHeight = 1000;
    State().FocusPoint = {300, 300};
    form->UIPreview->setEnabled(true);  // as a model selection leaves it
    form->ButtonCross->click();
    EXPECT_EQ(form->ButtonCross->text(), "+");
    shown = form->Image1->Picture();
    EXPECT_EQ(PixelOf(shown, 100, 500), qRgb(0, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(PixelOf(shown, 200, 250), qRgb(255, 0, 0) & 0xFFFFFF);  // the area moved to the focus point
    EXPECT_EQ(PixelOf(shown, 0, 50), 0u);
    form->ButtonCross->setText(QString::fromUtf8("十字"));  // a caption of another language counts as on
    form->ButtonCross->click();
    EXPECT_EQ(form->ButtonCross->text(), "Cross");
    EXPECT_EQ(PixelOf(form->Image1->Picture(), 100, 500), 0u);

    form->ButtonGrid->click();
    EXPECT_EQ(form->ButtonGrid->text(), QString::fromUtf8("\u2593\u2593"));
    EXPECT_EQ(PixelOf(form->Image1->Picture(), 5, 250), qRgb(0, 255, 0) & 0xFFFFFF);
    form->ButtonCircle->click();
    EXPECT_EQ(form->ButtonCircle->text(), QString::fromUtf8("\u25CE"));
    EXPECT_EQ(PixelOf(form->Image1->Picture(), 500, 490), qRgb(200, 200, 0) & 0xFFFFFF);

    // A frame arrives; the thumbnail is the frame without any mark.
    celvix::BuildStretchLUT(State().StretchLUT, 255, 0);
    celvix::FrameBuffer& preview = State().PreviewBuffer;
    for (size_t i = 0; i < 400 * 300; ++i) {
        preview.Pixels()[i] = 77;
    }
    preview.Record().width = 400;
    preview.Record().height = 300;
    preview.Record().complete = true;
    form->ShowPreviewImage(400, 300, 200, 100, 200, 150);
    shown = form->Image1->Picture();
    ASSERT_EQ(shown.size(), QSize(400, 300));
    EXPECT_EQ(form->Image1->size(), QSize(400, 300));
    EXPECT_EQ(PixelOf(shown, 50, 50), Grey(77));
    EXPECT_EQ(PixelOf(shown, 150, 100), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(cv::norm(State().ThumbImage, cv::Mat(128, 196, CV_8UC3, cv::Scalar::all(77)), cv::NORM_INF), 0);
}

TEST_F(ViewTest, HistogramPicturesGoToThePlotAndTheDensityBar) {
    FillFrame(State().CaptureBuffer, 10, 10);  // values below 256 * 4
    State().ThermalLUT[255] = {10, 20, 30};
    form->UpdateHistogram(10, 10, State().CaptureBuffer);
    EXPECT_EQ(State().HistogramBins[0], 30u);  // columns 0 to 2
    EXPECT_EQ(form->Image2->Picture().size(), QSize(192, 130));
    EXPECT_EQ(form->Image8->Picture().size(), QSize(1000, 10));
    EXPECT_EQ(PixelOf(form->Image2->Picture(), 0, 129), qRgb(255, 0, 0) & 0xFFFFFF);
}

}  // namespace

namespace {

// The automatic stretch on the capture pane, with a frame drawn and counted.
class AutoStretchTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        FillFrame(State().CaptureBuffer, 40, 30);  // values 0 to 3929: bins 0 to 15
        form->UICapture->SetOpened(true);
        form->UpdateHistogram(40, 30, State().CaptureBuffer);
        form->ResetCounts();
    }

    // The list chosen with the keyboard, as a user moves through a closed drop-down list.
    void ChooseWithKeyboard(int index) {
        while (form->AutoStretchList->currentIndex() != index) {
            const int key = form->AutoStretchList->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(form->AutoStretchList, &press);
        }
    }

    void ExpectApplied(int black, int white) {
        EXPECT_EQ(form->TrackBarBPOS->Position(), black);
        EXPECT_EQ(form->TrackBarWPOS->Position(), white);
        EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].Black, black);
        EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].White, white);
        EXPECT_EQ(form->AdvRangeSlider1->PositionLeft(), black);
        EXPECT_EQ(form->AdvRangeSlider1->PositionRight(), white);
        celvix::StretchTable expected{};
        celvix::BuildStretchLUT(expected, uint16_t(white), uint16_t(black));
        EXPECT_EQ(State().StretchLUT, expected);
        EXPECT_GE(form->captureDraws, 1);
    }
};

TEST_F(AutoStretchTest, ChoosingAnEntryAppliesItWithoutAuto) {
    State().BackgroundLevel = 1000;
    ChooseWithKeyboard(7);  // "OverScan X64"
    ASSERT_EQ(form->AutoStretchList->currentText(), "OverScan X64");
    ExpectApplied(1000, 2028);
    EXPECT_EQ(State().ModeLevels[celvix::kPreviewMode].White, 65535) << "only the open mode stores";

    // Back up the list one entry at a time: each entry on the way is applied.
    ChooseWithKeyboard(4);  // "MAX Range"
    ExpectApplied(0, 65535);
}

TEST_F(AutoStretchTest, AutoAppliesThePeakRulesToTheFrameLastCounted) {
    // Columns 0 to 2 (values up to 229) put 90 pixels in bin 0, more than any other bin holds.
    ASSERT_EQ(celvix::HistogramPeak(State().HistogramBins), 0);
    form->AutoStretchList->setCurrentIndex(1);  // "BackGround Level"
    EXPECT_EQ(form->builds, 0) << "an index set from code applies nothing";
    form->ButtonAutoStretch->click();
    ExpectApplied(256, 3584);
    EXPECT_EQ(form->builds, 1) << "one rebuild";
    EXPECT_EQ(form->captureDraws, 1) << "one redraw";

    // A brighter frame, mostly saturated: the fullest of the other bins moves the points.
    for (size_t i = 0; i < 1200; ++i) {
        State().CaptureBuffer.Pixels()[i] = i < 500 ? uint16_t(50 * 256 + 7) : uint16_t(65535);
    }
    form->UpdateHistogram(40, 30, State().CaptureBuffer);
    form->AutoStretchList->setCurrentIndex(0);  // "Noise Floor"
    form->ButtonAutoStretch->click();
    ExpectApplied(49 * 256, 51 * 256);
}

TEST_F(AutoStretchTest, OverscanSpanAtTheTopStaysInsideTheBars) {
    State().BackgroundLevel = 65535;
    form->AutoStretchList->setCurrentIndex(10);  // "OverScan X8"
    form->ButtonAutoStretch->click();
    // The black bar stops at 65534, one below the white point.
    ExpectApplied(65534, 65535);
}

TEST_F(AutoStretchTest, NoEntrySelectedDoesNothing) {
    form->TrackBarBPOS->SetPosition(300);
    form->TrackBarWPOS->SetPosition(5000);
    const celvix::StretchTable before = State().StretchLUT;
    form->AutoStretchList->setCurrentIndex(-1);
    form->ButtonAutoStretch->click();
    EXPECT_EQ(form->TrackBarBPOS->Position(), 300);
    EXPECT_EQ(form->TrackBarWPOS->Position(), 5000);
    EXPECT_EQ(State().StretchLUT, before);
    EXPECT_EQ(form->builds, 0);
    EXPECT_EQ(form->captureDraws, 0);
}

}  // namespace
