// The mode groups and the image pane: switching the view, the frame size each model gives a
// mode, the layout and scroll bars, zoom, the navigator, the panes' mouse handlers, the group
// bar's room for its controls and the names of controls without text.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>

#include "app/main/CameraModels.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/view/StretchTable.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/RangeSlider.h"
#include "platform/widgets/ScrollTrackBar.h"
#include "platform/widgets/TrackBar.h"

namespace {

// Notes which focus strip each redraw asks for.
class StripWatchingForm : public TForm1 {
  public:
    using TForm1::TForm1;
    // Each override records which variant was asked for, then calls the base so the strip is still
    // drawn; tests read and clear strips to count redraws per action.
    void ShowFocusStrip(int width, int height) override {
        strips.push_back("plain");
        TForm1::ShowFocusStrip(width, height);
    }
    void ShowFocusStripVertical(int width, int height) override {
        strips.push_back("vertical");
        TForm1::ShowFocusStripVertical(width, height);
    }
    void ShowFocusStripColor(int width, int height) override {
        strips.push_back("colour");
        TForm1::ShowFocusStripColor(width, height);
    }
    // Names of the strip variants requested, in call order; it grows until a test clears it.
    std::vector<std::string> strips;
};

// Builds a mouse event at a widget-local point and delivers it. A move carries no button at all. A
// release names the released button but an empty held set, as after letting go. A press or double
// click carries the button in both.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF point(at);
    QMouseEvent event(type, point, widget->mapToGlobal(point),
                      type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button,
                      Qt::NoModifier);
    // sendEvent dispatches synchronously, so the handler's effect is visible on the next line of a
    // test.
    QApplication::sendEvent(widget, &event);
}

// A press followed by a release at the same point, the pair a click handler sees.
void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(widget, QEvent::MouseButtonPress, at, button);
    SendMouse(widget, QEvent::MouseButtonRelease, at, button);
}

// Writes value into the first width × height pixels and stamps the record as a complete, unbinned
// frame of that size; the buffer must already hold that many pixels, for 100 × 50 that is 5000.
void FillFrame(celvix::FrameBuffer& buffer, int width, int height, uint16_t value) {
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        buffer.Pixels()[i] = value;
    }
    celvix::FrameRecord& record = buffer.Record();
    record.width = uint16_t(width);
    record.height = uint16_t(height);
    record.bin = 1;
    record.complete = true;
}

class Pane : public ProgramFixture {
  protected:
    // The factory hands the program a StripWatchingForm, which is what lets the main window be
    // cast down to that type afterwards.
    void SetUp() override {
        ProgramFixture::SetUp();
        celvix::ProgramOptions options;
        options.makeMainWindow = [](celvix::AppState& state) {
            return std::make_unique<StripWatchingForm>(state);
        };
        program = Start(std::move(options));
        // The static_cast holds only because the factory above built this object.
        form = static_cast<StripWatchingForm*>(&program->MainWindow());
    }

    celvix::AppState& State() { return program->State(); }

    // The window shown at an outer size, its layout done.
    void ShowAt(int width, int height) {
        form->show();
        form->resize(width, height);
        QApplication::processEvents();
    }

    // As a model selection leaves the state the view reads: the model and its binning.
    void Select(const char* model, int bin = 1) {
        // Writes the model name into the state directly and ticks a binning radio button, without
        // going through any model-selection control; bin must be 1 to 4, as it indexes the four
        // buttons.
        State().CameraModel = model;
        QRadioButton* const bins[] = {form->RadioButtonBin11, form->RadioButtonBin22, form->RadioButtonBin33,
                                      form->RadioButtonBin44};
        bins[bin - 1]->setChecked(true);
    }

    // Owns the running program; form points at its main window, so form is only valid while
    // program is held.
    std::unique_ptr<celvix::Program> program;
    StripWatchingForm* form = nullptr;
};

// --- Layout ---

TEST_F(Pane, LayoutOfA1028By720Window) {
    // At 1028 × 720 the image panel is 788 × 600, with the scroll bars just right of and below it
    // and the range slider and Image8 under the horizontal bar. The scroll ranges and zoom sizes
    // in later tests follow from these figures.
    ShowAt(1028, 720);
    ASSERT_EQ(form->size(), QSize(1028, 720));
    EXPECT_EQ(form->Panel1->geometry(), QRect(207, -2, 788, 600));
    EXPECT_EQ(form->TrackBarV->pos(), QPoint(996, 0));
    EXPECT_EQ(form->TrackBarV->height(), 600);
    EXPECT_EQ(form->TrackBarH->pos(), QPoint(207, 600));
    EXPECT_EQ(form->TrackBarH->width(), 788);
    EXPECT_EQ(form->Image8->pos(), QPoint(210, 615));
    EXPECT_EQ(form->Image8->width(), 782);
    EXPECT_EQ(form->AdvRangeSlider1->pos(), QPoint(207, 617));
    EXPECT_EQ(form->AdvRangeSlider1->width(), 788);
    EXPECT_EQ(form->Shape1->pos(), QPoint(995, 600));
    // Everything fits in the window's client area.
    const QWidget* client = form->centralWidget();
    // Only right and bottom edges are checked, since a widget may start at a negative offset, as
    // Panel1 does at y = -2.
    for (const QWidget* widget :
         std::initializer_list<const QWidget*>{form->TrackBarV, form->AdvRangeSlider1, form->GroupBar1}) {
        EXPECT_LE(widget->geometry().right(), client->width()) << widget->objectName().toStdString();
        EXPECT_LE(widget->geometry().bottom(), client->height()) << widget->objectName().toStdString();
    }
}

TEST_F(Pane, TheWindowCannotShrinkBelowAPaneOfItsOwn) {
    // Asking for 300 × 200 still yields at least 640 × 480, and the panel and Image8 keep a
    // positive size.
    ShowAt(300, 200);
    EXPECT_GE(form->width(), 640);
    EXPECT_GE(form->height(), 480);
    EXPECT_GT(form->Panel1->width(), 0);
    EXPECT_GT(form->Panel1->height(), 0);
    EXPECT_GT(form->Image8->width(), 0);
}

// --- Mode switches ---

TEST_F(Pane, OpeningAGroupSwitchesTheWholeView) {
    ShowAt(1028, 720);
    Select("ZEV5");
    for (celvix::GroupBarGroup* group : {form->UIPreview, form->UIFocus, form->UICapture}) {
        group->setEnabled(true);  // as a model selection leaves them
    }
    struct Step {
        celvix::GroupBarGroup* group;
        const char* mode;
        const char* screenView;
        bool zoom;
        bool assistant;
    };
    // Each row is a header click and what must follow it: the state's mode, the Screen View
    // group's caption, whether the Zoom menu is usable and whether the focus assistant shows. Only
    // Capture enables zoom and only Focus shows the assistant; the last row returns to Preview to
    // check that the switch back restores both.
    const Step steps[] = {
        {form->UIPreview, "Preview", "Screen View", false, false},
        {form->UICapture, "Capture", "Screen View", true, false},
        {form->UIFocus, "Focus", "Focus Profile", false, true},
        {form->UIPreview, "Preview", "Screen View", false, false},
    };
    EXPECT_TRUE(form->Zoom1->menuAction()->isEnabled()) << "usable before the first switch";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mode);
        // A click on the header rather than a SetOpened call, so the path from header to view
        // switch is exercised.
        step.group->Header()->click();
        EXPECT_EQ(State().ViewMode, step.mode);
        for (celvix::GroupBarGroup* group : {form->UIPreview, form->UIFocus, form->UICapture}) {
            // Exactly one mode group is open after each click.
            EXPECT_EQ(group->Opened(), group == step.group);
        }
        EXPECT_EQ(form->UIScreenView->Caption(), step.screenView);
        EXPECT_EQ(form->Zoom1->menuAction()->isEnabled(), step.zoom);
        EXPECT_EQ(form->PanelFocusAssistant->isVisible(), step.assistant);
    }
    // Closing the open group by its header leaves the mode as it was.
    form->UIPreview->Header()->click();
    EXPECT_FALSE(form->UIPreview->Opened());
    EXPECT_EQ(State().ViewMode, "Preview");
}

TEST_F(Pane, TheLabelsOfTheOpeningGroupShowTheirBars) {
    // Bar positions are set before the groups open, so the labels match only if opening a group
    // refreshes its labels from its bars.
    form->PreviewExpBar->SetPosition(250);
    form->FocusGainBar->SetPosition(12);
    form->FocusOffsetBar->SetPosition(34);
    form->FocusExpBar->SetPosition(56);
    form->CaptureGainBar->SetPosition(7);
    form->CaptureOffsetBar->SetPosition(89);
    form->UIPreview->SetOpened(true);
    EXPECT_EQ(form->LabelPreviewExp->text(), "Exposure:250ms");
    form->UIFocus->SetOpened(true);
    EXPECT_EQ(form->LabelFocusGain->text(), "Gain:12");
    EXPECT_EQ(form->LabelFocusOffset->text(), "Offset:34");
    EXPECT_EQ(form->LabelFocusExp->text(), "Exposure:56ms");
    form->UICapture->SetOpened(true);
    EXPECT_EQ(form->LabelCaptureGain->text(), "Gain:7");
    EXPECT_EQ(form->LabelCaptureOffset->text(), "Offset:89");
}

TEST_F(Pane, EachModeBringsBackItsOwnPointsWithoutStoringThem) {
    // Each mode gets a distinct white and black pair, so any leak from one mode into another would
    // show.
    State().ModeLevels[celvix::kPreviewMode] = {40000, 1000};
    State().ModeLevels[celvix::kFocusMode] = {1000, 200};
    State().ModeLevels[celvix::kCaptureMode] = {65535, 0};
    // Capture is opened first so that opening Preview is a switch from another mode.
    form->UICapture->SetOpened(true);
    form->UIPreview->SetOpened(true);
    EXPECT_EQ(form->TrackBarWPOS->Position(), 40000);
    EXPECT_EQ(form->TrackBarBPOS->Position(), 1000);
    EXPECT_EQ(form->AdvRangeSlider1->PositionRight(), 40000);
    EXPECT_EQ(form->AdvRangeSlider1->PositionLeft(), 1000);
    // The markers sit at value × 192 / 65536 minus 7 in integer arithmetic: for 40000 that is 117
    // − 7 = 110, for 1000 it is 2 − 7 = −5.
    EXPECT_EQ(form->LineW->x(), 40000 * 192 / 65536 - 7);
    EXPECT_EQ(form->LineB->x(), 1000 * 192 / 65536 - 7);
    // The stretch table must equal one built afresh from the mode's pair, white first and black
    // second.
    celvix::StretchTable expected{};
    celvix::BuildStretchLUT(expected, 40000, 1000);
    EXPECT_EQ(State().StretchLUT, expected);

    form->UIFocus->SetOpened(true);
    celvix::BuildStretchLUT(expected, 1000, 200);
    EXPECT_EQ(State().StretchLUT, expected);
    EXPECT_EQ(form->TrackBarWPOS->Position(), 1000);
    EXPECT_EQ(form->TrackBarBPOS->Position(), 200);
    // Nothing was stored on the way: every mode keeps its own pair.
    EXPECT_EQ(State().ModeLevels[celvix::kPreviewMode].White, 40000);
    EXPECT_EQ(State().ModeLevels[celvix::kPreviewMode].Black, 1000);
    EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].White, 65535);
    EXPECT_EQ(State().ModeLevels[celvix::kCaptureMode].Black, 0);
}

TEST_F(Pane, OpeningAModeStopsTheOtherModesLiveLoop) {
    // Three cases: leaving Preview clears its flag and button, leaving Focus clears its own, and
    // opening Capture clears both flags at once.
    form->UIPreview->SetOpened(true);
    State().LivePreviewOn = 1;
    form->ButtonLivePreview->SetDown(true);
    form->UIFocus->SetOpened(true);
    EXPECT_EQ(State().LivePreviewOn, 0);
    EXPECT_FALSE(form->ButtonLivePreview->Down());

    State().LiveFocusOn = 1;
    form->ButtonLiveFocus->SetDown(true);
    form->UIPreview->SetOpened(true);
    EXPECT_EQ(State().LiveFocusOn, 0);
    EXPECT_FALSE(form->ButtonLiveFocus->Down());

    State().LivePreviewOn = 1;
    State().LiveFocusOn = 1;
    form->ButtonLiveFocus->SetDown(true);
    form->UICapture->SetOpened(true);
    EXPECT_EQ(State().LivePreviewOn, 0);
    EXPECT_EQ(State().LiveFocusOn, 0);
    EXPECT_FALSE(form->ButtonLiveFocus->Down());
}

TEST_F(Pane, FrameSizeByModelModeAndBinning) {
    struct Case {
        const char* model;
        int bin;
        // A pointer to member lets each case name a group before the form exists; the loop
        // resolves it on the live form.
        celvix::GroupBarGroup* TForm1::*group;
        int width;  // 0: the size in force stays
        int height;
    };
    const Case cases[] = {
        {"ZEV2", 4, &TForm1::UICapture, 528, 518},
        {"ZEV5", 3, &TForm1::UICapture, 1194, 858},  // no multiple of 4
        {"ZEV5", 1, &TForm1::UIPreview, 880, 643},
        {"ZEV5L", 1, &TForm1::UIPreview, 896, 644},
        {"ZEV89", 4, &TForm1::UICapture, 768, 560},
        {"ZEV89", 1, &TForm1::UIPreview, 712, 560},
        {"ZEV7PRO", 1, &TForm1::UIFocus, 800, 596},
        {"ZEV71", 1, &TForm1::UIFocus, 0, 0},
        {"ZEV71", 1, &TForm1::UIPreview, 0, 0},
        {"ZEVR9K", 2, &TForm1::UICapture, 0, 0},  // the model has no 2 x 2
        {"ZEV000", 1, &TForm1::UICapture, 0, 0},  // no camera selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " bin " + std::to_string(c.bin));
        // All mode groups are closed first, so each case's opening is a real switch whatever the
        // previous case left open.
        for (celvix::GroupBarGroup* group : {form->UIPreview, form->UIFocus, form->UICapture}) {
            group->SetOpened(false);
        }
        Select(c.model, c.bin);
        // Sentinel size: if it survives, the mode left the size in force, which is what the rows
        // with zeros expect.
        State().FrameWidth = 1111;
        State().FrameHeight = 222;
        (form->*c.group)->SetOpened(true);
        EXPECT_EQ(State().FrameWidth, c.width == 0 ? 1111 : c.width);
        EXPECT_EQ(State().FrameHeight, c.height == 0 ? 222 : c.height);
    }
}

TEST_F(Pane, EachBufferIsDrawnAtTheSizeOfTheFrameItHolds) {
    ShowAt(1028, 720);
    Select("ZEV5");
    // Before any frame the pane is black at the mode's size.
    form->UICapture->SetOpened(true);
    EXPECT_EQ(form->Image1->size(), QSize(3584, 2574));
    EXPECT_EQ(form->Image1->Picture().size(), QSize(3584, 2574));

    // Frames of another size than the model's: each is drawn at its own.
    FillFrame(State().CaptureBuffer, 100, 50, 300);
    FillFrame(State().PreviewBuffer, 64, 32, 300);
    form->UIPreview->SetOpened(true);
    EXPECT_EQ(form->Image1->Picture().size(), QSize(64, 32));
    EXPECT_EQ(form->Image1->size(), QSize(64, 32));
    form->UICapture->SetOpened(true);
    EXPECT_EQ(form->Image1->Picture().size(), QSize(100, 50));
    EXPECT_EQ(form->Image1->size(), QSize(100, 50));
    // At 100 × 50 the picture fits inside the 788 × 600 panel, so both scroll bars are disabled.
    EXPECT_FALSE(form->TrackBarH->isEnabled());
    EXPECT_FALSE(form->TrackBarV->isEnabled());
    form->UIFocus->SetOpened(true);
    // The focus pane is 800 × 200 at the top left even though FocusBuffer was never filled in this
    // test.
    EXPECT_EQ(form->Image1->size(), QSize(800, 200));
    EXPECT_EQ(form->Image1->pos(), QPoint(0, 0));
}

// --- Scroll bars and zoom ---

TEST_F(Pane, ScrollBarsOfA3584By2574CaptureAt1XAndAQuarter) {
    ShowAt(1028, 720);
    Select("ZEV5");
    form->UICapture->SetOpened(true);
    // At 1× each scroll range is picture minus panel: 3584 − 788 = 2796 across and 2574 − 600 =
    // 1974 down.
    ASSERT_EQ(form->Image1->size(), QSize(3584, 2574));
    EXPECT_TRUE(form->TrackBarH->isEnabled());
    EXPECT_TRUE(form->TrackBarV->isEnabled());
    EXPECT_EQ(form->TrackBarH->maximum(), 2796);
    EXPECT_EQ(form->TrackBarV->maximum(), 1974);
    EXPECT_EQ(form->TrackBarH->minimum(), 0);
    EXPECT_EQ(form->TrackBarV->minimum(), 0);
    // Thumb width is panel width times (panel width − 130) over picture width: 788 × 658 / 3584 =
    // 144 in integer arithmetic.
    EXPECT_EQ(form->TrackBarH->ThumbWidth(), 788 * (788 - 130) / 3584);
    // The view starts at the top left; the vertical bar's maximum is the top.
    EXPECT_EQ(form->TrackBarH->Position(), 0);
    EXPECT_EQ(form->TrackBarV->Position(), 1974);
    EXPECT_EQ(form->Image1->pos(), QPoint(0, 0));

    form->TrackBarH->SetPosition(500);
    form->TrackBarV->SetPosition(1000);
    // Horizontal position 500 shifts the picture 500 left; the inverted vertical bar at 1000 puts
    // its top at 1000 − 1974 = −974.
    EXPECT_EQ(form->Image1->pos(), QPoint(-500, 1000 - 1974));

    // Quarter zoom: 3584 × 0.25 = 896 and 2574 × 0.25 = 643.5, cut to 643, so the ranges become
    // 896 − 788 = 108 and 643 − 600 = 43. The check mark moves from the 1× item to this one.
    form->N025X1->trigger();
    EXPECT_TRUE(form->N025X1->isChecked());
    EXPECT_FALSE(form->N111->isChecked());
    EXPECT_DOUBLE_EQ(State().ViewZoom, 0.25);
    EXPECT_EQ(form->Image1->size(), QSize(896, 643));
    EXPECT_TRUE(form->TrackBarH->isEnabled());
    EXPECT_EQ(form->TrackBarH->maximum(), 108);
    EXPECT_TRUE(form->TrackBarV->isEnabled());
    EXPECT_EQ(form->TrackBarV->maximum(), 43);
    // The picture sits where the bars say.
    EXPECT_EQ(form->Image1->x(), -form->TrackBarH->Position());
    EXPECT_EQ(form->Image1->y(), form->TrackBarV->Position() - 43);

    // The zoom stays across mode switches and applies to the capture pane only.
    form->UIPreview->SetOpened(true);
    // Preview ignores the zoom, showing ZEV5's 880 × 643 preview at its own size.
    EXPECT_EQ(form->Image1->size(), QSize(880, 643));
    form->UICapture->SetOpened(true);
    EXPECT_EQ(form->Image1->size(), QSize(896, 643));
    EXPECT_EQ(form->Image1->pos(), QPoint(0, 0)) << "a switch starts at the top left";
}

TEST_F(Pane, ZoomItemsSetTheirFactor) {
    ShowAt(1028, 720);
    Select("ZEV5", 4);  // 896 x 644
    form->UICapture->SetOpened(true);
    // Each item's size is the frame scaled and truncated, for example 0.75 gives 896 × 0.75 = 672
    // by 644 × 0.75 = 483.
    const std::pair<QAction*, double> items[] = {{form->N121, 0.75}, {form->N141, 0.5}, {form->N15X1, 1.5},
                                                 {form->N2X1, 2.0},  {form->N111, 1.0}, {form->N025X1, 0.25}};
    for (const auto& [item, zoom] : items) {
        SCOPED_TRACE(item->objectName().toStdString());
        item->trigger();
        EXPECT_TRUE(item->isChecked());
        EXPECT_DOUBLE_EQ(State().ViewZoom, zoom);
        EXPECT_EQ(form->Image1->size(), QSize(int(896 * zoom), int(644 * zoom)));
    }
}

TEST_F(Pane, FitWindowShowsA4144By4128FrameWhole) {
    ShowAt(1028, 720);
    Select("ZEV63");
    form->UICapture->SetOpened(true);
    // Fit takes the tighter of the two ratios: 600 / 4128 ≈ 0.145 is below 788 / 4144 ≈ 0.190, so
    // the height fills the panel and the width comes to about 602.
    form->FitWindow1->trigger();
    EXPECT_DOUBLE_EQ(State().ViewZoom, 600.0 / 4128.0);
    EXPECT_LE(form->Image1->width(), 788);
    EXPECT_LE(form->Image1->height(), 600);
    // Floating-point scaling may land one pixel short of 600, hence the lower bound of 599.
    EXPECT_GE(form->Image1->height(), 599);
    EXPECT_FALSE(form->TrackBarH->isEnabled());
    EXPECT_FALSE(form->TrackBarV->isEnabled());
    // With the whole frame shown, both bars are disabled and their thumbs shrink to nothing.
    EXPECT_EQ(form->TrackBarH->ThumbWidth(), 0);
    EXPECT_EQ(form->TrackBarV->ThumbWidth(), 0);
    EXPECT_EQ(form->Image1->pos(), QPoint(0, 0));

    // Zoomed in again, the view starts at the top left, where the disabled bars stood.
    form->N141->trigger();
    EXPECT_TRUE(form->TrackBarV->isEnabled());
    EXPECT_EQ(form->TrackBarV->Position(), form->TrackBarV->maximum());
    EXPECT_EQ(form->Image1->pos(), QPoint(0, 0));
    form->FitWindow1->trigger();

    // A frame without a size keeps the zoom.
    State().FrameWidth = 0;
    form->FitWindow1->trigger();
    EXPECT_DOUBLE_EQ(State().ViewZoom, 600.0 / 4128.0);
}

TEST_F(Pane, IgnoreOverscanAreaRedrawsTheCapturePaneOnly) {
    Select("ZEV5", 4);
    // A black 60 × 40 frame, so green at the image area's corner can only come from the overlay.
    FillFrame(State().CaptureBuffer, 60, 40, 0);
    State().CaptureBuffer.Record().imageArea = {5, 5, 20, 20};
    form->UICapture->SetOpened(true);
    // Colours are compared with the alpha byte masked off, on red, green and blue only.
    const QRgb green = qRgb(0, 255, 0) & 0xFFFFFF;
    EXPECT_NE(form->Image1->Picture().pixel(5, 5) & 0xFFFFFF, green);
    form->MenuSaveImageAreaOnly->trigger();
    EXPECT_TRUE(form->MenuSaveImageAreaOnly->isChecked());
    EXPECT_EQ(form->Image1->Picture().pixel(5, 5) & 0xFFFFFF, green);
    form->MenuSaveImageAreaOnly->trigger();
    EXPECT_NE(form->Image1->Picture().pixel(5, 5) & 0xFFFFFF, green);

    // In Preview the menu item leaves the pane unchanged down to the pixel.
    form->UIPreview->SetOpened(true);
    const QImage preview = form->Image1->Picture();
    form->MenuSaveImageAreaOnly->trigger();
    EXPECT_EQ(form->Image1->Picture(), preview);
}

// --- Mouse ---

TEST_F(Pane, PreviewClicksPlaceTheFocusAreaInsideTheFrame) {
    Select("ZEV6");  // 780 x 507
    form->UIPreview->SetOpened(true);
    ASSERT_EQ(State().FrameWidth, 780);
    const QRgb red = qRgb(255, 0, 0) & 0xFFFFFF;
    struct Case {
        QPoint click;
        QPoint focus;
    };
    // The point is clamped so the focus area stays in the 780 × 507 frame: across to 100 … 780 −
    // 100 = 680, down to 50 … 507 − 50 = 457. So (20, 10) moves to (100, 50), (770, 500) moves to
    // (680, 457) and (300, 200) stays.
    for (const Case& c :
         {Case{{20, 10}, {100, 50}}, Case{{770, 500}, {680, 457}}, Case{{300, 200}, {300, 200}}}) {
        Click(form->Image1, c.click, Qt::RightButton);  // any button
        EXPECT_EQ(State().FocusPoint.x, c.focus.x());
        EXPECT_EQ(State().FocusPoint.y, c.focus.y());
        // The area's left edge, 100 to the left of the point, is drawn.
        EXPECT_EQ(form->Image1->Picture().pixel(c.focus.x() - 100, c.focus.y()) & 0xFFFFFF, red);
    }
}

TEST_F(Pane, AClickWithoutAFrameSizeDoesNothing) {
    form->UIPreview->SetOpened(true);
    // With a zero frame width the click must leave the focus point at its previous value.
    State().FrameWidth = 0;
    State().FocusPoint = {300, 300};
    Click(form->Image1, {20, 10});
    EXPECT_EQ(State().FocusPoint, (celvix::PointI{300, 300}));
}

TEST_F(Pane, FocusClicksPickTheStarAndRedrawTheModelsStrip) {
    struct Case {
        const char* model;
        const char* strip;
    };
    // Each model maps to one of the three strip variants; switching into Focus, clicking the star
    // and double-clicking the magnifier must each redraw that variant exactly once.
    const Case cases[] = {{"ZEV5", "plain"},       {"ZEV52", "plain"}, {"ZEV7", "vertical"},
                          {"ZEV7PRO", "vertical"}, {"ZEV2", "colour"}, {"ZEV6", "colour"},
                          {"ZEV6PRO", "colour"},   {"ZEV5L", "colour"}};
    form->strips.clear();  // start-up drew the empty strip
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Focus is closed first so that opening it is a switch that draws the strip.
        form->UIFocus->SetOpened(false);
        Select(c.model);
        form->UIFocus->SetOpened(true);
        ASSERT_EQ(form->strips, std::vector<std::string>{c.strip}) << "the switch draws the strip once";
        form->strips.clear();
        Click(form->Image1, {300, 150});
        EXPECT_EQ(State().StarPos, (celvix::PointI{300, 150}));
        EXPECT_EQ(form->strips, std::vector<std::string>{c.strip});
        form->strips.clear();
        // A double click on the enlarged star switches the magnifier and redraws the same way.
        const uint8_t nearest = State().MagnifyNearest;
        SendMouse(form->Image4, QEvent::MouseButtonDblClick, {100, 100});
        // Only the change is checked, so the test holds whichever value start-up chose.
        EXPECT_NE(State().MagnifyNearest, nearest);
        EXPECT_EQ(form->strips, std::vector<std::string>{c.strip});
        form->strips.clear();
    }
}

TEST_F(Pane, PointerPositionIsToldInFramePixels) {
    ShowAt(1028, 720);
    Select("ZEV5", 4);
    form->UICapture->SetOpened(true);
    // At 2× a pointer at (100, 61) on the picture is frame pixel (50, 30), the halves cut down;
    // Preview has no zoom, so the same point reads back unchanged.
    form->N2X1->trigger();
    SendMouse(form->Image1, QEvent::MouseMove, {100, 61});
    EXPECT_EQ(form->StatusBar1->PanelText(0), "X=50 Y=30");
    form->UIPreview->SetOpened(true);
    SendMouse(form->Image1, QEvent::MouseMove, {100, 61});
    EXPECT_EQ(form->StatusBar1->PanelText(0), "X=100 Y=61");
}

TEST_F(Pane, NavigatorPansTheCapturePaneOnly) {
    ShowAt(1028, 720);
    Select("ZEV5");
    form->UIPreview->SetOpened(true);
    // In Preview a navigator click leaves both the thumbnail and the scroll position as they were.
    const QImage navigatorBefore = form->Image3->Picture();
    Click(form->Image3, {98, 64});
    EXPECT_EQ(form->Image3->Picture(), navigatorBefore);
    EXPECT_EQ(form->TrackBarH->Position(), 0);

    form->UICapture->SetOpened(true);
    const int maximumV = form->TrackBarV->maximum();
    Click(form->Image3, {98, 64});
    // The panel's middle shows the picture's middle, within a thumbnail pixel.
    const int left = form->TrackBarH->Position();
    // The vertical bar is inverted, so the top row shown is the maximum minus the position.
    const int top = maximumV - form->TrackBarV->Position();
    // Each tolerance is one thumbnail pixel in frame pixels: 3584 / 196 + 1 = 19 across and 2574 /
    // 128 + 1 = 21 down.
    EXPECT_NEAR(left + 788 / 2, 3584 / 2, 3584 / 196 + 1);
    EXPECT_NEAR(top + 600 / 2, 2574 / 2, 2574 / 128 + 1);
    EXPECT_EQ(form->Image1->pos(), QPoint(-left, -top));
    // The navigator marks the part now shown.
    const QImage shown = form->Image3->Picture();
    ASSERT_FALSE(shown.isNull());
    // The shown width in thumbnail pixels is 788 × 196 / 3584 = 43, so the marker's left edge sits
    // at 98 − 21 = 77.
    const int areaWidth = 788 * 196 / 3584;
    EXPECT_EQ(shown.pixel(98 - areaWidth / 2, 64) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
}

// --- The group bar and the names of the controls ---

// Every control of an open group lies inside the bar and has room for its text.
void ExpectGroupsFit(TForm1& form) {
    // Positions are measured in the bar's viewport, and only the left and right edges are checked.
    const QWidget* viewport = form.GroupBar1->viewport();
    for (celvix::GroupBarGroup* group :
         {form.UIPreview, form.UIFocus, form.UICapture, form.UIHistgram, form.UIScreenView}) {
        if (!group->Opened()) {
            continue;
        }
        for (QWidget* control : group->Content()->findChildren<QWidget*>()) {
            // Skipped: controls hidden within the group, parentless widgets, and the inner parts a
            // combo box builds for itself.
            if (!control->isVisibleTo(group) || control->parentWidget() == nullptr ||
                qobject_cast<QComboBox*>(control->parentWidget()) != nullptr) {
                continue;
            }
            const std::string name = std::string(control->metaObject()->className()) + " " +
                                     control->objectName().toStdString() + " in " +
                                     control->parentWidget()->objectName().toStdString();
            QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
            // The marker widgets are wider than their line, which sits 7 pixels in, matching the
            // −7 in their placement; only that one-pixel column must fit.
            if (control == form.LineW || control == form.LineB) {
                shown = QRect(shown.left() + 7, shown.top(), 1, shown.height());  // the line itself
            }
            EXPECT_GE(shown.left(), 0) << name;
            EXPECT_LE(shown.right(), viewport->width() - 1) << name;
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                // A button needs room for its text plus the icon's width when it has an icon.
                const int icon = button->icon().isNull() ? 0 : button->iconSize().width();
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + icon)
                    << name;
            }
            if (auto* label = qobject_cast<QLabel*>(control)) {
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
            }
        }
    }
}

TEST_F(Pane, NoControlOfAnOpenGroupIsCutOff) {
    for (const QSize size : {QSize(1280, 900), QSize(1028, 720)}) {
        SCOPED_TRACE(size.width());
        ShowAt(size.width(), size.height());
        form->UIHistgram->SetOpened(true);
        form->UIScreenView->SetOpened(true);
        // Opening one mode group closes the others, so each pass checks a single mode group
        // alongside the histogram and screen view groups.
        for (celvix::GroupBarGroup* group : {form->UIPreview, form->UIFocus, form->UICapture}) {
            SCOPED_TRACE(group->objectName().toStdString());
            group->SetOpened(true);
            // Events are processed so the layout reflects the new open state before anything is
            // measured.
            QApplication::processEvents();
            ExpectGroupsFit(*form);
        }
    }
}

TEST_F(Pane, EveryControlWithoutTextHasAnAccessibleName) {
    ShowAt(1280, 900);
    for (celvix::GroupBarGroup* group :
         {form->UIPreview, form->UIFocus, form->UICapture, form->UIHistgram, form->UIScreenView}) {
        group->setEnabled(true);
        group->SetOpened(true);  // the three mode groups open one after the other
    }
    form->PanelFocusAssistant->show();
    QApplication::processEvents();
    int checked = 0;
    for (QWidget* control : form->findChildren<QWidget*>()) {
        bool inDropDown = false;
        // Every ancestor is checked, not only the parent, so parts nested at any depth inside a
        // combo box are skipped.
        for (QWidget* above = control->parentWidget(); above != nullptr; above = above->parentWidget()) {
            inDropDown = inDropDown || qobject_cast<QComboBox*>(above) != nullptr;
        }
        if (inDropDown) {
            continue;  // a drop-down list's own parts
        }
        // Sliders, progress bars, picture boxes and range sliders show no text, so their
        // accessible name is all a screen reader can announce.
        const bool textless = qobject_cast<QAbstractSlider*>(control) != nullptr ||
                              qobject_cast<QProgressBar*>(control) != nullptr ||
                              qobject_cast<celvix::PictureBox*>(control) != nullptr ||
                              qobject_cast<celvix::RangeSlider*>(control) != nullptr;
        if (!textless) {
            continue;
        }
        ++checked;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
            << control->metaObject()->className() << " " << control->objectName().toStdString() << " in "
            << (control->parentWidget() ? control->parentWidget()->objectName().toStdString() : "");
    }
    // A floor on the count makes the test fail if the walk stops finding these controls, instead
    // of passing on none.
    EXPECT_GE(checked, 25);
}

// --- Every model through every mode ---

TEST_F(Pane, ModelChangesAndModeSwitchesForEveryModelRunClean) {
    ShowAt(1028, 720);
    // Frames of sizes no model gives, so a pane that read a buffer at the model's size would
    // read past the frame.
    FillFrame(State().CaptureBuffer, 123, 45, 1000);
    FillFrame(State().PreviewBuffer, 77, 33, 2000);
    FillFrame(State().FocusBuffer, 801, 201, 3000);
    // Every profile with each binning it allows; per binning the loop fits the capture view,
    // clicks the navigator, clicks far outside the preview frame and clicks the last pixel of the
    // 800 × 200 focus pane.
    for (const celvix::models::ModelProfile& profile : celvix::models::ModelProfiles()) {
        SCOPED_TRACE(std::string(profile.name));
        for (int bin = 1; bin <= 4; ++bin) {
            if (!profile.selection.bins[size_t(bin - 1)]) {
                continue;
            }
            Select(std::string(profile.name).c_str(), bin);
            form->UICapture->SetOpened(true);
            form->FitWindow1->trigger();
            Click(form->Image3, {150, 100});
            form->UIPreview->SetOpened(true);
            Click(form->Image1, {5000, 5000});
            form->UIFocus->SetOpened(true);
            Click(form->Image1, {799, 199});
            EXPECT_EQ(form->Image1->size(), QSize(800, 200));
        }
        // The zoom is reset to 1× before the next model.
        form->N111->trigger();
    }
    // No message may reach the fixture's prompts_ during the whole run.
    EXPECT_TRUE(prompts_.messages.empty());
}

}  // namespace
