// The mode groups of the group bar. Opening one switches the whole view to its mode: the other
// groups close, the other mode's live loop stops, the mode's own black and white points come
// back, the model's frame size for the mode is set and the frame in the mode's buffer is drawn.
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

#include "app/main/CameraModels.h"
#include "app/main/MainWindow.h"
#include "app/view/FrameRender.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/RangeSlider.h"
#include "platform/widgets/ScrollTrackBar.h"
#include "platform/widgets/TrackBar.h"

namespace {

using celvix::models::FrameSize;

constexpr int kFocusPaneWidth = 800;
constexpr int kFocusPaneHeight = 200;

// The size the model's row gives the mode; none keeps the size in force.
std::optional<FrameSize> ModeFrame(const TForm1& form, const celvix::AppState& state,
                                   celvix::ModeIndex mode) {
    const celvix::models::ModelProfile* profile = celvix::models::FindModel(state.CameraModel);
    if (profile == nullptr) {
        return std::nullopt;
    }
    switch (mode) {
        case celvix::kPreviewMode:
            return profile->view.preview;
        case celvix::kFocusMode:
            return profile->view.focus;
        case celvix::kCaptureMode:
            break;
    }
    const QRadioButton* const bins[] = {form.RadioButtonBin11, form.RadioButtonBin22, form.RadioButtonBin33,
                                        form.RadioButtonBin44};
    for (size_t i = 0; i < std::size(bins); ++i) {
        if (bins[i]->isChecked()) {
            return profile->view.capture[i];
        }
    }
    return std::nullopt;
}

void ApplyModeFrame(const TForm1& form, celvix::AppState& state, celvix::ModeIndex mode) {
    if (const std::optional<FrameSize> frame = ModeFrame(form, state, mode)) {
        state.FrameWidth = frame->width;
        state.FrameHeight = frame->height;
    }
}

}  // namespace

void TForm1::UIPreviewOpen() {
    UIFocus->SetOpened(false);
    UICapture->SetOpened(false);
    state_.ViewMode = "Preview";
    UIScreenView->SetCaption("Screen View");
    Zoom1->setEnabled(false);
    PanelFocusAssistant->hide();
    state_.LiveFocusOn = 0;
    ButtonLiveFocus->SetDown(false);
    LabelPreviewExp->setText(QString("Exposure:%1ms").arg(PreviewExpBar->Position()));
    RestoreModeLevels(celvix::kPreviewMode);
    ApplyModeFrame(*this, state_, celvix::kPreviewMode);
    ShowPreviewPane();
}

void TForm1::UIFocusOpen() {
    UICapture->SetOpened(false);
    UIPreview->SetOpened(false);
    state_.ViewMode = "Focus";
    UIScreenView->SetCaption("Focus Profile");
    Zoom1->setEnabled(false);
    PanelFocusAssistant->show();
    PanelFocusAssistant->raise();
    state_.LivePreviewOn = 0;
    ButtonLivePreview->SetDown(false);
    LabelFocusGain->setText(QString("Gain:%1").arg(FocusGainBar->Position()));
    LabelFocusOffset->setText(QString("Offset:%1").arg(FocusOffsetBar->Position()));
    LabelFocusExp->setText(QString("Exposure:%1ms").arg(FocusExpBar->Position()));
    RestoreModeLevels(celvix::kFocusMode);
    ApplyModeFrame(*this, state_, celvix::kFocusMode);
    ShowFocusPane();
}

void TForm1::UICaptureOpen() {
    UIPreview->SetOpened(false);
    UIFocus->SetOpened(false);
    state_.ViewMode = "Capture";
    UIScreenView->SetCaption("Screen View");
    Zoom1->setEnabled(true);
    PanelFocusAssistant->hide();
    state_.LivePreviewOn = 0;
    state_.LiveFocusOn = 0;
    ButtonLiveFocus->SetDown(false);
    LabelCaptureGain->setText(QString("Gain:%1").arg(CaptureGainBar->Position()));
    LabelCaptureOffset->setText(QString("Offset:%1").arg(CaptureOffsetBar->Position()));
    RestoreModeLevels(celvix::kCaptureMode);
    ApplyModeFrame(*this, state_, celvix::kCaptureMode);
    ShowCapturePane();
}

// The points go back on the bars, their markers and the range slider, and the table is rebuilt
// from them; they are not stored again and no point handler runs.
void TForm1::RestoreModeLevels(celvix::ModeIndex mode) {
    const celvix::ModeLevelPair levels = state_.ModeLevels[size_t(mode)];
    AdvRangeSlider1->SetPositionRight(levels.White);
    AdvRangeSlider1->SetPositionLeft(levels.Black);
    TrackBarWPOS->SetPosition(levels.White);
    TrackBarBPOS->SetPosition(levels.Black);
    // The markers follow the stored points even where a bar's range holds the position back.
    TrackBarWPOSChange();
    TrackBarBPOSChange();
    BuildStretchLUT(levels.White, levels.Black);
}

// The pane of each mode starts at the view's top left with the mode's frame size; the renderers
// then draw the buffer's frame at its own size.
void TForm1::ShowPreviewPane() {
    const int width = state_.FrameWidth;
    const int height = state_.FrameHeight;
    Image1->resize(width, height);
    ScrollBoxChanged();
    ScrollViewToTopLeft();
    PreviewBitmap = BlackBitmap(width, height);
    if (!celvix::IsDrawable(state_.PreviewBuffer)) {
        // No preview yet: the pane is black at the mode's size.
        previewPlain_ = cv::Mat(height, width, CV_8UC3, cv::Scalar::all(0));
        previewPlainBroken_ = false;
    }
    ShowPreviewImage(width, height, 200, 100, state_.FocusPoint.x, state_.FocusPoint.y);
    UpdateHistogram(width, height, state_.PreviewBuffer);
}

void TForm1::ShowFocusPane() {
    Image1->resize(kFocusPaneWidth, kFocusPaneHeight);
    PutOnView(FocusBitmap, focusBitmapBroken_);
    ScrollBoxChanged();
    Image1->move(0, 0);
    if (FocusBitmap.size() != QSize(kFocusPaneWidth, kFocusPaneHeight)) {
        FocusBitmap = BlackBitmap(kFocusPaneWidth, kFocusPaneHeight);
        focusBitmapBroken_ = false;
        PutOnView(FocusBitmap, focusBitmapBroken_);
    }
    RedrawFocusPane();
    UpdateHistogram(state_.FrameWidth, state_.FrameHeight, state_.FocusBuffer);
}

void TForm1::ShowCapturePane() {
    const int width = state_.FrameWidth;
    const int height = state_.FrameHeight;
    Image1->resize(width, height);
    ScrollBoxChanged();
    ScrollViewToTopLeft();
    Image1->ClearPicture();
    CaptureBitmap = QImage();
    CaptureBitmap = BlackBitmap(width, height);
    captureBitmapBroken_ = false;
    ShowCaptureImage(width, height);
    UpdateHistogram(width, height, state_.CaptureBuffer);
}
