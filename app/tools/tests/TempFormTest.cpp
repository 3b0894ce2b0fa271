// The temperature window as start-up leaves it, its bars and labels, and the menu item that
// shows it.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QRadioButton>

#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/tools/TempForm.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/TrackBar.h"

namespace {

using TemperatureWindow = ProgramFixture;

TEST_F(TemperatureWindow, StartsWithItsDesignSettings) {
    // Start brings up the program, which is kept in program until the end of the test; the window
    // is then reached through TempForm.
    auto program = Start();
    ASSERT_NE(TempForm, nullptr);
    TTempForm& form = *TempForm;
    EXPECT_EQ(form.windowTitle(), "Temperature Control");
    EXPECT_EQ(form.size(), QSize(400, 248));
    EXPECT_FALSE(form.isVisible());

    EXPECT_EQ(form.Image1->geometry(), QRect(35, 16, 320, 180));
    struct Bar {
        celvix::TrackBar* bar;
        int minimum, maximum, position;
    } bars[] = {{form.TrackBarPWM, 0, 255, 128}, {form.TrackBarTEMP, 0, 80, 35}};
    for (const Bar& b : bars) {
        EXPECT_EQ(b.bar->orientation(), Qt::Vertical) << b.bar->objectName().toStdString();
        EXPECT_EQ(b.bar->minimum(), b.minimum);
        EXPECT_EQ(b.bar->maximum(), b.maximum);
        EXPECT_EQ(b.bar->Position(), b.position);
    }
    EXPECT_EQ(form.TrackBarTEMP->tickInterval(), 5);
    EXPECT_EQ(form.TrackBarPWM->tickPosition(), QSlider::NoTicks);

    // 128 x 100 div 255, and 35 - 50.
    EXPECT_EQ(form.LabelPWM->text(), "50%");
    EXPECT_EQ(form.LabelTEMP->text(), "-15");
    EXPECT_TRUE(form.LabelPWM->font().bold());
    EXPECT_TRUE(form.LabelTEMP->font().bold());

    EXPECT_EQ(form.RadioButtonTECOFF->text(), "TEC OFF");
    EXPECT_EQ(form.RadioButtonManel->text(), "Manuel");
    EXPECT_EQ(form.RadioButtonAUTO->text(), "Auto Control");
    EXPECT_TRUE(form.RadioButtonManel->isChecked());
    EXPECT_FALSE(form.RadioButtonTECOFF->isChecked() || form.RadioButtonAUTO->isChecked());

    EXPECT_EQ(form.StatusBar1->PanelCount(), 4);
    for (int panel = 0; panel < 4; ++panel) {
        EXPECT_EQ(form.StatusBar1->PanelText(panel), "") << panel;
    }

    // The empty graph, and a blue pen waiting at its top left.
    const QImage graph = form.Image1->Picture();
    ASSERT_EQ(graph.size(), QSize(320, 180));
    EXPECT_EQ(graph.pixel(25, 20), qRgb(10, 10, 10));
    EXPECT_EQ(graph.pixel(25, 45), qRgb(64, 64, 64));
    EXPECT_EQ(form.Image1->Canvas().PenColour(), QColor(0, 0, 255));
    EXPECT_EQ(form.Image1->Canvas().PenPos(), QPoint(0, 0));

    // Controls without text of their own are named for assistive tools.
    for (QWidget* control :
         std::initializer_list<QWidget*>{form.Image1, form.TrackBarPWM, form.TrackBarTEMP}) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
}

TEST_F(TemperatureWindow, BarsShowTheirValuesWhenMovedOrSetFromCode) {
    auto program = Start();
    TTempForm& form = *TempForm;
    struct Case {
        int power;
        const char* powerText;
        int target;
        const char* targetText;
    } cases[] = {{255, "100%", 80, "30"}, {0, "0%", 0, "-50"}, {180, "70%", 20, "-30"}, {1, "0%", 49, "-1"}};
    for (const Case& c : cases) {
        // Setting the bars from code must update the labels just as dragging them would.
        form.TrackBarPWM->SetPosition(c.power);
        form.TrackBarTEMP->SetPosition(c.target);
        EXPECT_EQ(form.LabelPWM->text(), c.powerText) << c.power;
        EXPECT_EQ(form.LabelTEMP->text(), c.targetText) << c.target;
        EXPECT_EQ(form.TargetTemperature(), c.target - 50);
    }
}

TEST_F(TemperatureWindow, TempControlItemShowsItWithoutBlocking) {
    auto program = Start();
    TForm1& main = program->MainWindow();
    EXPECT_EQ(main.TempControl1->text(), "Temp Control");
    // Triggering Temp Control shows the form without making it modal.
    main.TempControl1->trigger();
    EXPECT_TRUE(TempForm->isVisible());
    EXPECT_FALSE(TempForm->isModal());
    TempForm->close();  // closing only hides it
    EXPECT_NE(TempForm, nullptr);
    // TempForm is still set after closing, and a second trigger shows the same form again.
    main.TempControl1->trigger();
    EXPECT_TRUE(TempForm->isVisible());
}

}  // namespace
