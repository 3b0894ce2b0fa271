// The image pane's layout, scroll bars and zoom, the navigator, the mouse handlers of the panes
// and the names of the controls that show no text.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

#include "app/main/MainWindow.h"
#include "app/view/ModelName.h"
#include "app/view/PaneLayout.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/RangeSlider.h"
#include "platform/widgets/ScrollTrackBar.h"
#include "platform/widgets/TrackBar.h"

namespace {

// The bars' own thickness; the layout gives their place and length.
constexpr int kBarThickness = 15;
// The density bar's and range slider's fixed heights and the group bar's fixed width.
// LayOutPaneFor adds the slider's height to its top edge to find where the group bar ends.
constexpr int kDensityBarHeight = 10;
constexpr int kRangeSliderHeight = 20;
constexpr int kGroupBarWidth = 205;

// The panes that are never zoomed.
constexpr int kFocusPaneWidth = 800;
// Image1MouseDown takes a star position only from a click inside this 800 by 200 area. Clicks
// outside it still redraw the focus pane.
constexpr int kFocusPaneHeight = 200;

// Each entry goes into the exclusive group, so checking one zoom entry unchecks the one checked
// before.
QAction* AddZoomItem(QMenu* menu, QActionGroup* group, const char* name, const char* caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    item->setCheckable(true);
    group->addAction(item);
    return item;
}

}  // namespace

// The scroll bars and the corner square are children of the central widget, so LayOutPaneFor
// places them in its coordinates beside Panel1.
void TForm1::BuildPaneControls() {
    QWidget* client = centralWidget();
    TrackBarH = new celvix::ScrollTrackBar(Qt::Horizontal, client);
    TrackBarH->setObjectName("TrackBarH");
    TrackBarV = new celvix::ScrollTrackBar(Qt::Vertical, client);
    TrackBarV->setObjectName("TrackBarV");
    Shape1 = new QFrame(client);
    Shape1->setObjectName("Shape1");
    Shape1->setFrameShape(QFrame::NoFrame);
    // Without mouse tracking, Qt sends move events only while a button is held, and the status bar
    // would not follow the pointer.
    Image1->setMouseTracking(true);
    setMinimumSize(celvix::kMinimumWindowWidth, celvix::kMinimumWindowHeight);
    BuildZoomMenu();
}

void TForm1::BuildZoomMenu() {
    Zoom1 = new QMenu("Zoom", this);
    Zoom1->setObjectName("Zoom1");
    Zoom1->menuAction()->setObjectName("Zoom1");
    // The Zoom menu is inserted just before the CameraSetup menu, so that menu must already be in
    // the menu bar when this runs.
    menuBar()->insertMenu(CameraSetup->menuAction(), Zoom1);
    auto* items = new QActionGroup(Zoom1);
    items->setExclusive(true);
    N111 = AddZoomItem(Zoom1, items, "N111", "1X");
    FitWindow1 = AddZoomItem(Zoom1, items, "FitWindow1", "Fit Window");
    N121 = AddZoomItem(Zoom1, items, "N121", "0.75X");
    N141 = AddZoomItem(Zoom1, items, "N141", "0.5X");
    N025X1 = AddZoomItem(Zoom1, items, "N025X1", "0.25X");
    N15X1 = AddZoomItem(Zoom1, items, "N15X1", "1.5X");
    N2X1 = AddZoomItem(Zoom1, items, "N2X1", "2X");
    // The check starts on 1X. The zoom value itself changes only through the entries' click
    // handlers.
    N111->setChecked(true);
}

// The picture boxes' press and move signals carry a QPoint. The lambdas split it into the x and y
// that the pane handlers take.
void TForm1::ConnectPaneHandlers() {
    using celvix::PictureBox;
    using celvix::handlers::Connect;
    Connect(UIPreview, &celvix::GroupBarGroup::opened, this, &TForm1::UIPreviewOpen);
    Connect(UIFocus, &celvix::GroupBarGroup::opened, this, &TForm1::UIFocusOpen);
    Connect(UICapture, &celvix::GroupBarGroup::opened, this, &TForm1::UICaptureOpen);
    Connect(TrackBarH, &celvix::ScrollTrackBar::valueChanged, this, &TForm1::TrackBarHChange);
    Connect(TrackBarV, &celvix::ScrollTrackBar::valueChanged, this, &TForm1::TrackBarVChange);
    Connect(Image1, &PictureBox::mousePressed, this,
            [this](const QPoint& at) { Image1MouseDown(at.x(), at.y()); });
    Connect(Image1, &PictureBox::mouseMoved, this,
            [this](const QPoint& at) { Image1MouseMove(at.x(), at.y()); });
    Connect(Image3, &PictureBox::mousePressed, this,
            [this](const QPoint& at) { Image3MouseDown(at.x(), at.y()); });
    Connect(Image4, &PictureBox::doubleClicked, this, &TForm1::Image4DblClick);
    Connect(MenuSaveImageAreaOnly, &QAction::triggered, this, &TForm1::MenuSaveImageAreaOnlyClick);
    Connect(N111, &QAction::triggered, this, &TForm1::N111Click);
    Connect(FitWindow1, &QAction::triggered, this, &TForm1::FitWindow1Click);
    Connect(N121, &QAction::triggered, this, &TForm1::N121Click);
    Connect(N141, &QAction::triggered, this, &TForm1::N141Click);
    Connect(N025X1, &QAction::triggered, this, &TForm1::N025X1Click);
    Connect(N15X1, &QAction::triggered, this, &TForm1::N15X1Click);
    Connect(N2X1, &QAction::triggered, this, &TForm1::N2X1Click);
}

// These controls show no caption of their own, so an accessible name is the only text that
// assistive tools can announce for them.
void TForm1::NameTextlessControls() {
    const std::pair<QWidget*, const char*> names[] = {
        {PreviewGainBar, "Preview gain"},
        {PreviewOffsetBar, "Preview offset"},
        {PreviewExpBar, "Preview exposure"},
        {FocusGainBar, "Focus gain"},
        {FocusOffsetBar, "Focus offset"},
        {FocusExpBar, "Focus exposure"},
        {CaptureGainBar, "Capture gain"},
        {CaptureOffsetBar, "Capture offset"},
        {CaptureExpBar, "Capture exposure"},
        {ProgressBarCaptureTime, "Exposure progress"},
        {ProgressBarCapture, "Download progress"},
        {Image2, "Histogram"},
        {LineW, "White point marker"},
        {LineB, "Black point marker"},
        {TrackBarWPOS, "White point"},
        {TrackBarBPOS, "Black point"},
        {Panel1, "Image pane"},
        {Image1, "Image"},
        {TrackBarH, "Horizontal scroll"},
        {TrackBarV, "Vertical scroll"},
        {Image8, "Density bar"},
        {AdvRangeSlider1, "Black and white points"},
    };
    for (const auto& [control, name] : names) {
        control->setAccessibleName(name);
    }
}

void TForm1::FitGroupControls() {
    // Buttons in a row share the bar's width down to what their captions need.
    for (QPushButton* button : {ButtonCross, ButtonGrid, ButtonCircle, ButtonAutoStretch}) {
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
    }
    AutoStretchList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (celvix::GroupBarGroup* group : {UIPreview, UIFocus, UICapture}) {
        // The mode groups keep a 6-pixel margin on every side.
        group->Content()->layout()->setContentsMargins(6, 6, 6, 6);
    }
    // The histogram plot and the navigator are as wide as the bar allows.
    for (celvix::GroupBarGroup* group : {UIHistgram, UIScreenView}) {
        group->Content()->layout()->setContentsMargins(0, 6, 0, 6);
    }
}

// --- Layout ---

void TForm1::resizeEvent(QResizeEvent* event) {
    // The base class handles the event first. The layout then uses the size carried by the event.
    QMainWindow::resizeEvent(event);
    FormCanResize(event->size().width(), event->size().height());
}

void TForm1::FormCanResize(int newWidth, int newHeight) {
    LayOutPaneFor(newWidth, newHeight);
}

// Lays the pane out again at the current window size, so the scroll ranges follow a picture whose
// size has changed.
void TForm1::ScrollBoxChanged() {
    LayOutPaneFor(width(), height());
}

// LayOutPane gives the pane's rectangles for the window size. The scroll settings are worked out
// only after the widgets have been placed, because ScrollBarFor reads the sizes that setGeometry
// has just given Panel1 and the bars.
void TForm1::LayOutPaneFor(int windowWidth, int windowHeight) {
    const celvix::PaneLayout layout = celvix::LayOutPane(windowWidth, windowHeight);
    Panel1->setGeometry(layout.panel.x, layout.panel.y, layout.panel.width, layout.panel.height);
    TrackBarV->setGeometry(layout.barV.x, layout.barV.y, kBarThickness, layout.barVLength);
    TrackBarH->setGeometry(layout.barH.x, layout.barH.y, layout.barHLength, kBarThickness);
    Image8->setGeometry(layout.densityBar.x, layout.densityBar.y, layout.densityBarWidth, kDensityBarHeight);
    AdvRangeSlider1->setGeometry(layout.rangeSlider.x, layout.rangeSlider.y, layout.rangeSliderWidth,
                                 kRangeSliderHeight);
    Shape1->setGeometry(layout.corner.x, layout.corner.y, kBarThickness, kBarThickness);
    GroupBar1->setGeometry(0, 0, kGroupBarWidth, layout.rangeSlider.y + kRangeSliderHeight);

    // Worked example: the ranges compare the visible panel with the whole picture along each axis.
    // A picture narrower than the panel gets a disabled bar.
    const celvix::ScrollBarSetting horizontal =
        celvix::ScrollBarFor(Panel1->width(), Image1->width(), TrackBarH->width());
    const celvix::ScrollBarSetting vertical =
        celvix::ScrollBarFor(Panel1->height(), Image1->height(), TrackBarV->height());
    // A disabled vertical bar stands at the top; when the picture outgrows the panel again, the
    // view starts there.
    const bool verticalWasEnabled = TrackBarV->isEnabled();
    // The ranges are set before any position, so the positions below are read and set within the
    // new range.
    TrackBarH->SetRange(0, horizontal.maximum);
    TrackBarV->SetRange(0, vertical.maximum);
    if (vertical.enabled && !verticalWasEnabled) {
        TrackBarV->SetPosition(vertical.maximum);
    }
    TrackBarH->SetThumbWidth(horizontal.thumb);
    TrackBarV->SetThumbWidth(vertical.thumb);
    TrackBarH->setEnabled(horizontal.enabled);
    TrackBarV->setEnabled(vertical.enabled);
    // When the bar is disabled, the picture snaps back to its left edge and the bar to 0, its
    // leftmost place.
    if (horizontal.enabled) {
        // The picture follows the bar also when a new range moved the bar's position.
        TrackBarHChange();
    } else {
        Image1->move(0, Image1->y());
        TrackBarH->SetPosition(0);
    }
    if (vertical.enabled) {
        TrackBarVChange();
    } else {
        Image1->move(Image1->x(), 0);
        // On the vertical bar, the maximum is the top. This matches the offset rule in
        // TrackBarVChange.
        TrackBarV->SetPosition(TrackBarV->maximum());
    }
}

// Horizontal position 0 and vertical position maximum both mean an offset of 0, which is the
// picture's top-left corner.
void TForm1::ScrollViewToTopLeft() {
    TrackBarH->SetPosition(0);
    TrackBarV->SetPosition(TrackBarV->maximum());
}

void TForm1::TrackBarHChange() {
    if (TrackBarH->isEnabled()) {
        // Position p shifts the picture p pixels to the left. For example, p = 120 puts column 120
        // at the panel's left edge.
        Image1->move(-TrackBarH->Position(), Image1->y());
    }
}

void TForm1::TrackBarVChange() {
    if (TrackBarV->isEnabled()) {
        // The vertical bar runs upside down: the offset is position minus maximum. With a maximum
        // of 300, position 300 gives y = 0 (the top), and position 100 gives y = -200, which shows
        // the lower part.
        Image1->move(Image1->x(), TrackBarV->Position() - TrackBarV->maximum());
    }
}

// --- Zoom of the capture pane ---

void TForm1::SetZoom(double zoom) {
    // The zoom is stored before the redraw, so the capture picture is drawn again under the new
    // value.
    state_.ViewZoom = zoom;
    ShowCaptureImage(state_.FrameWidth, state_.FrameHeight);
}

void TForm1::N111Click() {
    SetZoom(1.0);
}

void TForm1::FitWindow1Click() {
    // A frame without a size keeps the zoom in force.
    if (const std::optional<double> zoom =
            celvix::FitWindowZoom(Panel1->width(), Panel1->height(), state_.FrameWidth, state_.FrameHeight)) {
        SetZoom(*zoom);
    }
}

void TForm1::N121Click() {
    SetZoom(0.75);
}

void TForm1::N141Click() {
    SetZoom(0.5);
}

void TForm1::N025X1Click() {
    SetZoom(0.25);
}

void TForm1::N15X1Click() {
    SetZoom(1.5);
}

void TForm1::N2X1Click() {
    SetZoom(2.0);
}

// Changing the area-only option redraws the capture pane only while that group is open.
// SaveCaptureFits reads the option's check state again when it saves.
void TForm1::MenuSaveImageAreaOnlyClick() {
    if (UICapture->Opened()) {
        ShowCaptureImage(state_.FrameWidth, state_.FrameHeight);
    }
}

// --- Navigator ---

void TForm1::ShowNavigator(int areaWidth, int areaHeight, int centreX, int centreY) {
    // An empty result from DrawNavigator leaves Image3 with the picture it already shows.
    const cv::Mat shown = celvix::DrawNavigator(state_.ThumbImage, areaWidth, areaHeight, centreX, centreY);
    if (!shown.empty()) {
        ShowIplInImage(shown, Image3);
    }
}

// Only the capture view pans from the navigator. PanFromNavigator turns the click into scroll
// positions from the panel and picture sizes. It gets the vertical maximum because that bar is
// inverted, and it gives nothing when the click cannot pan.
void TForm1::Image3MouseDown(int x, int y) {
    if (state_.ViewMode != "Capture") {
        return;
    }
    const std::optional<celvix::NavigatorPan> pan =
        celvix::PanFromNavigator(cv::Point(x, y), cv::Size(Panel1->width(), Panel1->height()),
                                 cv::Size(Image1->width(), Image1->height()), TrackBarV->maximum());
    if (!pan) {
        return;
    }
    // The navigator is redrawn centred on the click before the bars move to the matching
    // positions.
    ShowNavigator(pan->areaWidth, pan->areaHeight, x, y);
    TrackBarH->SetPosition(pan->positionH);
    TrackBarV->SetPosition(pan->positionV);
}

// --- The panes' mouse handlers ---

void TForm1::Image1MouseDown(int x, int y) {
    // A frame width of 0 means no frame has been taken, so clicks are ignored.
    if (state_.FrameWidth == 0) {
        return;
    }
    if (state_.ViewMode == "Preview") {
        // The click is clamped to the frame, then stored as the focus point, and the preview is
        // redrawn around it.
        const cv::Point point =
            celvix::ClampFocusPoint(cv::Point(x, y), state_.FrameWidth, state_.FrameHeight);
        state_.FocusPoint = {point.x, point.y};
        ShowPreviewImage(state_.FrameWidth, state_.FrameHeight, 200, 100, point.x, point.y);
    } else if (state_.ViewMode == "Focus") {
        if (x < kFocusPaneWidth && y < kFocusPaneHeight) {
            state_.StarPos = {x, y};
        }
        RedrawFocusPane();
    }
}

void TForm1::Image1MouseMove(int x, int y) {
    // The capture pane may be zoomed: the position is told in the frame's pixels.
    if (state_.ViewMode == "Capture" && state_.ViewZoom > 0) {
        // The division turns screen pixels into frame pixels and truncates. At zoom 0.5, x = 100
        // becomes 200; at zoom 2, x = 301 becomes 150. The check on ViewZoom being greater than 0
        // keeps the division off zero.
        x = static_cast<int>(x / state_.ViewZoom);
        y = static_cast<int>(y / state_.ViewZoom);
    }
    StatusBar1->SetPanelText(0, QString("X=%1 Y=%2").arg(x).arg(y));
}

void TForm1::Image4DblClick() {
    // The flag flips between 0 and 1, and any other value becomes 0. The focus pane is then drawn
    // again with the new setting.
    state_.MagnifyNearest = state_.MagnifyNearest == 0 ? 1 : 0;
    RedrawFocusPane();
}

// Every redraw shows the focus frame as the model's focus routine showed it: the ZEV7 family's
// strip is cut by the focus point's row, the colour models' strips are demosaiced.
void TForm1::RedrawFocusPane() {
    const std::string& model = state_.CameraModel;
    using celvix::ModelNameIs;
    if (ModelNameIs(model, "ZEV7") || ModelNameIs(model, "ZEV7PRO")) {
        ShowFocusStripVertical(state_.FrameWidth, state_.FrameHeight);
    } else if (ModelNameIs(model, "ZEV2") || ModelNameIs(model, "ZEV6") || ModelNameIs(model, "ZEV6PRO") ||
               ModelNameIs(model, "ZEV5L")) {
        ShowFocusStripColor(state_.FrameWidth, state_.FrameHeight);
    } else {
        // Models not named above use the plain strip.
        ShowFocusStrip(state_.FrameWidth, state_.FrameHeight);
    }
}
