#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace celvix {
class IniSession;
class TrackBar;
}  // namespace celvix

// The advanced settings window, "Advantage Setting": camera options that go into the register
// block, and the cooler protection of the tick. Each option is written to the settings file
// as soon as it changes; the fine-tone phases when "Save FineTone Value" is pressed.
class TForm7 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm7(QWidget* parent = nullptr);
    ~TForm7() override;

    // Reads the options from the settings file; restoring a set option runs its handler.
    void FormCreate();
    // Shows what the settings file holds, as FormCreate does; the motor heating only when asked.
    // The file is read once, and what the handlers write back is written once.
    void ReadSettings(bool withMotorHeating);

    void TrackBar1Change();
    void TrackBar2Change();
    void TrackBar3Change();
    void TrackBar4Change();
    void TrackBar5Change();
    void TrackBar6Change();
    void TrackBar7Change();
    void TrackBar8Change();
    void Button1Click();
    void RadioButtonMotorHeating0Click();
    void RadioButtonMotorHeating1Click();
    void RadioButtonMotorHeating2Click();
    void CheckBoxSLOWClick();
    void CheckBoxCLAMPClick();
    void CheckBoxTECClick();

    // The eight phases packed two bits each, phase 1 in the top bits.
    uint16_t FineTone() const;

    QCheckBox* CheckBoxTrig;
    QCheckBox* CheckBoxTEC;
    QCheckBox* CheckBoxSLOW;
    QCheckBox* CheckBoxCLAMP;
    QGroupBox* GroupBoxFineTone;
    celvix::TrackBar* TrackBar1;
    celvix::TrackBar* TrackBar2;
    celvix::TrackBar* TrackBar3;
    celvix::TrackBar* TrackBar4;
    celvix::TrackBar* TrackBar5;
    celvix::TrackBar* TrackBar6;
    celvix::TrackBar* TrackBar7;
    celvix::TrackBar* TrackBar8;
    QLabel* LableFineTone;
    QPushButton* Button1;
    QGroupBox* GroupBoxMotorHeating;
    QRadioButton* RadioButtonMotorHeating0;
    QRadioButton* RadioButtonMotorHeating1;
    QRadioButton* RadioButtonMotorHeating2;

  private:
    void ShowFineTone();
    std::array<celvix::TrackBar*, 8> Phases() const;
    // Runs `write` on the settings file: into the read under way, or as an operation of its own.
    void WriteSettings(const std::function<void(celvix::IniSession&)>& write);

    celvix::IniSession* openSettings_ = nullptr;
};

// The advanced settings window, alive from start-up to the end of the program.
extern TForm7* Form7;
