/*
 * Tests the main window's exposure controls: the gain, offset and exposure track bars for the
 * preview, focus and capture modes, their labels and the capture exposure's unit button and preset
 * menu. Most tests drive the started program's form_ and read back bar positions, label text,
 * label colour and the exposure in milliseconds. The first test checks a fresh window's layout
 * instead. Label colour is the WindowText palette colour, compared with the three fixed colours
 * below.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/TrackBar.h"

namespace {

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);

// Reads the colour the label draws its text in, so a test sees the same colour a user would.
QColor Colour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

}  // namespace

using ExposureControls = StartedProgramFixture;

TEST_F(ExposureControls, BarsHaveTheirRangesLabelsAndLayoutCaptions) {
    // A separate window that FormCreate has not touched shows the layout.
    celvix::AppState state;
    // A new AppState of its own keeps this window apart from the fixture's program.
    TForm1 layout(state);
    struct Row {
        const char* bar;
        int minimum, maximum, position;
        const char* label;
        const char* caption;
        QColor colour;
    };
    // Only the capture exposure bar starts at 0, and only exposure labels start green; gain and
    // offset labels start grey.
    const Row rows[] = {
        {"PreviewGainBar", 0, 63, 0, "LabelPreviewGain", "Gain", kGrey},
        {"PreviewOffsetBar", 0, 255, 130, "LabelPreviewOffset", "Offset", kGrey},
        {"PreviewExpBar", 1, 10000, 1, "LabelPreviewExp", "Exposure", kGreen},
        {"FocusGainBar", 0, 63, 0, "LabelFocusGain", "Gain", kGrey},
        {"FocusOffsetBar", 0, 255, 130, "LabelFocusOffset", "Offset", kGrey},
        {"FocusExpBar", 1, 3600, 100, "LabelFocusExp", "Exposure", kGreen},
        {"CaptureGainBar", 0, 63, 0, "LabelCaptureGain", "Gain", kGrey},
        {"CaptureOffsetBar", 0, 255, 130, "LabelCaptureOffset", "Offset", kGrey},
        {"CaptureExpBar", 0, 3600, 100, "LabelCaptureExp", "Exposure", kGreen},
    };
    for (const Row& row : rows) {
        auto* bar = layout.findChild<celvix::TrackBar*>(row.bar);
        auto* label = layout.findChild<QLabel*>(row.label);
        ASSERT_NE(bar, nullptr) << row.bar;
        ASSERT_NE(label, nullptr) << row.label;
        EXPECT_EQ(bar->minimum(), row.minimum) << row.bar;
        EXPECT_EQ(bar->maximum(), row.maximum) << row.bar;
        EXPECT_EQ(bar->Position(), row.position) << row.bar;
        EXPECT_EQ(label->text(), row.caption) << row.label;
        EXPECT_EQ(Colour(label), row.colour) << row.label;
    }
    EXPECT_TRUE(layout.LabelCaptureExp->font().bold());
    EXPECT_EQ(layout.LabelCaptureExp->toolTip(), "Right click for fast set");
    EXPECT_EQ(layout.ButtonUnitCapture->text(), "ms");
}

TEST_F(ExposureControls, EachBarWritesItsLabelAndOnlyPreviewAndFocusRaiseTheFlag) {
    struct Case {
        celvix::TrackBar* bar;
        QLabel* label;
        int position;
        const char* text;
        bool raises;
    };
    // The capture exposure label shows just the number and unit, with no "Exposure:" prefix, and
    // the capture bars never raise the flag.
    const Case cases[] = {
        {form_->PreviewGainBar, form_->LabelPreviewGain, 7, "Gain:7", true},
        {form_->PreviewOffsetBar, form_->LabelPreviewOffset, 0, "Offset:0", true},
        {form_->PreviewExpBar, form_->LabelPreviewExp, 10000, "Exposure:10000ms", true},
        {form_->FocusGainBar, form_->LabelFocusGain, 63, "Gain:63", true},
        {form_->FocusOffsetBar, form_->LabelFocusOffset, 255, "Offset:255", true},
        {form_->FocusExpBar, form_->LabelFocusExp, 1, "Exposure:1ms", true},
        {form_->CaptureGainBar, form_->LabelCaptureGain, 9, "Gain:9", false},
        {form_->CaptureOffsetBar, form_->LabelCaptureOffset, 99, "Offset:99", false},
        {form_->CaptureExpBar, form_->LabelCaptureExp, 250, "250ms", false},
    };
    for (const Case& c : cases) {
        // Cleared before each case so that the count of 1 or 0 reflects this single SetPosition.
        program_->State().RegistersChanged = 0;
        c.bar->SetPosition(c.position);
        EXPECT_EQ(c.label->text(), c.text) << c.bar->objectName().toStdString();
        EXPECT_EQ(program_->State().RegistersChanged, c.raises ? 1 : 0) << c.bar->objectName().toStdString();
    }
    // Preview and focus exposures cannot reach 0; the capture exposure can.
    form_->PreviewExpBar->SetPosition(0);
    // A request for 0 is clamped to each bar's minimum: 1 for preview and focus, 0 for capture.
    form_->FocusExpBar->SetPosition(0);
    form_->CaptureExpBar->SetPosition(0);
    EXPECT_EQ(form_->PreviewExpBar->Position(), 1);
    EXPECT_EQ(form_->FocusExpBar->Position(), 1);
    EXPECT_EQ(form_->CaptureExpBar->Position(), 0);
}

TEST_F(ExposureControls, TheUnitButtonSwitchesTheUnitAndKeepsTheNumber) {
    // click() does nothing while the button is disabled, so the capture group is enabled first.
    form_->UICapture->setEnabled(true);  // as a camera selection leaves it
    form_->CaptureExpBar->SetPosition(500);
    form_->ButtonUnitCapture->click();
    EXPECT_EQ(form_->ButtonUnitCapture->text(), "s");
    EXPECT_EQ(form_->LabelCaptureExp->text(), "500s");
    EXPECT_EQ(Colour(form_->LabelCaptureExp), kRed);
    // In seconds the bar's 500 means 500 × 1000 = 500000 ms, and the label turns red.
    EXPECT_EQ(form_->CaptureExposureMs(), 500'000u);
    form_->ButtonUnitCapture->click();
    EXPECT_EQ(form_->ButtonUnitCapture->text(), "ms");
    EXPECT_EQ(form_->LabelCaptureExp->text(), "500ms");
    EXPECT_EQ(Colour(form_->LabelCaptureExp), kGreen);
    // Switching back keeps the number and the range; only the unit and colour change.
    EXPECT_EQ(form_->CaptureExpBar->Position(), 500);
    EXPECT_EQ(form_->CaptureExpBar->maximum(), 3600);

    form_->SetCaptureUnit("s");
    form_->CaptureExpBar->SetPosition(3600);
    // At the bar's maximum in seconds, 3600 × 1000 = 3600000 ms.
    EXPECT_EQ(form_->CaptureExposureMs(), 3'600'000u);
}

TEST_F(ExposureControls, PresetsSetSecondsAndTheLabelFollows) {
    struct Preset {
        QAction* item;
        const char* caption;
        int seconds;
        const char* label;
        QColor colour;
    };
    const Preset presets[] = {
        {form_->N1s1, "1s", 1, "1s", kGreen},         {form_->N5s1, "5s", 5, "5s", kGreen},
        {form_->N10s1, "10s", 10, "10s", kGreen},     {form_->N30s1, "30s", 30, "30s", kGreen},
        {form_->N60s1, "60s", 60, "60s", kGreen},     {form_->N120s1, "120s", 120, "120s", kGreen},
        {form_->N180s1, "180s", 180, "180s", kGreen}, {form_->N240s1, "240s", 240, "240s", kGreen},
        {form_->N300s1, "5min", 300, "300s", kGreen}, {form_->N600s1, "10min", 600, "600s", kRed},
        {form_->N15min1, "15min", 900, "900s", kRed}, {form_->N30min1, "30min", 1800, "1800s", kRed},
        {form_->N0s1, "0s", 0, "0s", kGreen},
    };
    // With 13 actions and each of the 13 presets found in the menu, the menu holds exactly these
    // items.
    EXPECT_EQ(form_->PopupMenu1->actions().size(), 13);
    for (const Preset& p : presets) {
        // Resetting to ms before each trigger means the "s" check proves the preset set the unit
        // itself.
        form_->SetCaptureUnit("ms");
        EXPECT_EQ(p.item->text(), p.caption);
        EXPECT_TRUE(form_->PopupMenu1->actions().contains(p.item));
        p.item->trigger();
        EXPECT_EQ(form_->ButtonUnitCapture->text(), "s") << p.caption;
        EXPECT_EQ(form_->CaptureExpBar->Position(), p.seconds) << p.caption;
        EXPECT_EQ(form_->LabelCaptureExp->text(), p.label) << p.caption;
        EXPECT_EQ(Colour(form_->LabelCaptureExp), p.colour) << p.caption;
        // For example, the 30min item gives 1800 × 1000 = 1800000 ms.
        EXPECT_EQ(form_->CaptureExposureMs(), static_cast<uint32_t>(p.seconds) * 1000) << p.caption;
    }
}

TEST_F(ExposureControls, APresetEqualToTheBarStillShowsTheNewUnit) {
    form_->SetCaptureUnit("ms");
    // 5 ms puts the bar at the same position the 5 s preset sets.
    form_->CaptureExpBar->SetPosition(5);
    EXPECT_EQ(form_->LabelCaptureExp->text(), "5ms");
    form_->N5s1->trigger();  // the bar does not change, the unit does
    EXPECT_EQ(form_->LabelCaptureExp->text(), "5s");
    EXPECT_EQ(form_->CaptureExposureMs(), 5000u);
}

TEST_F(ExposureControls, ARightClickOnTheCaptureExposureOpensThePresets) {
    // Both the bar and its label must open the same preset menu.
    for (QWidget* source : std::initializer_list<QWidget*>{form_->CaptureExpBar, form_->LabelCaptureExp}) {
        EXPECT_FALSE(form_->PopupMenu1->isVisible());
        // Emitting the signal directly runs the same handler a right click would, with no real
        // mouse event.
        emit source->customContextMenuRequested(QPoint(2, 2));
        EXPECT_TRUE(form_->PopupMenu1->isVisible()) << source->objectName().toStdString();
        // Hiding the menu lets the next source's first check start from a closed menu.
        form_->PopupMenu1->hide();
    }
}
