/*
 * Builds the main window's controls in code and connects their handlers. The constructor first
 * makes the menus, then the central widget with the side bar of groups (preview, focus, capture,
 * histogram, screen view). It then places the image panel and the hidden focus assistant panel,
 * and adds the status bar and a timer. Handlers are connected only after that, once every widget
 * they use exists. Each control gets an object name equal to its member name through Named,
 * AddItem or AddMenu. A callback registered at the end queues close() when closePending_ is set,
 * and the destructor removes that callback.
 */
#include "app/main/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/widgets/EventPump.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/TrackBar.h"

// The destructor clears this only while it still points at the window being destroyed.
TForm1* Form1 = nullptr;

namespace {

// Caption colours of the value labels: grey for gain and offset, green for exposure.
const QColor kGrey(128, 128, 128);
const QColor kGreen(0, 128, 0);

// Widths of the status bar's panels: 0 frame size or pointer, 1 exposure progress, 5 sensor
// temperature, 6 the FITS rename warning.
const std::vector<int> kStatusPanelWidths = {110, 160, 80, 80, 80, 70, 300};

// Sets the Qt object name and passes the same pointer back, so making, naming and storing a widget
// fit in one expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// The action is named as well as captioned, so it can be found by name like the widgets.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

// Names both the popup menu and the action that stands for it in the menu bar, so a lookup by name
// finds either one.
QMenu* AddMenu(QMenuBar* bar, const char* name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

// Only WindowText is recoloured, so the text changes colour and the label's background keeps its
// palette colour.
QLabel* ValueLabel(QWidget* parent, const char* name, const QString& caption, const QColor& colour) {
    auto* label = Named(new QLabel(caption, parent), name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

celvix::TrackBar* Bar(QWidget* parent, const char* name, int minimum, int maximum, int position) {
    return Named(new celvix::TrackBar(Qt::Horizontal, minimum, maximum, position, parent), name);
}

// Every glyph button is made with the glyph named BMP_UP loaded.
celvix::GlyphButton* Glyph(QWidget* parent, const char* name, const QString& caption) {
    auto* button = Named(new celvix::GlyphButton(caption, parent), name);
    button->LoadGlyph("BMP_UP");
    return button;
}

// A marker over the histogram plot: a vertical line 7 pixels in from its left edge, so that
// Left = position x width / 65536 - 7 puts the line at the position.
class MarkerLine : public QWidget {
  public:
    // Mouse events go through to the widgets beneath, so a marker laid over the plot never catches
    // clicks meant for it.
    MarkerLine(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setPen(colour_);
        // Column 7 is the middle of the 15-pixel-wide widget, so the line always sits at the
        // widget's left edge plus 7.
        painter.drawLine(7, 0, 7, height() - 1);
    }

  private:
    QColor colour_;
};

// For example, a position of 32768 on the 192-pixel plot gives Left = 32768 × 192 / 65536 − 7 =
// 89, and the line is drawn at x 96.
QWidget* MakeMarkerLine(const QColor& colour, QWidget* parent) {
    auto* line = new MarkerLine(colour, parent);
    // Left −7 puts the line at x 0 of the plot to start with. The height of 130 matches the
    // plot's, so the line spans it top to bottom.
    line->setGeometry(-7, 0, 15, 130);
    return line;
}

}  // namespace

// The order of calls matters. BuildGroups creates the central widget that Panel1 and the focus
// assistant panel are parented to. Panel1 must be placed before BuildFocusAssistantPanel reads its
// x. Handlers are connected last, when every widget they reach exists.
TForm1::TForm1(celvix::AppState& state, QWidget* parent) : QMainWindow(parent), state_(state) {
    setObjectName("Form1");
    setWindowTitle("Form1");
    resize(1280, 900);
    BuildMenus();
    BuildGroups();

    Panel1 = Named(new QFrame(centralWidget()), "Panel1");
    Panel1->setFrameShape(QFrame::StyledPanel);
    // Sized from the 1280 × 900 set above: 1040 × 780, starting at x 207, just right of the
    // 205-pixel group bar.
    Panel1->setGeometry(207, 0, width() - 240, height() - 120);
    BuildViewControls();
    BuildPaneControls();
    BuildFocusAssistantPanel();
    NameTextlessControls();
    FitGroupControls();

    StatusBar1 = Named(new celvix::PanelStatusBar(kStatusPanelWidths, this), "StatusBar1");
    setStatusBar(StatusBar1);

    Timer1 = Named(new celvix::AppTimer(1000, true, this), "Timer1");
    celvix::handlers::Connect(Timer1, &celvix::AppTimer::timeout, this, &TForm1::Timer1Timer);

    ConnectExposureHandlers();
    ConnectMenuHandlers();
    ConnectLanguageHandlers();
    ConnectViewHandlers();
    ConnectAutoStretchHandlers();
    ConnectColourMapHandlers();
    ConnectCameraHandlers();
    ConnectSaveHandlers();
    ConnectStopHandler();
    ConnectCaptureHandler();
    ConnectPreviewHandlers();
    ConnectPaneHandlers();
    ConnectToolHandlers();
    ConnectFocusHandlers();
    ConnectLiveHandlers();
    // The id is kept so the destructor can remove this callback. When closePending_ is set, the
    // callback does not close at once: close() is queued and runs later from the event loop,
    // outside whatever call ran the callback.
    afterHandlersId_ = celvix::handlers::AfterOutermost([this] {
        if (closePending_) {
            QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
        }
    });
}

TForm1::~TForm1() {
    // Removed first, so the callback can never run with a pointer to a window that no longer
    // exists.
    celvix::handlers::RemoveAfterOutermost(afterHandlersId_);
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

void TForm1::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");

    File1 = AddMenu(bar, "File1", "File");
    Open1 = AddItem(File1, "Open1", "Open");
    Save1 = AddItem(File1, "Save1", "Save FIT");
    SaveBMP1 = AddItem(File1, "SaveBMP1", "Save BMP");
    SaveJPG1 = AddItem(File1, "SaveJPG1", "Save JPG");
    // Checkable, so the item's checked state is itself the option's value.
    MenuSaveImageAreaOnly = AddItem(File1, "MenuSaveImageAreaOnly", "Ignore Overscan Area");
    MenuSaveImageAreaOnly->setCheckable(true);
    MenuFITHeaderEditor = AddItem(File1, "MenuFITHeaderEditor", "FIT Header Editor");
    File1->addSeparator();
    Exit1 = AddItem(File1, "Exit1", "Exit");

    Camera1 = AddMenu(bar, "Camera1", "Camera");
    ScanCamera1 = AddItem(Camera1, "ScanCamera1", "Scan Camera");
    BuildCameraMenu();

    ImageProcess1 = AddMenu(bar, "ImageProcess1", "Image Process");
    BatchProcess1 = AddItem(ImageProcess1, "BatchProcess1", "Batch Process");
    NoiseAnalyze1 = AddItem(ImageProcess1, "NoiseAnalyze1", "Noise Analyze");
    NoiseAnalyze1->setCheckable(true);
    MenuColorCamera = AddItem(ImageProcess1, "MenuColorCamera", "Color Camera");
    MenuColorCamera->setCheckable(true);

    CameraSetup = AddMenu(bar, "CameraSetup", "Camera Setup");
    Favorite1 = AddItem(CameraSetup, "Favorite1", "Favorite");
    TempControl1 = AddItem(CameraSetup, "TempControl1", "Temp Control");
    BuildToolMenus();

    Planer1 = AddMenu(bar, "Planer1", "Planner");
    ShowPlanertable1 = AddItem(Planer1, "ShowPlanertable1", "Show Planner table");

    Language1 = AddMenu(bar, "Language1", "Language");
    English1 = AddItem(Language1, "English1", "English");
    Chinese1 = AddItem(Language1, "Chinese1", QString::fromUtf8("简体中文"));
    France1 = AddItem(Language1, "France1", "France");
    Spain1 = AddItem(Language1, "Spain1", "Spain");
    Russia1 = AddItem(Language1, "Russia1", "Russia");
    Germany1 = AddItem(Language1, "Germany1", "Germany");
    // France, Spain and Russia are listed but disabled. LanguageByName knows only "English",
    // "Chinese" and "Germany".
    for (QAction* unused : {France1, Spain1, Russia1}) {
        unused->setEnabled(false);
    }

    Help1 = AddMenu(bar, "Help1", "Help");
    About1 = AddItem(Help1, "About1", "About");

    // Pops up on a right click over the capture exposure label or bar (see BuildCaptureGroup). Its
    // captions are exposure times, e.g. N300s1 shows "5min".
    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    N1s1 = AddItem(PopupMenu1, "N1s1", "1s");
    N5s1 = AddItem(PopupMenu1, "N5s1", "5s");
    N10s1 = AddItem(PopupMenu1, "N10s1", "10s");
    N30s1 = AddItem(PopupMenu1, "N30s1", "30s");
    N60s1 = AddItem(PopupMenu1, "N60s1", "60s");
    N120s1 = AddItem(PopupMenu1, "N120s1", "120s");
    N180s1 = AddItem(PopupMenu1, "N180s1", "180s");
    N240s1 = AddItem(PopupMenu1, "N240s1", "240s");
    N300s1 = AddItem(PopupMenu1, "N300s1", "5min");
    N600s1 = AddItem(PopupMenu1, "N600s1", "10min");
    N15min1 = AddItem(PopupMenu1, "N15min1", "15min");
    N30min1 = AddItem(PopupMenu1, "N30min1", "30min");
    N0s1 = AddItem(PopupMenu1, "N0s1", "0s");

    PopupMenu2 = Named(new QMenu(this), "PopupMenu2");
    SaveImage1 = AddItem(PopupMenu2, "SaveImage1", "Save FIT");
    SaveBMP2 = AddItem(PopupMenu2, "SaveBMP2", "Save BMP");
    SaveJPG2 = AddItem(PopupMenu2, "SaveJPG2", "Save JPG");
    GoFocusCenter1 = AddItem(PopupMenu2, "GoFocusCenter1", "Go Focus Center");
}

void TForm1::BuildGroups() {
    // The central widget must exist before anything is parented to it. setCentralWidget makes the
    // window its owner.
    auto* central = new QWidget(this);
    central->setObjectName("ClientArea");
    setCentralWidget(central);
    GroupBar1 = Named(new celvix::GroupBar(central), "GroupBar1");
    // 205 pixels wide, so Panel1 at x 207 starts just to its right.
    GroupBar1->setGeometry(0, 0, 205, 780);
    UIPreview = GroupBar1->AddGroup("UIPreview", "Preview", 225);
    UIFocus = GroupBar1->AddGroup("UIFocus", "Focus", 190);
    UICapture = GroupBar1->AddGroup("UICapture", "Capture", 300);
    UIHistgram = GroupBar1->AddGroup("UIHistgram", "Histogram", 250);
    UIScreenView = GroupBar1->AddGroup("UIScreenView", "Screen View", 140);
    BuildPreviewGroup();
    BuildFocusGroup();
    BuildCaptureGroup();
    BuildHistogramGroup();
    BuildScreenViewGroup();
}

void TForm1::BuildPreviewGroup() {
    QWidget* content = UIPreview->Content();
    auto* layout = new QVBoxLayout(content);
    LabelPreviewGain = ValueLabel(content, "LabelPreviewGain", "Gain", kGrey);
    PreviewGainBar = Bar(content, "PreviewGainBar", 0, 63, 0);
    LabelPreviewOffset = ValueLabel(content, "LabelPreviewOffset", "Offset", kGrey);
    // Offset bars run 0 to 255 and start at 130; gain bars run 0 to 63 and start at 0.
    PreviewOffsetBar = Bar(content, "PreviewOffsetBar", 0, 255, 130);
    LabelPreviewExp = ValueLabel(content, "LabelPreviewExp", "Exposure", kGreen);
    PreviewExpBar = Bar(content, "PreviewExpBar", 1, 10000, 1);
    ButtonSnap = Glyph(content, "ButtonSnap", "Preview");
    ButtonLivePreview = Glyph(content, "ButtonLivePreview", "Live");
    // Added top to bottom, each label directly above its bar.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{LabelPreviewGain, PreviewGainBar, LabelPreviewOffset,
                                         PreviewOffsetBar, LabelPreviewExp, PreviewExpBar}) {
        layout->addWidget(widget);
    }
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(ButtonSnap);
    buttons->addWidget(ButtonLivePreview);
    layout->addLayout(buttons);
    ProgressBarPreviewTime = Named(new QProgressBar(content), "ProgressBarPreviewTime");
    ProgressBarPreviewTime->setAccessibleName("Preview exposure");
    ProgressBarPreview = Named(new QProgressBar(content), "ProgressBarPreview");
    ProgressBarPreview->setAccessibleName("Preview download");
    // Both bars run 0 to 100 and start empty.
    for (QProgressBar* progress : {ProgressBarPreviewTime, ProgressBarPreview}) {
        progress->setRange(0, 100);
        progress->setValue(0);
        layout->addWidget(progress);
    }
    // The overlays' captions are their state: the off word or the on symbol.
    ButtonCross = Named(new QPushButton("Cross", content), "ButtonCross");
    ButtonGrid = Named(new QPushButton("Grid", content), "ButtonGrid");
    ButtonCircle = Named(new QPushButton("Circle", content), "ButtonCircle");
    auto* overlays = new QHBoxLayout();
    for (QPushButton* button : {ButtonCross, ButtonGrid, ButtonCircle}) {
        overlays->addWidget(button);
    }
    layout->addLayout(overlays);
}

void TForm1::BuildFocusGroup() {
    QWidget* content = UIFocus->Content();
    auto* layout = new QVBoxLayout(content);
    LabelFocusGain = ValueLabel(content, "LabelFocusGain", "Gain", kGrey);
    FocusGainBar = Bar(content, "FocusGainBar", 0, 63, 0);
    LabelFocusOffset = ValueLabel(content, "LabelFocusOffset", "Offset", kGrey);
    FocusOffsetBar = Bar(content, "FocusOffsetBar", 0, 255, 130);
    LabelFocusExp = ValueLabel(content, "LabelFocusExp", "Exposure", kGreen);
    // The focus exposure bar stops at 3600, while the preview one runs to 10000.
    FocusExpBar = Bar(content, "FocusExpBar", 1, 3600, 100);
    ButtonFocus = Glyph(content, "ButtonFocus", "Focus");
    ButtonLiveFocus = Glyph(content, "ButtonLiveFocus", "Live");
    for (QWidget* widget : std::initializer_list<QWidget*>{LabelFocusGain, FocusGainBar, LabelFocusOffset,
                                                           FocusOffsetBar, LabelFocusExp, FocusExpBar}) {
        layout->addWidget(widget);
    }
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(ButtonFocus);
    buttons->addWidget(ButtonLiveFocus);
    layout->addLayout(buttons);
}

void TForm1::BuildCaptureGroup() {
    QWidget* content = UICapture->Content();
    auto* layout = new QVBoxLayout(content);
    LabelCaptureGain = ValueLabel(content, "LabelCaptureGain", "Gain", kGrey);
    CaptureGainBar = Bar(content, "CaptureGainBar", 0, 63, 0);
    LabelCaptureOffset = ValueLabel(content, "LabelCaptureOffset", "Offset", kGrey);
    CaptureOffsetBar = Bar(content, "CaptureOffsetBar", 0, 255, 130);
    LabelCaptureExp = ValueLabel(content, "LabelCaptureExp", "Exposure", kGreen);
    // Bold and 1.4 times the point size, e.g. 9 pt becomes 12.6 pt, so the capture exposure stands
    // out from the other value labels.
    QFont expFont = LabelCaptureExp->font();
    expFont.setBold(true);
    expFont.setPointSizeF(expFont.pointSizeF() * 1.4);
    LabelCaptureExp->setFont(expFont);
    LabelCaptureExp->setToolTip("Right click for fast set");
    // With CustomContextMenu a right click emits customContextMenuRequested instead of showing a
    // default menu. The connections below open PopupMenu1 from it.
    LabelCaptureExp->setContextMenuPolicy(Qt::CustomContextMenu);
    ButtonUnitCapture = Named(new QPushButton("ms", content), "ButtonUnitCapture");
    ButtonUnitCapture->setFixedWidth(32);
    // Unlike the preview and focus exposure bars, this one starts its range at 0.
    CaptureExpBar = Bar(content, "CaptureExpBar", 0, 3600, 100);
    CaptureExpBar->setContextMenuPolicy(Qt::CustomContextMenu);
    for (QWidget* source : std::initializer_list<QWidget*>{LabelCaptureExp, CaptureExpBar}) {
        // Each lambda captures its own source widget. The point arrives in that widget's
        // coordinates and is mapped to global ones before popup.
        connect(source, &QWidget::customContextMenuRequested, this,
                [this, source](const QPoint& at) { PopupMenu1->popup(source->mapToGlobal(at)); });
    }

    RadioButtonBin11 = Named(new QRadioButton("1X1", content), "RadioButtonBin11");
    RadioButtonBin22 = Named(new QRadioButton("2X2", content), "RadioButtonBin22");
    RadioButtonBin33 = Named(new QRadioButton("3X3", content), "RadioButtonBin33");
    RadioButtonBin44 = Named(new QRadioButton("4X4", content), "RadioButtonBin44");
    // 1X1 starts checked. The four radio buttons share one parent, so Qt's auto-exclusivity keeps
    // at most one of them checked.
    RadioButtonBin11->setChecked(true);
    CheckBoxSpeed = Named(new QCheckBox("High Speed Readout", content), "CheckBoxSpeed");
    CheckBoxSpeed->setChecked(true);
    ButtonCapture = Glyph(content, "ButtonCapture", "Capture");
    ButtonCapture->SetGroupIndex(1);
    ButtonStop = Glyph(content, "ButtonStop", "STOP");
    ProgressBarCaptureTime = Named(new QProgressBar(content), "ProgressBarCaptureTime");
    ProgressBarCapture = Named(new QProgressBar(content), "ProgressBarCapture");
    ProgressBarCaptureTime->setAccessibleName("Capture exposure");
    ProgressBarCapture->setAccessibleName("Capture download");
    for (QProgressBar* progress : {ProgressBarCaptureTime, ProgressBarCapture}) {
        progress->setRange(0, 100);
        progress->setValue(0);
    }

    // Exposure row: the label takes the stretch and the 32-pixel unit button keeps its width
    // beside it.
    layout->addWidget(LabelCaptureGain);
    layout->addWidget(CaptureGainBar);
    layout->addWidget(LabelCaptureOffset);
    layout->addWidget(CaptureOffsetBar);
    auto* exposureRow = new QHBoxLayout();
    exposureRow->addWidget(LabelCaptureExp, 1);
    exposureRow->addWidget(ButtonUnitCapture);
    layout->addLayout(exposureRow);
    layout->addWidget(CaptureExpBar);
    // A 2 × 2 grid: 1X1 and 2X2 on the top row, 3X3 and 4X4 below.
    auto* bins = new QGridLayout();
    bins->addWidget(RadioButtonBin11, 0, 0);
    bins->addWidget(RadioButtonBin22, 0, 1);
    bins->addWidget(RadioButtonBin33, 1, 0);
    bins->addWidget(RadioButtonBin44, 1, 1);
    layout->addLayout(bins);
    layout->addWidget(CheckBoxSpeed);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(ButtonCapture);
    buttons->addWidget(ButtonStop);
    layout->addLayout(buttons);
    layout->addWidget(ProgressBarCaptureTime);
    layout->addWidget(ProgressBarCapture);
}

void TForm1::BuildHistogramGroup() {
    QWidget* content = UIHistgram->Content();
    auto* layout = new QVBoxLayout(content);
    // The plot with the two point markers laid over it.
    auto* plot = Named(new QWidget(content), "HistogramPlot");
    // A fixed 192 × 130 with no layout of its own: Image2 and the markers are placed inside it by
    // absolute geometry.
    plot->setFixedSize(192, 130);
    Image2 = Named(new celvix::PictureBox(true, plot), "Image2");
    Image2->setGeometry(0, 0, 192, 130);
    // Made after Image2, so both markers lie above the plot. LineB is made last and covers LineW
    // where they meet.
    LineW = Named(MakeMarkerLine(QColor(255, 255, 255), plot), "LineW");
    LineB = Named(MakeMarkerLine(QColor(0, 160, 255), plot), "LineB");
    // The white point starts at 65535 and the black point at 0, the two ends of the 16-bit range.
    // The ranges are offset by one, so white can never reach 0 and black never 65535.
    TrackBarWPOS = Bar(content, "TrackBarWPOS", 1, 65535, 65535);
    TrackBarBPOS = Bar(content, "TrackBarBPOS", 0, 65534, 0);
    AutoStretchList = Named(new QComboBox(content), "AutoStretchList");
    AutoStretchList->addItems({"Noise Floor", "BackGround Level", "3times BackGround", "10times BackGround",
                               "MAX Range", "OverScan X256", "OverScan X128", "OverScan X64", "OverScan X32",
                               "OverScan X16", "OverScan X8"});
    ButtonAutoStretch = Named(new QPushButton("AUTO", content), "ButtonAutoStretch");
    // The fixed-size plot is centred in the group's width.
    layout->addWidget(plot, 0, Qt::AlignHCenter);
    layout->addWidget(TrackBarWPOS);
    layout->addWidget(TrackBarBPOS);
    auto* stretchRow = new QHBoxLayout();
    stretchRow->addWidget(AutoStretchList, 1);
    stretchRow->addWidget(ButtonAutoStretch);
    layout->addLayout(stretchRow);
}

void TForm1::BuildScreenViewGroup() {
    QWidget* content = UIScreenView->Content();
    auto* layout = new QVBoxLayout(content);
    // Not stretched: the thumbnail's last columns fall outside it.
    Image3 = Named(new celvix::PictureBox(false, content), "Image3");
    Image3->setFixedSize(192, 130);
    Image3->setAccessibleName("Navigator");
    layout->addWidget(Image3, 0, Qt::AlignHCenter);
}

void TForm1::BuildFocusAssistantPanel() {
    PanelFocusAssistant = Named(new QFrame(centralWidget()), "PanelFocusAssistant");
    PanelFocusAssistant->setFrameShape(QFrame::StyledPanel);
    // Aligned with Panel1's left edge, so Panel1 must already be placed; it sits 205 pixels down
    // the client area.
    PanelFocusAssistant->setGeometry(Panel1->x(), 205, 560, 340);
    PanelFocusAssistant->setAccessibleName("Focus Assistant");
    QWidget* panel = PanelFocusAssistant;

    LabelFocusAssistant = Named(new QLabel("Focus Assistant", panel), "LabelFocusAssistant");
    LabelFocusAssistant->setGeometry(10, 5, 200, 20);
    Image4 = Named(new celvix::PictureBox(false, panel), "Image4");
    Image4->setGeometry(10, 30, 200, 200);
    Image4->setAccessibleName("Enlarged star");
    Image7 = Named(new celvix::PictureBox(false, panel), "Image7");
    Image7->setGeometry(10, 235, 200, 9);
    Image7->setAccessibleName("Colour map");
    ButtonLinear = Named(new QPushButton("Linear", panel), "ButtonLinear");
    ButtonThermal = Named(new QPushButton("Thermal", panel), "ButtonThermal");
    ButtonFalse = Named(new QPushButton("False", panel), "ButtonFalse");
    ButtonInvert = Named(new QPushButton("Invert", panel), "ButtonInvert");
    int left = 10;
    // Four 50-pixel buttons side by side at x 10, 60, 110 and 160. Together they span x 10 to 210,
    // as wide as Image7 above them.
    for (QPushButton* button : {ButtonLinear, ButtonThermal, ButtonFalse, ButtonInvert}) {
        button->setGeometry(left, 250, 50, 24);
        left += 50;
    }

    LabelFWHM = Named(new QLabel("FWHM", panel), "LabelFWHM");
    LabelFWHM->setGeometry(230, 5, 120, 20);
    // Label3 and Label4 start at "0" and sit beside the FWHM and peak captions, level with each
    // one.
    Label3 = Named(new QLabel("0", panel), "Label3");
    Label3->setGeometry(360, 5, 80, 20);
    Image5 = Named(new celvix::PictureBox(false, panel), "Image5");
    Image5->setGeometry(230, 30, 300, 128);
    Image5->setAccessibleName("FWHM history");
    LabelPeak = Named(new QLabel("Peak Intensity", panel), "LabelPeak");
    LabelPeak->setGeometry(230, 165, 120, 20);
    Label4 = Named(new QLabel("0", panel), "Label4");
    Label4->setGeometry(360, 165, 80, 20);
    Image6 = Named(new celvix::PictureBox(false, panel), "Image6");
    Image6->setGeometry(230, 190, 300, 128);
    Image6->setAccessibleName("Peak history");
    // The whole panel and its children start hidden.
    PanelFocusAssistant->hide();
}

void TForm1::ConnectMenuHandlers() {
    using celvix::handlers::Connect;
    Connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    Connect(Favorite1, &QAction::triggered, this, &TForm1::Favorite1Click);
    Connect(TempControl1, &QAction::triggered, this, &TForm1::TempControl1Click);
}
