// The focus assistant: the focus window in the image pane, the enlarged star with its
// measurement, the row profile in the navigator and the FWHM and peak histories.
#include <QFrame>
#include <QLabel>
#include <algorithm>

#include "app/main/MainWindow.h"
#include "app/view/FocusAssistant.h"
#include "app/view/GridBox.h"
#include "platform/widgets/PictureBox.h"

namespace {

// Canvas colours, $00BBGGRR.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kYellow = 0x00FFFF;
constexpr int kHistoryPenWidth = 2;

// The row profile's box in the navigator, and the lowest point a profile value is drawn at.
constexpr int kProfileBox = 200;
constexpr int kProfileBottom = 192;

constexpr int kDensityBarStartWidth = 2000;

}  // namespace

void TForm1::ShowFocusStrip(int /*width*/, int /*height*/) {
    const int left = celvix::FocusWindowLeft(state_.FocusBuffer.Record().width, state_.FocusPoint.x,
                                             celvix::FocusStripFactor(state_.CameraModel));
    ShowFocusWindow(celvix::FocusStripKind::Plain, left, 0);
}

void TForm1::ShowFocusStripVertical(int /*width*/, int /*height*/) {
    const int top = celvix::FocusWindowTop(state_.FocusPoint.y);
    ShowFocusWindow(celvix::FocusStripKind::Vertical, 0, top);
}

void TForm1::ShowFocusStripColor(int /*width*/, int /*height*/) {
    const int left = celvix::FocusWindowLeft(state_.FocusBuffer.Record().width, state_.FocusPoint.x, 4);
    ShowFocusWindow(celvix::FocusStripKind::Colour, left, 0);
}

void TForm1::ShowFocusWindow(celvix::FocusStripKind kind, int left, int top) {
    const celvix::FrameRecord& record = state_.FocusBuffer.Record();
    if (!record.Converted() && record.width > 0) {
        return;  // a frame on its way: the last window stays
    }
    const cv::Mat window = celvix::BuildFocusWindow(state_.FocusBuffer, state_.StretchLUT, kind, left, top);
    UpdateFocusAssistant(window);
    FocusBitmap =
        QImage(window.data, window.cols, window.rows, int(window.step), QImage::Format_BGR888).copy();
    focusBitmapBroken_ = record.broken;
    // Only the Focus view shows it: a live focus frame that ends after a switch to another mode
    // leaves that mode's picture alone.
    if (state_.ViewMode == "Focus") {
        PutOnView(FocusBitmap, focusBitmapBroken_);
    }
}

void TForm1::UpdateFocusAssistant(const cv::Mat& window) {
    celvix::StarInfo& info = state_.StarInfo;
    const cv::Mat star = celvix::MagnifyStar(window, state_.StarPos.x, state_.StarPos.y,
                                             state_.MagnifyNearest != 0, state_.ColorMapLUT, info);
    // The pens keep their place, so each frame adds one line to each history.
    Image5->Canvas().LineTo(state_.FocusPlotX, celvix::FwhmPlotY(info));
    Image6->Canvas().LineTo(state_.FocusPlotX, celvix::PeakPlotY(info));
    Label3->setText(QString::number(info.fwhm));
    Label4->setText(QString::number(info.peak));
    if (celvix::AdvanceFocusPlot(state_.FocusPlotX)) {
        ResetFocusHistory();
    }
    DrawRowProfile(info);
    ShowIplInImage(star, Image4);
}

void TForm1::ResetFocusHistory() {
    celvix::DrawGridBox(*Image5);
    celvix::DrawGridBox(*Image6);
    Image5->Canvas().SetPen(celvix::CanvasColour(kRed), kHistoryPenWidth);
    Image6->Canvas().SetPen(celvix::CanvasColour(kBlue), kHistoryPenWidth);
}

void TForm1::DrawRowProfile(const celvix::StarInfo& info) {
    celvix::PictureCanvas& canvas = Image3->Canvas();
    canvas.SetBrush(Qt::black);
    canvas.SetPen(celvix::CanvasColour(kGreen), 1);
    canvas.Rectangle(0, 0, kProfileBox, kProfileBox);
    canvas.MoveTo(0, 0);
    for (int i = 0; i < kProfileBox; ++i) {
        canvas.LineTo(i, std::min<int>(info.rowProfile[size_t(i)], kProfileBottom));
    }
    // The darkest level across, the peak's column, and the half-maximum crossings.
    canvas.SetPen(celvix::CanvasColour(kRed), 1);
    canvas.MoveTo(0, info.min);
    canvas.LineTo(kProfileBox, info.min);
    canvas.SetPen(celvix::CanvasColour(kYellow), 1);
    canvas.MoveTo(info.peakX, 0);
    canvas.LineTo(info.peakX, kProfileBottom);
    canvas.SetPen(celvix::CanvasColour(kRed), 1);
    for (const int x : {int(info.rowLeft), int(info.rowRight)}) {
        canvas.MoveTo(x, 0);
        canvas.LineTo(x, kProfileBottom);
    }
}

void TForm1::PrepareFocusAssistant() {
    ResetFocusHistory();
    PanelFocusAssistant->hide();
    // The pane's layout gives the bar its width from here on.
    Image8->resize(kDensityBarStartWidth, Image8->height());
}
