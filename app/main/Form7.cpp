/*
 * Builds the Advantage Setting window, which holds four option checkboxes, eight FineTone phase
 * bars and three shutter motor heating choices, all at fixed positions, and keeps the options in
 * the program's settings file. Every option handler writes its own key through WriteSettings.
 * ReadSettings restores the options when the window is created; because restoring an option runs
 * its handler, openSettings_ points those writes at the session being read. The eight bar
 * positions are packed two bits each into one FineTone number shown in a label, and they are only
 * saved by the Save button. The global Form7 lets the main window's tick read the TEC protection
 * box.
 */
#include "app/main/Form7.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <string>
#include <utility>

#include "app/main/ProgramPaths.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/TrackBar.h"

// Null until the window is created. The main window's tick tests it before reading the TEC box,
// and the destructor clears it.
TForm7* Form7 = nullptr;

namespace {

constexpr const char* kHeatingCaption = "Please confirm it";
constexpr const char* kHeatingHalfWarning =
    "Warn:This function is to prevent the shutter motor freezing in cold winter.In warm weather it is no "
    "need "
    "and will cause extra power consumption";
constexpr const char* kHeatingFullWarning =
    "Warn:This function is to prevent the shutter motor freezing in very cold winter.In warm weather it is "
    "no "
    "need and will cause extra power consumption and not good for motor";

// Sets the object name and returns the same pointer, so a widget is created and named in one
// expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

TForm7::TForm7(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("Form7");
    setWindowTitle("Advantage Setting");
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont tahoma("Tahoma");
    tahoma.setPointSize(8);
    setFont(tahoma);
    // The size is fixed because every child below is placed at absolute coordinates.
    setFixedSize(248, 460);

    CheckBoxTrig = Named(new QCheckBox("Enable Trig-IN", this), "CheckBoxTrig");
    CheckBoxTEC = Named(new QCheckBox("TEC Over Voltage Protect", this), "CheckBoxTEC");
    CheckBoxSLOW = Named(new QCheckBox("Use Slowest Download", this), "CheckBoxSLOW");
    CheckBoxCLAMP = Named(new QCheckBox("Signal Clamp", this), "CheckBoxCLAMP");
    CheckBoxTEC->setToolTip(
        "if your input voltage to TKB7 is exceed 12V(eg. You are using the battery, may reach13.5v when "
        "charged "
        "fully), Check this to protect TEC from over voltage. The Camera PWM will  be conntrolled  below "
        "70%");
    CheckBoxSLOW->setToolTip(
        "Some camera like ZEV5 has slowest download mode. This is only for your favorite. It do not means "
        "the "
        "slowest speed will gives better result than normal slow speed. ");
    CheckBoxCLAMP->setToolTip("If you find there is a shadow after a bright star, try to check this ");
    int y = 8;
    // The checkboxes are 23 pixels apart, at y = 8, 31, 54 and 77. The last one ends at 97, above
    // the group box at 104.
    for (QCheckBox* box : {CheckBoxTrig, CheckBoxTEC, CheckBoxSLOW, CheckBoxCLAMP}) {
        box->setGeometry(8, y, 232, 20);
        y += 23;
    }

    GroupBoxFineTone = Named(new QGroupBox("FineTone", this), "GroupBoxFineTone");
    GroupBoxFineTone->setGeometry(8, 104, 232, 236);
    std::array<celvix::TrackBar*, 8> bars{};
    static const char* const kBarNames[] = {"TrackBar1", "TrackBar2", "TrackBar3", "TrackBar4",
                                            "TrackBar5", "TrackBar6", "TrackBar7", "TrackBar8"};
    // The bars are laid out in two columns of four: i / 4 gives the column and i % 4 the row. For
    // example, i = 5 is column 1, row 1, which puts its label at (120,58) and its bar at (134,58).
    for (int i = 0; i < 8; ++i) {
        int column = i / 4;
        int row = i % 4;
        auto* number = new QLabel(QString::number(i + 1), GroupBoxFineTone);
        number->setObjectName(QString("LabelPhase%1").arg(i + 1));
        number->setGeometry(8 + column * 112, 24 + row * 34, 12, 24);
        bars[static_cast<size_t>(i)] =
            Named(new celvix::TrackBar(Qt::Horizontal, 0, 3, 0, GroupBoxFineTone), kBarNames[i]);
        bars[static_cast<size_t>(i)]->setGeometry(22 + column * 112, 24 + row * 34, 90, 24);
        bars[static_cast<size_t>(i)]->setTickPosition(QSlider::TicksBelow);
        bars[static_cast<size_t>(i)]->setPageStep(1);
    }
    TrackBar1 = bars[0];
    TrackBar2 = bars[1];
    TrackBar3 = bars[2];
    TrackBar4 = bars[3];
    TrackBar5 = bars[4];
    TrackBar6 = bars[5];
    TrackBar7 = bars[6];
    TrackBar8 = bars[7];
    LableFineTone = Named(new QLabel("0", GroupBoxFineTone), "LableFineTone");
    LableFineTone->setGeometry(16, 164, 200, 20);
    Button1 = Named(new QPushButton("Save FineTone Value", GroupBoxFineTone), "Button1");
    Button1->setGeometry(16, 194, 200, 28);

    GroupBoxMotorHeating = Named(new QGroupBox("Shutter Motor Heating", this), "GroupBoxMotorHeating");
    GroupBoxMotorHeating->setGeometry(8, 352, 232, 60);
    RadioButtonMotorHeating0 =
        Named(new QRadioButton("Disable", GroupBoxMotorHeating), "RadioButtonMotorHeating0");
    RadioButtonMotorHeating1 =
        Named(new QRadioButton("50%", GroupBoxMotorHeating), "RadioButtonMotorHeating1");
    RadioButtonMotorHeating2 =
        Named(new QRadioButton("100%", GroupBoxMotorHeating), "RadioButtonMotorHeating2");
    RadioButtonMotorHeating0->setGeometry(8, 26, 70, 22);
    RadioButtonMotorHeating1->setGeometry(84, 26, 60, 22);
    RadioButtonMotorHeating2->setGeometry(156, 26, 66, 22);
    // The default is checked before any handler is connected, so it writes nothing and shows no
    // warning.
    RadioButtonMotorHeating0->setChecked(true);

    using celvix::TrackBar;
    using celvix::handlers::Connect;
    Connect(TrackBar1, &TrackBar::valueChanged, this, &TForm7::TrackBar1Change);
    Connect(TrackBar2, &TrackBar::valueChanged, this, &TForm7::TrackBar2Change);
    Connect(TrackBar3, &TrackBar::valueChanged, this, &TForm7::TrackBar3Change);
    Connect(TrackBar4, &TrackBar::valueChanged, this, &TForm7::TrackBar4Change);
    Connect(TrackBar5, &TrackBar::valueChanged, this, &TForm7::TrackBar5Change);
    Connect(TrackBar6, &TrackBar::valueChanged, this, &TForm7::TrackBar6Change);
    Connect(TrackBar7, &TrackBar::valueChanged, this, &TForm7::TrackBar7Change);
    Connect(TrackBar8, &TrackBar::valueChanged, this, &TForm7::TrackBar8Change);
    Connect(Button1, &QPushButton::clicked, this, &TForm7::Button1Click);
    // A radio button's click handler runs when it becomes checked, by the user or by code.
    Connect(RadioButtonMotorHeating0, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            RadioButtonMotorHeating0Click();
        }
    });
    Connect(RadioButtonMotorHeating1, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            RadioButtonMotorHeating1Click();
        }
    });
    Connect(RadioButtonMotorHeating2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            RadioButtonMotorHeating2Click();
        }
    });
    // Connected to toggled, so setChecked in ReadSettings also runs these handlers whenever the
    // restored state differs.
    Connect(CheckBoxSLOW, &QCheckBox::toggled, this, &TForm7::CheckBoxSLOWClick);
    Connect(CheckBoxCLAMP, &QCheckBox::toggled, this, &TForm7::CheckBoxCLAMPClick);
    Connect(CheckBoxTEC, &QCheckBox::toggled, this, &TForm7::CheckBoxTECClick);
}

// The global is only cleared if it still points at this window.
TForm7::~TForm7() {
    if (Form7 == this) {
        Form7 = nullptr;
    }
}

void TForm7::FormCreate() {
    ReadSettings(true);
}

// The scope points openSettings_ at this session and restores the previous value when it leaves,
// even on an exception. As a result, the writes from handlers that restoring triggers land in this
// session and are kept by the one Save below. With withMotorHeating false, the heating buttons are
// not touched and no warning can appear.
void TForm7::ReadSettings(bool withMotorHeating) {
    celvix::IniSession settings(celvix::paths::SettingsFile(), celvix::files::FoundBy::kProgram);
    // Restoring an option runs its handler, which writes the option back into this operation.
    struct OpenScope {
        celvix::IniSession*& open;
        celvix::IniSession* previous;
        ~OpenScope() { open = previous; }
    } scope{openSettings_, std::exchange(openSettings_, &settings)};

    auto bars = Phases();
    for (size_t i = 0; i < bars.size(); ++i) {
        // The keys are "1" to "8" in the Phase section, and a missing key reads as 0. Moving a bar
        // updates the FineTone label but writes nothing.
        bars[i]->SetPosition(settings.ReadInteger("Phase", std::to_string(i + 1), 0));
    }
    if (withMotorHeating) {
        // Any other value leaves the buttons as they are.
        switch (settings.ReadInteger("MotorHeating", "Value", 0)) {
            case 0:
                RadioButtonMotorHeating0->setChecked(true);
                break;
            case 1:
                RadioButtonMotorHeating1->setChecked(true);
                break;
            case 2:
                RadioButtonMotorHeating2->setChecked(true);
                break;
            default:
                break;
        }
    }
    // setChecked only emits toggled on a real change, so an option already in the stored state
    // writes nothing.
    CheckBoxCLAMP->setChecked(settings.ReadBool("CLAMP", "Value", false));
    CheckBoxSLOW->setChecked(settings.ReadBool("Slowest Speed", "Value", false));
    CheckBoxTEC->setChecked(settings.ReadBool("TEC Protect", "Value", false));
    // Nothing is shown on failure: the options still apply to this run.
    settings.Save();
}

// Inside ReadSettings the write goes into that open session. Otherwise a session of its own is
// opened, written and saved at once.
void TForm7::WriteSettings(const std::function<void(celvix::IniSession&)>& write) {
    if (openSettings_ != nullptr) {
        write(*openSettings_);
        return;
    }
    celvix::IniSession settings(celvix::paths::SettingsFile(), celvix::files::FoundBy::kProgram);
    write(settings);
    // A failed write shows nothing: the option still applies to this run.
    settings.Save();
}

std::array<celvix::TrackBar*, 8> TForm7::Phases() const {
    return {TrackBar1, TrackBar2, TrackBar3, TrackBar4, TrackBar5, TrackBar6, TrackBar7, TrackBar8};
}

// TrackBar1 ends up in the two highest bits and TrackBar8 in the lowest, and only the low two bits
// of each position count. For example, positions 1,0,0,0,0,0,0,3 give 1 << 14 | 3 = 16387. Eight
// two-bit fields fill at most 65535, so the result fits in 16 bits.
uint16_t TForm7::FineTone() const {
    uint32_t value = 0;
    for (celvix::TrackBar* bar : Phases()) {
        value = (value << 2) | static_cast<uint32_t>(bar->Position() & 3);
    }
    return static_cast<uint16_t>(value);
}

void TForm7::ShowFineTone() {
    LableFineTone->setText(QString::number(FineTone()));
}

void TForm7::TrackBar1Change() {
    ShowFineTone();
}
void TForm7::TrackBar2Change() {
    ShowFineTone();
}
void TForm7::TrackBar3Change() {
    ShowFineTone();
}
void TForm7::TrackBar4Change() {
    ShowFineTone();
}
void TForm7::TrackBar5Change() {
    ShowFineTone();
}
void TForm7::TrackBar6Change() {
    ShowFineTone();
}
void TForm7::TrackBar7Change() {
    ShowFineTone();
}
void TForm7::TrackBar8Change() {
    ShowFineTone();
}

// Only this button stores the phases, each as an integer under Phase "1" to "8". Moving the bars
// alone changes nothing in the file.
void TForm7::Button1Click() {
    const auto bars = Phases();
    WriteSettings([&](celvix::IniSession& settings) {
        for (size_t i = 0; i < bars.size(); ++i) {
            settings.WriteInteger("Phase", std::to_string(i + 1), bars[i]->Position());
        }
    });
}

void TForm7::RadioButtonMotorHeating0Click() {
    WriteSettings([](celvix::IniSession& settings) { settings.WriteInteger("MotorHeating", "Value", 0); });
}

void TForm7::RadioButtonMotorHeating1Click() {
    // The warning comes before the choice is written.
    celvix::Prompts().ShowMessage(kHeatingHalfWarning, kHeatingCaption);
    WriteSettings([](celvix::IniSession& settings) { settings.WriteInteger("MotorHeating", "Value", 1); });
}

void TForm7::RadioButtonMotorHeating2Click() {
    celvix::Prompts().ShowMessage(kHeatingFullWarning, kHeatingCaption);
    WriteSettings([](celvix::IniSession& settings) { settings.WriteInteger("MotorHeating", "Value", 2); });
}

// Each checkbox handler reads the box's current state and stores it under its own section's
// "Value" key.
void TForm7::CheckBoxSLOWClick() {
    const bool checked = CheckBoxSLOW->isChecked();
    WriteSettings(
        [&](celvix::IniSession& settings) { settings.WriteBool("Slowest Speed", "Value", checked); });
}

void TForm7::CheckBoxCLAMPClick() {
    const bool checked = CheckBoxCLAMP->isChecked();
    WriteSettings([&](celvix::IniSession& settings) { settings.WriteBool("CLAMP", "Value", checked); });
}

void TForm7::CheckBoxTECClick() {
    const bool checked = CheckBoxTEC->isChecked();
    WriteSettings([&](celvix::IniSession& settings) { settings.WriteBool("TEC Protect", "Value", checked); });
}
