/*
 * Tests the advanced settings window through a started program: its captions, ranges and tooltips,
 * and how its eight bars pack into the fine-tone value. It also checks which options reach the
 * settings file as they change, and how a start restores them and warns about motor heating. Each
 * test starts from ProgramFixture and checks its recorded prompts and its settings file.
 */
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/TrackBar.h"

namespace {

constexpr const char* kHalfWarning =
    "Warn:This function is to prevent the shutter motor freezing in cold winter.In warm weather it is no "
    "need and "
    "will cause extra power consumption";
constexpr const char* kFullWarning =
    "Warn:This function is to prevent the shutter motor freezing in very cold winter.In warm weather it is "
    "no need "
    "and will cause extra power consumption and not good for motor";

// Returns the bars in phase order: element i is phase i+1, which is also the key number under
// [Phase] in the settings file.
std::array<celvix::TrackBar*, 8> Bars(TForm7& form) {
    return {form.TrackBar1, form.TrackBar2, form.TrackBar3, form.TrackBar4,
            form.TrackBar5, form.TrackBar6, form.TrackBar7, form.TrackBar8};
}

}  // namespace

using AdvancedSettings = ProgramFixture;

// A default start leaves the window hidden, with heating off and no prompt; the main window's
// Favorite1 action is what shows it.
TEST_F(AdvancedSettings, WindowHasItsCaptionControlsAndTooltips) {
    auto program = Start();
    ASSERT_NE(Form7, nullptr);
    EXPECT_EQ(Form7->windowTitle(), "Advantage Setting");
    EXPECT_EQ(Form7->size(), QSize(248, 460));
    EXPECT_EQ(Form7->CheckBoxTrig->text(), "Enable Trig-IN");
    EXPECT_EQ(Form7->CheckBoxTEC->text(), "TEC Over Voltage Protect");
    EXPECT_EQ(Form7->CheckBoxSLOW->text(), "Use Slowest Download");
    EXPECT_EQ(Form7->CheckBoxCLAMP->text(), "Signal Clamp");
    EXPECT_EQ(Form7->GroupBoxFineTone->title(), "FineTone");
    EXPECT_EQ(Form7->Button1->text(), "Save FineTone Value");
    EXPECT_EQ(Form7->GroupBoxMotorHeating->title(), "Shutter Motor Heating");
    EXPECT_EQ(Form7->RadioButtonMotorHeating0->text(), "Disable");
    EXPECT_EQ(Form7->RadioButtonMotorHeating1->text(), "50%");
    EXPECT_EQ(Form7->RadioButtonMotorHeating2->text(), "100%");
    EXPECT_TRUE(Form7->RadioButtonMotorHeating0->isChecked());
    EXPECT_EQ(Form7->LableFineTone->text(), "0");
    // Each bar covers the four values of a two-bit phase.
    for (auto* bar : Bars(*Form7)) {
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 3);
    }
    EXPECT_EQ(
        Form7->CheckBoxTEC->toolTip(),
        "if your input voltage to TKB7 is exceed 12V(eg. You are using the battery, may reach13.5v when "
        "charged fully), Check this to protect TEC from over voltage. The Camera PWM will  be conntrolled  "
        "below 70%");
    EXPECT_EQ(Form7->CheckBoxSLOW->toolTip(),
              "Some camera like ZEV5 has slowest download mode. This is only for your favorite. It do not "
              "means the "
              "slowest speed will gives better result than normal slow speed. ");
    EXPECT_EQ(Form7->CheckBoxCLAMP->toolTip(),
              "If you find there is a shadow after a bright star, try to check this ");

    EXPECT_FALSE(Form7->isVisible());
    program->MainWindow().Favorite1->trigger();
    EXPECT_TRUE(Form7->isVisible());
    EXPECT_TRUE(prompts_.messages.empty());
}

// Phase i (counting from 0) takes bits 14-2i and 15-2i, with the first phase highest. For the last
// case, 2<<14 + 1<<12 + 3<<8 + 1<<6 + 2<<4 + 3<<2 = 32768+4096+768+64+32+12 = 37740.
TEST_F(AdvancedSettings, FineTonePacksTheEightPhases) {
    auto program = Start();
    struct Case {
        std::array<int, 8> phases;
        const char* fineTone;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},     {{3, 3, 3, 3, 3, 3, 3, 3}, "65535"},
        {{1, 0, 0, 0, 0, 0, 0, 0}, "16384"}, {{0, 0, 0, 0, 0, 0, 0, 2}, "2"},
        {{0, 0, 0, 1, 0, 0, 0, 0}, "256"},   {{0, 0, 0, 0, 3, 0, 0, 0}, "192"},
        {{2, 1, 0, 3, 1, 2, 3, 0}, "37740"},
    };
    for (const Case& c : cases) {
        auto bars = Bars(*Form7);
        // The label and FineTone() are read right after the positions are set, so both must follow
        // SetPosition alone.
        for (size_t i = 0; i < 8; ++i) {
            bars[i]->SetPosition(c.phases[i]);
        }
        EXPECT_EQ(Form7->LableFineTone->text(), c.fineTone);
        EXPECT_EQ(QString::number(Form7->FineTone()), c.fineTone);
    }
    // Moving the bars writes nothing; the save button writes the eight phases.
    EXPECT_FALSE(SettingsExist());
    Form7->Button1->click();
    celvix::IniFile ini(SettingsPath(), celvix::files::FoundBy::kProgram);
    // The bars still hold the last case's phases when the save button is clicked.
    const int saved[] = {2, 1, 0, 3, 1, 2, 3, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ini.ReadInteger("Phase", std::to_string(i + 1), -1), saved[i]);
    }
}

TEST_F(AdvancedSettings, EachOptionIsWrittenTheMomentItChanges) {
    auto program = Start();
    celvix::IniFile ini(SettingsPath(), celvix::files::FoundBy::kProgram);
    struct Box {
        QCheckBox* box;
        const char* section;
    };
    // Each click writes 1 or 0 under the section's Value key, so every box is checked on and then
    // off again.
    for (const Box& b : {Box{Form7->CheckBoxCLAMP, "CLAMP"}, Box{Form7->CheckBoxSLOW, "Slowest Speed"},
                         Box{Form7->CheckBoxTEC, "TEC Protect"}}) {
        b.box->click();
        EXPECT_EQ(ini.ReadString(b.section, "Value", "none"), "1") << b.section;
        b.box->click();
        EXPECT_EQ(ini.ReadString(b.section, "Value", "none"), "0") << b.section;
    }
    Form7->CheckBoxTrig->click();  // kept for this run only
    EXPECT_FALSE(ini.SectionExists("Trig"));

    // Each click writes the chosen button's index at once: 2, then 1, then 0.
    Form7->RadioButtonMotorHeating2->click();
    EXPECT_EQ(ini.ReadInteger("MotorHeating", "Value", -1), 2);
    Form7->RadioButtonMotorHeating1->click();
    EXPECT_EQ(ini.ReadInteger("MotorHeating", "Value", -1), 1);
    Form7->RadioButtonMotorHeating0->click();
    EXPECT_EQ(ini.ReadInteger("MotorHeating", "Value", -1), 0);

    // Three clicks give two prompts: 100% shows the full warning, 50% the half one, and Disable
    // none.
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[0].text, kFullWarning);
    EXPECT_EQ(prompts_.messages[1].text, kHalfWarning);
    for (const auto& message : prompts_.messages) {
        EXPECT_EQ(message.caption, "Please confirm it");
    }
}

TEST_F(AdvancedSettings, StartRestoresTheOptionsAndWarnsAboutHeating) {
    // Phase 4 holds 9, outside the bars' range of 0 to 3, and a heating value of 2 picks 100%.
    WriteSettings(
        "[Phase]\n1=3\n2=0\n3=1\n4=9\n5=0\n6=0\n7=0\n8=1\n[MotorHeating]\nValue=2\n[CLAMP]\nValue=1\n"
        "[Slowest Speed]\nValue=1\n[TEC Protect]\nValue=0\n");
    auto program = Start();
    EXPECT_EQ(Form7->TrackBar4->Position(), 3);  // a stored 9 is held in the bar's range
    // Phases 3, 0, 1, 3 (the 9 held at 3) make a high byte of 199, and phases 0, 0, 0, 1 a low
    // byte of 1, so the label reads 50945.
    EXPECT_EQ(Form7->LableFineTone->text(), QString::number((3 * 64 + 0 * 16 + 1 * 4 + 3) * 256 + 1));
    EXPECT_TRUE(Form7->RadioButtonMotorHeating2->isChecked());
    EXPECT_TRUE(Form7->CheckBoxCLAMP->isChecked());
    EXPECT_TRUE(Form7->CheckBoxSLOW->isChecked());
    EXPECT_FALSE(Form7->CheckBoxTEC->isChecked());
    EXPECT_FALSE(Form7->CheckBoxTrig->isChecked());
    // The restored 100% heating brings its full warning exactly once during start.
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, kFullWarning);
    EXPECT_EQ(prompts_.messages[0].caption, "Please confirm it");

    // Closing the main window also stores the three boxes under its own keys.
    program->MainWindow().close();
    celvix::IniFile ini(SettingsPath(), celvix::files::FoundBy::kProgram);
    EXPECT_TRUE(ini.ReadBool("CLAMP", "Clamp", false));
    EXPECT_TRUE(ini.ReadBool("SLOWEST", "Slowest", false));
    EXPECT_FALSE(ini.ReadBool("TECPROTECT", "TecProtect", true));
    // The Value key written on change stays alongside the keys written at close.
    EXPECT_TRUE(ini.ReadBool("CLAMP", "Value", false));
}

// A value of 3 lies past the three buttons' indices 0 to 2.
TEST_F(AdvancedSettings, AnUnknownHeatingValueLeavesDisableAndShowsNothing) {
    WriteSettings("[MotorHeating]\nValue=3\n");
    auto program = Start();
    EXPECT_TRUE(Form7->RadioButtonMotorHeating0->isChecked());
    EXPECT_TRUE(prompts_.messages.empty());
    // The file is unchanged byte for byte: the start rewrites nothing and leaves the unknown value
    // in place.
    EXPECT_EQ(ReadSettings(), "[MotorHeating]\nValue=3\n");
}
