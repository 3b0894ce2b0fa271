// The black and white points and their controls, the rendering of the capture and preview panes,
// the histogram pictures and the preview's overlay buttons.
#include <QAction>
#include <QPushButton>
#include <cstring>
#include <opencv2/core.hpp>
#include <string_view>

#include "app/main/MainWindow.h"
#include "app/view/FrameRender.h"
#include "app/view/Histogram.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/RangeSlider.h"
#include "platform/widgets/TrackBar.h"

namespace {

// The overlay buttons' captions when on: a plus, two dark shades, a bullseye.
const QString kCrossOn = "+";
const QString kGridOn = QString::fromUtf8("\u2593\u2593");
const QString kCircleOn = QString::fromUtf8("\u25CE");

// The focus area every caller of the preview pane asks for.
constexpr int kFocusAreaWidth = 200;
constexpr int kFocusAreaHeight = 100;

// A header over the picture's pixels, so the renderers draw straight into it.
cv::Mat PixelsOf(QImage& picture) {
    // Wraps the picture's own buffer without copying, so anything drawn into the Mat lands in the
    // QImage. The row step comes from bytesPerLine because QImage pads each row to 4 bytes: a
    // width of 1001 at 3 bytes per pixel gives 3003 bytes, padded to 3004. The header is only
    // valid for 3-byte formats and until the picture is reallocated.
    return cv::Mat(picture.height(), picture.width(), CV_8UC3, picture.bits(),
                   size_t(picture.bytesPerLine()));
}

// The marker's Left for a point: position x plot width / 65536 - 7, in integers.
int MarkerLeft(int position, int plotWidth) {
    // The product is taken in 64 bits because 65535 times a plot width can exceed the int range.
    // For example, position 32768 on a 256-pixel plot gives 32768*256/65536 = 128, and 128 - 7 =
    // 121.
    return static_cast<int>(int64_t{position} * plotWidth / 65536) - 7;
}

}  // namespace

// The density bar sits 16 pixels below the pane's last row, is inset 3 pixels on each side and is
// 10 high. The slider spans the pane's full width, 2 pixels below the bar's top, so it overlaps
// the bar, and raise keeps it drawn over the bar. For example, a pane at (10,20) of size 400x300
// has bottom() at 319, which puts the bar at (13,336) with size 394x10 and the slider at (10,338).
void TForm1::BuildViewControls() {
    Image1 = new celvix::PictureBox(true, Panel1);
    Image1->setObjectName("Image1");
    Image1->setCursor(Qt::CrossCursor);

    // The density bar and the range slider over it, under the image pane.
    const QRect pane = Panel1->geometry();
    Image8 = new celvix::PictureBox(true, centralWidget());
    Image8->setObjectName("Image8");
    Image8->setGeometry(pane.left() + 3, pane.bottom() + 1 + 15, pane.width() - 6, 10);
    AdvRangeSlider1 = new celvix::RangeSlider(0, 65535, centralWidget());
    AdvRangeSlider1->setObjectName("AdvRangeSlider1");
    AdvRangeSlider1->setGeometry(pane.left(), Image8->y() + 2, pane.width(), 20);
    AdvRangeSlider1->raise();
}

void TForm1::ConnectViewHandlers() {
    using celvix::TrackBar;
    using celvix::handlers::Connect;
    Connect(TrackBarWPOS, &TrackBar::mouseReleased, this, &TForm1::TrackBarWPOSMouseUp);
    Connect(TrackBarBPOS, &TrackBar::mouseReleased, this, &TForm1::TrackBarBPOSMouseUp);
    Connect(TrackBarWPOS, &TrackBar::valueChanged, this, &TForm1::TrackBarWPOSChange);
    Connect(TrackBarBPOS, &TrackBar::valueChanged, this, &TForm1::TrackBarBPOSChange);
    Connect(AdvRangeSlider1, &celvix::RangeSlider::mouseReleased, this, &TForm1::AdvRangeSlider1MouseUp);
    Connect(ButtonCross, &QPushButton::clicked, this, &TForm1::ButtonCrossClick);
    Connect(ButtonGrid, &QPushButton::clicked, this, &TForm1::ButtonGridClick);
    Connect(ButtonCircle, &QPushButton::clicked, this, &TForm1::ButtonCircleClick);
    // valueChanged only fires on a change, so both markers are placed once here to match the
    // trackbars' starting positions.
    TrackBarWPOSChange();
    TrackBarBPOSChange();
}

// --- Black and white points ---

void TForm1::BuildStretchLUT(uint16_t white, uint16_t black) {
    celvix::BuildStretchLUT(state_.StretchLUT, white, black);
}

// Lists the open modes in the order capture, preview, focus. When none are open, a point change
// only moves the controls and rebuilds the table; no per-mode level is stored.
std::vector<celvix::ModeIndex> TForm1::OpenModes() const {
    std::vector<celvix::ModeIndex> modes;
    if (UICapture->Opened()) {
        modes.push_back(celvix::kCaptureMode);
    }
    if (UIPreview->Opened()) {
        modes.push_back(celvix::kPreviewMode);
    }
    if (UIFocus->Opened()) {
        modes.push_back(celvix::kFocusMode);
    }
    return modes;
}

void TForm1::RedrawOpenPanes() {
    if (UICapture->Opened()) {
        ShowCaptureImage(state_.FrameWidth, state_.FrameHeight);
    }
    if (UIPreview->Opened()) {
        ShowPreviewImage(state_.FrameWidth, state_.FrameHeight, kFocusAreaWidth, kFocusAreaHeight,
                         state_.FocusPoint.x, state_.FocusPoint.y);
    }
    if (UIFocus->Opened()) {
        RedrawFocusPane();
    }
}

// Stores white for every open mode. When white is above black, the stretch table is rebuilt and
// the panes are redrawn. Otherwise black is pushed just under white: with black at 1000 and white
// dragged to 900, black becomes 899, and BlackPointChanged then finds 899 < 900 and applies the
// pair.
void TForm1::WhitePointChanged() {
    const int white = TrackBarWPOS->Position();
    for (celvix::ModeIndex mode : OpenModes()) {
        state_.ModeLevels[size_t(mode)].White = static_cast<uint16_t>(white);
    }
    if (white > TrackBarBPOS->Position()) {
        BuildStretchLUT(static_cast<uint16_t>(white), static_cast<uint16_t>(TrackBarBPOS->Position()));
        RedrawOpenPanes();
    } else {
        // Black goes just below white; its handler then finds the pair in order and applies it.
        TrackBarBPOS->SetPosition(white - 1);
        for (celvix::ModeIndex mode : OpenModes()) {
            state_.ModeLevels[size_t(mode)].Black = static_cast<uint16_t>(TrackBarBPOS->Position());
        }
        BlackPointChanged();
    }
    // The range slider follows both trackbars whichever branch ran.
    AdvRangeSlider1->SetPositionLeft(TrackBarBPOS->Position());
    AdvRangeSlider1->SetPositionRight(TrackBarWPOS->Position());
}

// Mirrors WhitePointChanged: a black point at or above white pushes white to black + 1 before the
// pair is applied.
void TForm1::BlackPointChanged() {
    const int black = TrackBarBPOS->Position();
    for (celvix::ModeIndex mode : OpenModes()) {
        state_.ModeLevels[size_t(mode)].Black = static_cast<uint16_t>(black);
    }
    if (black < TrackBarWPOS->Position()) {
        BuildStretchLUT(static_cast<uint16_t>(TrackBarWPOS->Position()), static_cast<uint16_t>(black));
        RedrawOpenPanes();
    } else {
        TrackBarWPOS->SetPosition(black + 1);
        for (celvix::ModeIndex mode : OpenModes()) {
            state_.ModeLevels[size_t(mode)].White = static_cast<uint16_t>(TrackBarWPOS->Position());
        }
        WhitePointChanged();
    }
    AdvRangeSlider1->SetPositionLeft(TrackBarBPOS->Position());
    AdvRangeSlider1->SetPositionRight(TrackBarWPOS->Position());
    // Only this handler repaints the slider. When WhitePointChanged runs on its own, the slider's
    // new positions are painted later.
    AdvRangeSlider1->update();
}

// The change handlers only move the markers. The point is stored and applied here on release, so
// dragging does not rebuild the table at every step.
void TForm1::TrackBarWPOSMouseUp() {
    AdvRangeSlider1->SetPositionRight(TrackBarWPOS->Position());
    WhitePointChanged();
}

void TForm1::TrackBarBPOSMouseUp() {
    AdvRangeSlider1->SetPositionLeft(TrackBarBPOS->Position());
    BlackPointChanged();
}

// Takes both points from the slider and applies them together through ApplyBarPoints.
void TForm1::AdvRangeSlider1MouseUp() {
    TrackBarWPOS->SetPosition(AdvRangeSlider1->PositionRight());
    TrackBarBPOS->SetPosition(AdvRangeSlider1->PositionLeft());
    ApplyBarPoints();
}

void TForm1::ApplyBarPoints() {
    // Both points are stored and applied with one rebuild and one redraw: the black point is
    // stored as its handler would, then the white point's handler stores white and applies the pair.
    for (celvix::ModeIndex mode : OpenModes()) {
        state_.ModeLevels[size_t(mode)].Black = static_cast<uint16_t>(TrackBarBPOS->Position());
    }
    WhitePointChanged();
}

// Moves the white marker over the histogram plot Image2 and keeps its vertical place.
void TForm1::TrackBarWPOSChange() {
    LineW->move(MarkerLeft(TrackBarWPOS->Position(), Image2->width()), LineW->y());
    TrackBarWPOS->update();
}

void TForm1::TrackBarBPOSChange() {
    LineB->move(MarkerLeft(TrackBarBPOS->Position(), Image2->width()), LineB->y());
    TrackBarBPOS->update();
}

// --- Panes ---

QImage TForm1::BlackBitmap(int width, int height) {
    // Fills the picture with black because a new QImage's pixels are uninitialised.
    QImage picture(width, height, QImage::Format_BGR888);
    picture.fill(Qt::black);
    return picture;
}

// Resets every display buffer to black placeholders: the thumbnail is kThumbHeight rows by
// kThumbWidth columns, matching cv::Mat's rows-first order. All the broken flags are cleared.
void TForm1::PrepareDisplayImages() {
    state_.ThumbImage = cv::Mat(celvix::kThumbHeight, celvix::kThumbWidth, CV_8UC3, cv::Scalar::all(0));
    PreviewBitmap = BlackBitmap(1000, 1000);
    CaptureBitmap = BlackBitmap(1000, 1000);
    FocusBitmap = BlackBitmap(800, 200);
    previewPlain_ = cv::Mat(1000, 1000, CV_8UC3, cv::Scalar::all(0));
    captureBitmapBroken_ = false;
    previewPlainBroken_ = false;
    focusBitmapBroken_ = false;
}

// Records whether the picture now on view is broken before RefreshSaveImage1 runs, so that call
// sees the new value.
void TForm1::PutOnView(const QImage& picture, bool broken) {
    Image1->SetPicture(picture);
    pictureOnViewBroken_ = broken;
    RefreshSaveImage1();
}

// The width and height arguments are not used; the bitmap takes its size from the frame's record.
// When the frame is not drawable, the last bitmap is shown again, still scaled by the zoom. For
// example, a 3000x2000 bitmap at zoom 0.5 gives a 1500x1000 pane.
void TForm1::ShowCaptureImage(int /*width*/, int /*height*/) {
    celvix::FrameBuffer& frame = state_.CaptureBuffer;
    if (celvix::IsDrawable(frame)) {
        const celvix::FrameRecord& record = frame.Record();
        // The pane lets go of the bitmap, so it is drawn into in place rather than copied.
        Image1->ClearPicture();
        // A new bitmap is only allocated when the size or format changes, so frames of the same
        // size reuse the buffer.
        if (CaptureBitmap.width() != record.width || CaptureBitmap.height() != record.height ||
            CaptureBitmap.format() != QImage::Format_BGR888) {
            CaptureBitmap = QImage(record.width, record.height, QImage::Format_BGR888);
        }
        cv::Mat pixels = PixelsOf(CaptureBitmap);
        celvix::CaptureRenderOptions options;
        options.cameraModel = state_.CameraModel;
        options.colourCamera = MenuColorCamera->isChecked();
        options.noiseAnalysis = NoiseAnalyze1->isChecked();
        options.overscan = state_.OverscanRect.ForBin(record.bin);
        options.drawImageArea = MenuSaveImageAreaOnly->isChecked();
        const celvix::CaptureRenderResult result =
            celvix::RenderCaptureImage(frame, state_.StretchLUT, options, pixels, state_.ThumbImage);
        // When a render does not measure the background, the level from the last render that did
        // is kept.
        if (result.backgroundMeasured) {
            state_.BackgroundLevel = result.backgroundLevel;
        }
        captureBitmapBroken_ = record.broken;
    }
    Image1->resize(static_cast<int>(CaptureBitmap.width() * state_.ViewZoom),
                   static_cast<int>(CaptureBitmap.height() * state_.ViewZoom));
    ScrollBoxChanged();
    StatusBar1->SetPanelText(
        0, QString::fromStdString(celvix::FrameSizeText(CaptureBitmap.width(), CaptureBitmap.height())));
    PutOnView(CaptureBitmap, captureBitmapBroken_);
}

// A new preview frame is rendered into previewPlain_. When there is none, previewPlain_ keeps the
// last one, and only the marks are drawn again. Unlike the capture pane, this one is not scaled by
// the zoom.
void TForm1::ShowPreviewImage(int /*width*/, int /*height*/, int areaWidth, int areaHeight, int centreX,
                              int centreY) {
    if (celvix::RenderPreviewImage(state_.PreviewBuffer, state_.StretchLUT, previewPlain_,
                                   state_.ThumbImage)) {
        previewPlainBroken_ = state_.PreviewBuffer.Record().broken;
    }
    if (previewPlain_.empty()) {
        return;  // no picture yet to mark
    }
    // The marks go on a copy of the last complete picture, so they follow the focus point and the
    // overlay buttons even while the next frame is coming in.
    Image1->ClearPicture();
    if (PreviewBitmap.width() != previewPlain_.cols || PreviewBitmap.height() != previewPlain_.rows ||
        PreviewBitmap.format() != QImage::Format_BGR888) {
        PreviewBitmap = QImage(previewPlain_.cols, previewPlain_.rows, QImage::Format_BGR888);
    }
    cv::Mat pixels = PixelsOf(PreviewBitmap);
    // The marks are drawn on this copy, so previewPlain_ stays without marks for the next redraw.
    previewPlain_.copyTo(pixels);
    celvix::PreviewMarks marks;
    marks.areaWidth = areaWidth;
    marks.areaHeight = areaHeight;
    marks.centreX = centreX;
    marks.centreY = centreY;
    marks.cross = OverlayOn(ButtonCross);
    marks.grid = OverlayOn(ButtonGrid);
    marks.circle = OverlayOn(ButtonCircle);
    celvix::DrawPreviewMarks(pixels, marks);

    Image1->resize(PreviewBitmap.size());
    ScrollBoxChanged();
    PutOnView(PreviewBitmap, previewPlainBroken_);
}

// Copies the image row by row because the QImage rows are padded to 4 bytes while the Mat's rows
// may not be. Each row moves cols x 3 bytes, so the source must hold 3 bytes per pixel.
void TForm1::ShowIplInImage(const cv::Mat& image, celvix::PictureBox* target) {
    QImage picture(image.cols, image.rows, QImage::Format_BGR888);
    for (int row = 0; row < image.rows; ++row) {
        std::memcpy(picture.scanLine(row), image.ptr<uint8_t>(row), size_t(image.cols) * 3);
    }
    target->SetPicture(picture);
}

// The histogram plot goes to Image2 and the density bar to Image8. The slider is repainted because
// it lies over the bar.
void TForm1::UpdateHistogram(int /*width*/, int /*height*/, const celvix::FrameBuffer& data) {
    celvix::HistogramPictures pictures;
    celvix::UpdateHistogram(data, state_.ThermalLUT, state_.HistogramBins, pictures);
    ShowIplInImage(pictures.plotShown, Image2);
    ShowIplInImage(pictures.barShown, Image8);
    AdvRangeSlider1->update();
}

// --- Overlay buttons of the Preview group ---

namespace {

// Any caption but the off word (the on symbol, or a caption a language switch set) turns it off.
void ToggleOverlay(QPushButton* button, bool& on, const QString& offWord, const QString& onCaption) {
    // For example, a caption of "Cross" turns the flag on and the caption to "+". A caption of "+"
    // turns it off and back to "Cross".
    on = button->text() == offWord;
    button->setText(on ? onCaption : offWord);
}

}  // namespace

// Each overlay click redraws the preview at once with the same focus area that RedrawOpenPanes
// uses.
void TForm1::ButtonCrossClick() {
    ToggleOverlay(ButtonCross, crossOn_, "Cross", kCrossOn);
    ShowPreviewImage(state_.FrameWidth, state_.FrameHeight, kFocusAreaWidth, kFocusAreaHeight,
                     state_.FocusPoint.x, state_.FocusPoint.y);
}

void TForm1::ButtonGridClick() {
    ToggleOverlay(ButtonGrid, gridOn_, "Grid", kGridOn);
    ShowPreviewImage(state_.FrameWidth, state_.FrameHeight, kFocusAreaWidth, kFocusAreaHeight,
                     state_.FocusPoint.x, state_.FocusPoint.y);
}

void TForm1::ButtonCircleClick() {
    ToggleOverlay(ButtonCircle, circleOn_, "Circle", kCircleOn);
    ShowPreviewImage(state_.FrameWidth, state_.FrameHeight, kFocusAreaWidth, kFocusAreaHeight,
                     state_.FocusPoint.x, state_.FocusPoint.y);
}

// A button counts as on only when its own flag is set and its caption is still its on symbol. A
// caption changed while the button is on therefore reads as off.
bool TForm1::OverlayOn(const QPushButton* button) const {
    return (button == ButtonCross && crossOn_ && button->text() == kCrossOn) ||
           (button == ButtonGrid && gridOn_ && button->text() == kGridOn) ||
           (button == ButtonCircle && circleOn_ && button->text() == kCircleOn);
}
