// The one-second tick against simulated cameras in virtual time: its phases, the readout and
// drive of TKB7 and TKB4 boards, the protection, failed and garbled readings, the graph and
// ticks nested in the planner's step.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "app/main/Form7.h"
#include "app/tools/CoolerRegulation.h"
#include "app/tools/OneSecondTick.h"
#include "app/tools/tests/TickFixture.h"
#include "app/view/GridBox.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/TrackBar.h"
#include "sim/camera/Thermistor.h"

namespace {

using celvix::sim::BoardRead;
using celvix::sim::SimulatedCamera;
using Bytes = std::vector<uint8_t>;

// A TKB7 drive command as the board receives it.
Bytes Drive(uint8_t power) {
    // The third byte is 0x81 for any nonzero power and 0x01 for zero, so Drive(133) is {0x01, 133,
    // 0x81} and Drive(0) is {0x01, 0, 0x01}.
    return {0x01, power, static_cast<uint8_t>(power != 0 ? 0x81 : 0x01)};
}

// The temperature a raw board reading stands for, or nothing where it is no reading.
std::optional<double> ReadingCelsius(int16_t raw) {
    // Raw counts become whole millivolts by scaling by 1.024 and truncating toward zero before
    // conversion: raw 25 gives 25.6, so 25 mV; raw -1184 gives -1212.4, so -1212 mV.
    const double celsius = mVToDegree(std::trunc(raw * 1.024));
    // A zero word counts as no reading whatever it converts to, and a temperature must lie
    // strictly inside -50 to 50; the negated comparison also rejects a NaN result.
    if (raw == 0 || !(celsius > -50 && celsius < 50)) {
        return std::nullopt;
    }
    return celsius;
}

// Bytes 1 and 2 form a big-endian word, cast to int16_t so a set top bit reads as negative; at()
// throws on a report shorter than three bytes.
int16_t RawOf(const celvix::sim::TransferRecord& report) {
    return static_cast<int16_t>(report.data.at(1) << 8 | report.data.at(2));
}

using TickModelList = TickFixture;

// Each of the 20 listed names must erase exactly one profile name, which fails on a duplicate or
// on a name outside the table; afterwards exactly the three excluded models must be left.
TEST_F(TickModelList, IsTheModelTableButZev4Zevr9kAndZev71) {
    const auto listed = celvix::tools::TickModels();
    EXPECT_EQ(listed.size(), 20u);
    std::set<std::string> left;
    for (const celvix::models::ModelProfile& profile : celvix::models::ModelProfiles()) {
        left.insert(std::string(profile.name));
    }
    for (std::string_view name : listed) {
        EXPECT_EQ(left.erase(std::string(name)), 1u) << name;
    }
    EXPECT_EQ(left, (std::set<std::string>{"ZEV4", "ZEVR9K", "ZEV71"}));
}

using TickPhases = TickFixture;

// Over each four ticks, phase A alternates 1, 0 and phase B runs 0, 1, 1, 0, so reads fall on odd
// ticks and the automatic step on every fourth. The power climbs by 5 from 128, giving 133, 138
// and 143.
TEST_F(TickPhases, ReadOnOddTicksAndStepAutomaticallyEveryFourth) {
    auto camera = Select("ZEV5");
    Temp().RadioButtonAUTO->setChecked(true);  // the sensor is at 20 degrees, the target -15
    struct Expected {
        size_t reads;
        std::vector<Bytes> sent;
        uint8_t phaseA, phaseB;
    } table[12] = {
        {1, {}, 1, 0}, {0, {}, 0, 1}, {1, {}, 1, 1}, {0, {Drive(133)}, 0, 0},
        {1, {}, 1, 0}, {0, {}, 0, 1}, {1, {}, 1, 1}, {0, {Drive(138)}, 0, 0},
        {1, {}, 1, 0}, {0, {}, 0, 1}, {1, {}, 1, 1}, {0, {Drive(143)}, 0, 0},
    };
    for (int tick = 1; tick <= 12; ++tick) {
        SCOPED_TRACE(tick);
        const Expected& e = table[tick - 1];
        camera->ClearLog();
        Tick();
        EXPECT_EQ(Reads(*camera), e.reads);
        EXPECT_EQ(Sent(*camera), e.sent);
        EXPECT_EQ(State().TimerPhaseA, e.phaseA);
        EXPECT_EQ(State().TimerPhaseB, e.phaseB);
        // The graph's x advances by one on every tick, read or not.
        EXPECT_EQ(State().TempGraphX, tick);
    }
    // 143 of a full 255 is about 56%, which is why the label shows "56%".
    EXPECT_DOUBLE_EQ(State().TecPwm, 143);
    EXPECT_EQ(Temp().TrackBarPWM->Position(), 143);
    EXPECT_EQ(Temp().LabelPWM->text(), "56%");
    // Each tick ends with the planner's two steps, in order.
    ASSERT_EQ(Form().planSteps.size(), 24u);
    // Twelve ticks give 24 steps, a "run" then a "stop" for each tick.
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(Form().planSteps[i], i % 2 == 0 ? "run" : "stop");
    }
}

// Each case leaves no tick model in effect: a camera scanned with nothing chosen, ZEV5 unchosen by
// triggering its item again (leaving "ZEV000"), or ZEV71, which the tick list leaves out.
TEST_F(TickPhases, DoNothingButAlternateWithoutAListedModel) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<SimulatedCamera>()> setUp;
    } cases[] = {
        {"before any selection",
         [this] {
             auto camera = SimulatedCamera::Create("ZEV5S");
             camera->Attach();
             Form().ScanCamera1->trigger();
             RestartTicks();
             camera->ClearLog();
             return camera;
         }},
        {"after a deselection",
         [this] {
             auto camera = Select("ZEV5");
             Form().MZEV5->trigger();
             EXPECT_EQ(State().CameraModel, "ZEV000");
             camera->ClearLog();
             return camera;
         }},
        {"ZEV71", [this] { return Select("ZEV71"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto camera = c.setUp();
        // The graph x is set to 0 so that any advance would show.
        State().TempGraphX = 0;
        const QImage graph = Temp().Image1->Picture();
        Form().planSteps.clear();
        for (int tick = 1; tick <= 12; ++tick) {
            Tick();
            // Phase A alternates even here, 1 on odd ticks and 0 on even ones, but phase B stays
            // 0.
            EXPECT_EQ(State().TimerPhaseA, tick % 2);
        }
        EXPECT_EQ(State().TimerPhaseB, 0);
        EXPECT_TRUE(camera->Log().empty());
        EXPECT_EQ(State().TempGraphX, 0);
        EXPECT_EQ(Temp().Image1->Picture(), graph);
        EXPECT_EQ(Temp().StatusBar1->PanelText(0), "");
        EXPECT_EQ(Form().StatusBar1->PanelText(5), "");
        EXPECT_TRUE(Form().planSteps.empty()) << "a started plan stays started";
        // Each case detaches its camera so it does not linger into the next case.
        camera->Detach();
    }
}

TEST_F(TickPhases, MoveOnlyTheGraphForAListedModelWithoutACoolerBoard) {
    auto camera = Select("ZEV7");
    // A zero sum means neither the TKB7 nor the TKB4 flag is set for ZEV7.
    ASSERT_EQ(State().CoolerTKB7 + State().CoolerTKB4, 0);
    const QImage graph = Temp().Image1->Picture();
    const int x = State().TempGraphX;
    Ticks(4);
    // The x moves one per tick while the picture stays unchanged, so nothing is drawn; 8 planner
    // steps show the tick's tail still runs.
    EXPECT_EQ(State().TempGraphX, x + 4);
    EXPECT_EQ(Temp().Image1->Picture(), graph);
    EXPECT_TRUE(Sent(*camera).empty());
    EXPECT_EQ(Reads(*camera), 0u);
    EXPECT_EQ(Form().planSteps.size(), 8u);
}

using Tkb7Cooler = TickFixture;

TEST_F(Tkb7Cooler, ReadoutShowsTheSensorInBothWindows) {
    auto camera = Select("ZEV5");
    Tick();
    const double expectedC = 20;  // the simulated camera starts at its ambient temperature
    EXPECT_NEAR(State().CurrentTemperature, expectedC, 0.05);
    // The mV figure comes from truncated raw counts, so it may differ from the exact conversion of
    // 20 degrees by more than a millivolt.
    EXPECT_NEAR(State().SensorMilliVolts, DegreeTomV(expectedC), 1.5);
    EXPECT_EQ(Form().StatusBar1->PanelText(5), "20C");
    EXPECT_EQ(Temp().StatusBar1->PanelText(0), "20C");
    EXPECT_EQ(Temp().StatusBar1->PanelText(1), QString::number(State().SensorMilliVolts) + "mV");
    EXPECT_EQ(Temp().StatusBar1->PanelText(2), "");
    // 128 of 255 is 50.196%, shown to one decimal.
    EXPECT_EQ(Temp().StatusBar1->PanelText(3), "Power:50.2%");  // TecPwm 128
}

// The cases run in order on one camera, so each starts from the power the previous one left.
// Manual and off send on both control seconds (ticks 2 and 4); automatic sends only at the
// fourth-tick step, adding 5: 90 gives 95, 0 gives 5.
TEST_F(Tkb7Cooler, ManualAndOffSendOnEveryControlSecondAndAutomaticGoesOnFromThere) {
    auto camera = Select("ZEV5");
    struct Case {
        QRadioButton* mode;
        int bar;
        std::vector<Bytes> sent;  // over four ticks
        double power;
        uint32_t refused = 0;  // commands the board does not take
    } cases[] = {
        {Temp().RadioButtonManel, 200, {Drive(200), Drive(200)}, 200},
        {Temp().RadioButtonManel, 0, {Drive(0), Drive(0)}, 0},
        {Temp().RadioButtonTECOFF, 90, {Drive(0), Drive(0)}, 0},
        {Temp().RadioButtonManel, 90, {Drive(90), Drive(90)}, 90},
        {Temp().RadioButtonAUTO, 90, {Drive(95)}, 95},  // warm: 5 more on the fourth tick
        {Temp().RadioButtonTECOFF, 95, {Drive(0), Drive(0)}, 0},
        {Temp().RadioButtonAUTO, 0, {Drive(5)}, 5},
        // Commands the board does not take leave the power it has.
        {Temp().RadioButtonManel, 150, {Drive(150), Drive(150)}, 5, 2},
        {Temp().RadioButtonTECOFF, 150, {Drive(0), Drive(0)}, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode->text().toStdString() + " " + std::to_string(c.bar));
        c.mode->setChecked(true);
        Temp().TrackBarPWM->SetPosition(c.bar);
        // The next c.refused commands on the board's out pipe fail; in the last two cases that is
        // both of the case's sends.
        camera->FailNext(celvix::sim::kInterruptOutPipe, c.refused);
        camera->ClearLog();
        Ticks(4);
        EXPECT_EQ(Sent(*camera), c.sent);
        EXPECT_DOUBLE_EQ(State().TecPwm, c.power);
        // The simulated board's own power must match, so refused commands are shown not to reach
        // it and leave it at 5.
        EXPECT_EQ(camera->WithState([](celvix::sim::CameraState& s) { return int{s.cooler.power}; }),
                  int(c.power));
    }
}

TEST_F(Tkb7Cooler, AutomaticControlSettlesWithinADegreeAndStaysThere) {
    auto camera = Select("ZEV5");
    Temp().RadioButtonAUTO->setChecked(true);
    ASSERT_EQ(Temp().TargetTemperature(), -15);
    ASSERT_NEAR(SensorCelsius(*camera), 20, 0.01);
    // Fifteen simulated minutes of settling come first; then, for thirty more, both the simulated
    // sensor and the state must stay within a degree of -15 on every tick.
    Ticks(15 * 60);
    for (int second = 0; second < 30 * 60; ++second) {
        Tick();
        ASSERT_NEAR(SensorCelsius(*camera), -15, 1.0) << "after " << second << " s";
        ASSERT_NEAR(State().CurrentTemperature, -15, 1.0) << "after " << second << " s";
    }
    // After automatic control, the bar tracks the power in use.
    EXPECT_EQ(Temp().TrackBarPWM->Position(), int(State().TecPwm));
    EXPECT_EQ(Temp().StatusBar1->PanelText(0),
              QString::fromStdString(celvix::tools::TemperatureText(State().CurrentTemperature)));
}

TEST_F(Tkb7Cooler, ProtectionHoldsThePowerSentAt180UntilUnticked) {
    auto camera = Select("ZEV5");
    auto maxSent = [&] {
        // Starting below any byte makes an empty log yield -1, which fails the phase's expectation
        // instead of passing.
        int most = -1;
        for (const Bytes& command : Sent(*camera)) {
            most = std::max(most, int{command.at(1)});
        }
        return most;
    };
    struct Phase {
        const char* name;
        QRadioButton* mode;
        bool protect;
        int bar;  // set before the phase; -1 leaves it
        int ticks;
        int mostSent;
        int lastSent;
    } phases[] = {
        {"manual, full power", Temp().RadioButtonManel, false, 255, 4, 255, 255},
        {"manual, protected", Temp().RadioButtonManel, true, -1, 4, 180, 180},
        {"manual, protected, bar pushed up", Temp().RadioButtonManel, true, 255, 4, 180, 180},
        {"manual, unticked: the bar stays until moved", Temp().RadioButtonManel, false, -1, 4, 180, 180},
        {"manual, unticked, bar moved", Temp().RadioButtonManel, false, 255, 4, 255, 255},
        // Target -50: the sensor never gets there, so the automatic power only rises.
        {"automatic, protected", Temp().RadioButtonAUTO, true, -1, 400, 180, 180},
        {"automatic, unticked", Temp().RadioButtonAUTO, false, -1, 400, 255, 255},
        {"automatic, protected again", Temp().RadioButtonAUTO, true, -1, 8, 180, 180},
    };
    // Bar 0 sets the target to -50, which the sensor never reaches, so automatic steps only ever
    // add power.
    Temp().TrackBarTEMP->SetPosition(0);
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.name);
        p.mode->setChecked(true);
        // The protection box on Form7 caps both the bar's maximum and the power sent at 180.
        Form7->CheckBoxTEC->setChecked(p.protect);
        // A bar of -1 leaves the position set by the previous phase, which shows that unticking
        // does not raise a bar already held at 180.
        if (p.bar >= 0) {
            Temp().TrackBarPWM->SetPosition(p.bar);
        }
        camera->ClearLog();
        // 400 ticks are 100 automatic steps of 5, enough to climb from 180 to 255 in the
        // unprotected phase.
        Ticks(p.ticks);
        EXPECT_EQ(maxSent(), p.mostSent);
        // This assertion comes before back(), which would be undefined on an empty log.
        ASSERT_FALSE(Sent(*camera).empty());
        EXPECT_EQ(Sent(*camera).back().at(1), p.lastSent);
        EXPECT_EQ(Temp().TrackBarPWM->maximum(), p.protect ? 180 : 255);
        EXPECT_LE(State().TecPwm, p.protect ? 180 : 255);
    }
}

TEST_F(Tkb7Cooler, FailedAndImplausibleReadingsAreDropped) {
    auto camera = Select("ZEV5");
    Temp().RadioButtonAUTO->setChecked(true);
    // The first four ticks make one good reading and one automatic step, 128 to 133, before the
    // cases start.
    Ticks(4);  // a first good reading and step: 128 + 5
    ASSERT_DOUBLE_EQ(State().TecPwm, 133);

    const BoardRead warm = BoardRead::Sensor(celvix::sim::ThermistorReading(10));
    const BoardRead warmer = BoardRead::Sensor(celvix::sim::ThermistorReading(12));
    struct Case {
        const char* name;
        BoardRead first, second;  // the two readouts before an automatic step
        bool shown;               // the readings shown change
        std::vector<Bytes> sent;
        uint32_t replyBytes = 0;  // each reply cut to this many bytes; 0: whole
    } cases[] = {
        {"failed reads", BoardRead::Failure(), BoardRead::Failure(), false, {}},
        {"zero, as a failed read gives", BoardRead::Sensor(0), BoardRead::Sensor(0), false, {}},
        {"beyond 16-bit millivolts", BoardRead::Sensor(32767), BoardRead::Sensor(-32768), false, {}},
        {"below -50 and above 50 degrees", BoardRead::Sensor(-1600), BoardRead::Sensor(800), false, {}},
        {"a good reading gone stale", warm, BoardRead::Failure(), true, {}},
        {"a fresh reading after a failed one", BoardRead::Failure(), warmer, true, {Drive(138)}},
        {"replies a byte short", warm, warmer, false, {}, 3},
        {"replies cut to two bytes", warm, warmer, false, {}, 2},
        {"a whole reading after short ones", warm, warm, true, {Drive(143)}},
    };
    // A panel shows a new reading: neither the mark set before nor cleared as too old.
    auto showsReading = [](const QString& text) { return text != "before" && !text.isEmpty(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two scripted replies answer the readouts at the case's first and third ticks; the
        // fourth tick's step looks only at the second.
        celvix::sim::ScriptBoardReads(*camera, {c.first, c.second});
        if (c.replyBytes != 0) {
            // Both of the case's replies on the in pipe are cut to c.replyBytes bytes.
            camera->ShortenNext(celvix::sim::kInterruptInPipe, 2, c.replyBytes);
        }
        // Setting "before" tells an untouched panel apart from a new reading and from a panel
        // cleared as too old.
        Temp().StatusBar1->SetPanelText(0, "before");
        Form().StatusBar1->SetPanelText(5, "before");
        const double temperature = State().CurrentTemperature;
        const int32_t milliVolts = State().SensorMilliVolts;
        const QImage graph = Temp().Image1->Picture();
        const QPoint pen = Temp().Image1->Canvas().PenPos();
        camera->ClearLog();
        Ticks(4);
        EXPECT_EQ(Reads(*camera), 2u);
        EXPECT_EQ(Sent(*camera), c.sent);
        EXPECT_EQ(showsReading(Temp().StatusBar1->PanelText(0)), c.shown);
        EXPECT_EQ(showsReading(Form().StatusBar1->PanelText(5)), c.shown);
        // An exact comparison works because each shown case reads a temperature other than the
        // last one shown: 20 then 10, 12, and 10 again.
        EXPECT_EQ(State().CurrentTemperature != temperature, c.shown);
        // The pen moves only when a point is drawn, so an unmoved pen means no graph point for a
        // dropped reading.
        EXPECT_EQ(Temp().Image1->Canvas().PenPos() != pen, c.shown);
        if (!c.shown) {
            EXPECT_EQ(State().SensorMilliVolts, milliVolts);
            EXPECT_EQ(Temp().Image1->Picture(), graph);
        }
    }
}

TEST_F(Tkb7Cooler, AReadingIsShownForTenSecondsAndForgottenWithItsCamera) {
    auto zev5 = Select("ZEV5");
    auto zev6 = SimulatedCamera::Create("ZEV6S");
    zev6->Attach();
    // Checks the model's item in the Camera menu, again if it is checked.
    auto choose = [&](std::string_view model) {
        // Scanning before picking the item lets a newly attached camera be found.
        Form().ScanCamera1->trigger();
        QAction* item =
            Form().findChild<QAction*>(QString::fromLatin1(celvix::models::FindModel(model)->menuItem));
        // Unchecking first makes trigger() check the item even when it is already checked, so the
        // model is chosen afresh.
        item->setChecked(false);
        item->trigger();
        ASSERT_EQ(State().CameraModel, model);
    };
    struct Case {
        const char* name;
        std::function<void()> after;  // the reading
        bool shown;
    } cases[] = {
        {"ten seconds of failed reads later", [&] { Ticks(10); }, true},
        {"eleven seconds of failed reads later", [&] { Ticks(11); }, false},
        {"the ZEV6 selected", [&] { choose("ZEV6"); }, false},
        {"the ZEV5 unchecked", [&] { Form().MZEV5->trigger(); }, false},
        {"the ZEV5 selected again", [&] { choose("ZEV5"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left ZEV6 or no model chosen, so ZEV5 is chosen again before
        // the good reading.
        if (State().CameraModel != "ZEV5") {
            choose("ZEV5");
        }
        // Restarting the ticks puts the next tick on a readout second.
        RestartTicks();
        Tick();  // a good reading
        ASSERT_TRUE(celvix::SensorReadingCurrent(State(), celvix::clock::NowMs()));
        const QString temperature = Form().StatusBar1->PanelText(5);
        const QString milliVolts = Temp().StatusBar1->PanelText(1);
        ASSERT_FALSE(temperature.isEmpty());
        // A thousand failed in-pipe reads outlast every read in any case's after step; the next
        // call clears them so the next case reads again.
        zev5->FailNext(celvix::sim::kInterruptInPipe, 1000);
        c.after();
        zev5->FailNext(celvix::sim::kInterruptInPipe, 0);
        // Ten seconds after a good reading it is still shown; at eleven, or after any change of
        // camera choice, both windows clear it.
        EXPECT_EQ(Form().StatusBar1->PanelText(5), c.shown ? temperature : "");
        EXPECT_EQ(Temp().StatusBar1->PanelText(0), c.shown ? temperature : "");
        EXPECT_EQ(Temp().StatusBar1->PanelText(1), c.shown ? milliVolts : "");
        EXPECT_EQ(celvix::SensorReadingCurrent(State(), celvix::clock::NowMs()), c.shown);
    }
}

TEST_F(Tkb7Cooler, AnAutomaticPowerTheBoardRefusesIsNotShownAndGoesAgainAtTheNextTick) {
    auto camera = Select("ZEV5");
    // Reads are scripted so that ticks 1, 3 and 5 see 20 degrees and ticks 7 and 9 see -15, inside
    // the band where no step is made.
    Temp().RadioButtonAUTO->setChecked(true);  // 20 degrees, target -15: 5 more at each step
    const BoardRead warm = BoardRead::Sensor(celvix::sim::ThermistorReading(20));
    const BoardRead inBand = BoardRead::Sensor(celvix::sim::ThermistorReading(-15));
    celvix::sim::ScriptBoardReads(*camera, {warm, warm, warm, inBand, inBand});
    struct Expected {
        std::vector<Bytes> sent;
        bool taken;
        double power;  // shown on the bar and, at readouts, in the window
    } ticks[] = {
        {{}, true, 128},
        {{}, true, 128},
        {{}, true, 128},
        {{Drive(133)}, false, 128},  // the step, refused
        {{Drive(133)}, false, 128},  // a readout second: sent again
        {{Drive(133)}, false, 128},
        {{Drive(133)}, false, 128},
        {{Drive(133)}, true, 133},  // in band now, and still sent until taken
        {{}, true, 133},
        {{}, true, 133},
    };
    // From tick 4 the refused 133 is sent again on every tick, readout seconds too. The bar and
    // window keep 128 until tick 8 is taken, even though the sensor is in band by then.
    for (size_t tick = 0; tick < std::size(ticks); ++tick) {
        SCOPED_TRACE(tick + 1);
        const Expected& e = ticks[tick];
        // Only the ticks marked refused make the board reject the next drive command.
        if (!e.taken) {
            camera->FailNext(celvix::sim::kInterruptOutPipe, 1);
        }
        camera->ClearLog();
        Tick();
        EXPECT_EQ(Sent(*camera), e.sent);
        EXPECT_DOUBLE_EQ(State().TecPwm, e.power);
        EXPECT_EQ(Temp().TrackBarPWM->Position(), int(e.power));
        // Panel 3 is refreshed only at readouts, where phase A is 1, so it is checked only there.
        if (State().TimerPhaseA == 1) {
            EXPECT_EQ(Temp().StatusBar1->PanelText(3),
                      QString::fromStdString(celvix::tools::PowerText(e.power)));
        }
        const int boardPower =
            camera->WithState([](celvix::sim::CameraState& s) { return int{s.cooler.power}; });
        // The index is zero-based, so ticks 1 to 7 leave the board at 0 and tick 8 sets it to 133.
        EXPECT_EQ(boardPower, tick < 7 ? 0 : 133) << "the board has taken nothing before";
    }
}

TEST_F(Tkb7Cooler, GarbledReadingsCauseNoRunaway) {
    auto camera = Select("ZEV5");
    Temp().RadioButtonAUTO->setChecked(true);
    // Bar 40 sets a target of -10.
    Temp().TrackBarTEMP->SetPosition(40);  // -10
    // Failed reads only: the cooler keeps the power it has.
    for (int i = 0; i < 100; ++i) {
        // Each call queues one failed reply, so 100 cover the 100 readouts of 200 ticks.
        celvix::sim::ScriptBoardReads(*camera, {BoardRead::Failure()});
    }
    Ticks(200);
    EXPECT_TRUE(Sent(*camera).empty());
    EXPECT_DOUBLE_EQ(State().TecPwm, 128);

    // Garbage only: a step only where the last readout before it happened to look like a
    // temperature, and then by one band's change.
    camera->ClearLog();
    // 400 garbled replies cover the 400 readouts of 800 ticks.
    for (int i = 0; i < 400; ++i) {
        celvix::sim::ScriptBoardReads(*camera, {BoardRead::Garbage()});
    }
    Ticks(800);
    size_t plausible = 0;
    // Each reply on the in pipe is judged as the tick would judge it, giving an upper bound on the
    // steps that could occur.
    for (const auto& report : OnPipe(*camera, celvix::sim::kInterruptInPipe)) {
        plausible += ReadingCelsius(RawOf(report)) ? 1 : 0;
    }
    const auto sent = Sent(*camera);
    EXPECT_LE(sent.size(), plausible);
    EXPECT_LT(plausible, 40u) << "random words seldom pass for readings";
    // The comparison starts from 128, the power left by the failed-read phase, so each command
    // must lie within one step of 5 from the one before.
    int previous = 128;
    for (const Bytes& command : sent) {
        EXPECT_LE(std::abs(int{command.at(1)} - previous), 5);
        previous = command.at(1);
    }
    // The power can drift at most 5 per command sent.
    EXPECT_NEAR(State().TecPwm, 128, 5.0 * double(sent.size()));
}

TEST_F(Tkb7Cooler, GraphPointsFollowTheMillivoltsAndTheGraphWraps) {
    auto camera = Select("ZEV5");
    // With the cooler off, no automatic step disturbs the readings being plotted.
    Temp().RadioButtonTECOFF->setChecked(true);
    // Raw readings giving 25, -1212 and 205 mV.
    struct Case {
        int16_t raw;
        int y;
    } cases[] = {{25, 17}, {-1184, 141}, {201, 0}};
    for (const Case& c : cases) {
        celvix::sim::ScriptBoardReads(*camera, {BoardRead::Sensor(c.raw)});
        // Each pair of ticks is a readout then a control second; the point is drawn at the
        // readout's x, one less than x after the second tick.
        Ticks(2);
        EXPECT_EQ(Temp().Image1->Canvas().PenPos(), QPoint(State().TempGraphX - 1, c.y)) << c.raw;
    }
    // Blue lines from the top left, two pixels apart.
    EXPECT_EQ(Temp().Image1->Canvas().PenColour(), QColor(0, 0, 255));
    EXPECT_EQ(Temp().Image1->Picture().pixel(1, 17), qRgb(0, 0, 255));

    // A 320 by 180 picture with the grid drawn alone is what the graph should look like after a
    // wrap.
    celvix::PictureBox blank(false);
    blank.resize(320, 180);
    celvix::DrawGridBox(blank);
    // Phase A is 0, so the next tick is a readout; x 319 becomes 320 there.
    ASSERT_EQ(State().TimerPhaseA, 0);
    State().TempGraphX = 319;
    Tick();  // a readout at 320, the right edge
    EXPECT_EQ(Temp().Image1->Canvas().PenPos().x(), 320);
    // An x past 320 resets to 0 and clears the graph back to the grid alone.
    Tick();  // past the edge: back to 0 on a blank graph
    EXPECT_EQ(State().TempGraphX, 0);
    EXPECT_EQ(Temp().Image1->Picture(), blank.Picture());
    EXPECT_EQ(Temp().Image1->Canvas().PenPos(), QPoint(0, 0));
    // The next readout draws at x 1 from the pen at (0, 0), so the corner pixel turns blue.
    Tick();  // the first line after the wrap starts at the top left, in blue
    const QPoint pen = Temp().Image1->Canvas().PenPos();
    EXPECT_EQ(pen.x(), 1);
    EXPECT_EQ(Temp().Image1->Picture().pixel(0, 0), qRgb(0, 0, 255));
}

TEST_F(Tkb7Cooler, TicksNestedInThePlannerStepRunTheirWholeSequence) {
    auto camera = Select("ZEV5");
    Temp().TrackBarPWM->SetPosition(60);
    bool running = false;
    // The guard lets only the outer tick's run step pump messages; the nested ticks' run steps hit
    // the hook and return at once.
    Form().onRunStartedPlan = [&] {
        if (running) {
            return;  // the nested ticks find the plan under way
        }
        running = true;
        // As a plan run does, the outer tick's planner step processes messages for six seconds.
        for (int second = 0; second < 6; ++second) {
            celvix::clock::Advance(1000);
            celvix::ProcessMessages();
        }
        running = false;
    };
    Tick();
    // Tick 1 (outer) reads; nested ticks 2 to 7 alternate control and readout seconds.
    EXPECT_EQ(Reads(*camera), 4u);
    EXPECT_EQ(Sent(*camera), (std::vector<Bytes>{Drive(60), Drive(60), Drive(60)}));
    // Seven ticks in all, the last odd, so x is 7 and phase A is 1.
    EXPECT_EQ(State().TempGraphX, 7);
    EXPECT_EQ(State().TimerPhaseA, 1);
    // The outer tick's forced-stop step comes after all the nested ticks' steps.
    std::vector<std::string> expected{"run"};
    for (int nested = 0; nested < 6; ++nested) {
        expected.insert(expected.end(), {"run", "stop"});
    }
    expected.push_back("stop");
    EXPECT_EQ(Form().planSteps, expected);
}

using Tkb4Cooler = TickFixture;

TEST_F(Tkb4Cooler, ControlSecondsSendTheTargetAndReadByTurns) {
    auto camera = Select("ZEV7PRO");
    // The target byte is the temperature bar less 20, floored at 0: 35 gives 15, 21 gives 1, 20,
    // 19 and 10 give 0, and 80 gives 60.
    Temp().RadioButtonTECOFF->setChecked(true);  // the mode buttons play no part for a TKB4 board
    struct Case {
        int bar;
        uint8_t targetByte;
    } cases[] = {{35, 15}, {10, 0}, {19, 0}, {20, 0}, {21, 1}, {80, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        Temp().TrackBarTEMP->SetPosition(c.bar);
        std::vector<std::string> seen;
        for (int tick = 1; tick <= 8; ++tick) {
            camera->ClearLog();
            Tick();
            const auto sent = Sent(*camera);
            const size_t reads = Reads(*camera);
            // Odd ticks are readouts, which only read.
            if (tick % 2 == 1) {
                EXPECT_EQ(reads, 1u) << tick;
                EXPECT_TRUE(sent.empty()) << tick;
                continue;
            }
            // Control seconds must either send only the two-byte target command or read only, and
            // the two kinds must alternate across ticks 2, 4, 6 and 8, starting with either.
            if (sent == std::vector<Bytes>{{0x01, c.targetByte}} && reads == 0) {
                seen.push_back("target");
            } else if (sent.empty() && reads == 1) {
                seen.push_back("read");
            } else {
                ADD_FAILURE() << "control second " << tick << ": " << sent.size() << " sent, " << reads
                              << " read";
            }
        }
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_NE(seen[0], seen[1]);
        EXPECT_EQ(seen[0], seen[2]);
        EXPECT_EQ(seen[1], seen[3]);
    }
}

TEST_F(Tkb4Cooler, ReadoutTakesTheBoardsTemperatureAndPowerWithinFiftyDegrees) {
    auto camera = Select("ZEV7PRO");
    // Two ticks bring phase A back to 0, so each case's first tick is a readout.
    Ticks(2);
    struct Case {
        BoardRead read;
        bool taken;
        uint32_t replyBytes = 0;  // the report cut to this many bytes; 0: all three
    } cases[] = {
        {BoardRead::Tkb4(-12.5, 77), true},     {BoardRead::Tkb4(50.0, 10), false},
        {BoardRead::Tkb4(-50.0, 10), false},    {BoardRead::Failure(), false},
        {BoardRead::Tkb4(-20.0, 90), false, 2},  // a report cut short
        {BoardRead::Tkb4(-20.0, 90), true},     {BoardRead::Tkb4(49.9, 200), true},
        {BoardRead::Tkb4(-49.9, 0), true},
    };
    for (const Case& c : cases) {
        // The first tick reads the scripted report; the second, at the end of the loop, is a
        // control second that restores phase A to 0 for the next case.
        SCOPED_TRACE(c.read.word);
        ASSERT_EQ(State().TimerPhaseA, 0);
        celvix::sim::ScriptBoardReads(*camera, {c.read});
        if (c.replyBytes != 0) {
            // Only the next in-pipe reply is cut, to two bytes.
            camera->ShortenNext(celvix::sim::kInterruptInPipe, 1, c.replyBytes);
        }
        Temp().StatusBar1->SetPanelText(0, "before");
        const double power = State().TecPwm;
        const QPoint pen = Temp().Image1->Canvas().PenPos();
        Tick();
        // Temperatures of exactly 50 or -50, failures and short reports all leave the panel, the
        // power and the pen as they were.
        if (!c.taken) {
            EXPECT_EQ(Temp().StatusBar1->PanelText(0), "before");
            EXPECT_EQ(State().TecPwm, power);
            EXPECT_EQ(Temp().Image1->Canvas().PenPos(), pen);
        } else {
            // The word holds hundredths of a degree offset by 10000, so a word of 8750 gives (8750
            // - 10000) × 0.01 = -12.5.
            const double celsius = (c.read.word - 10000) * 0.01;
            EXPECT_NEAR(State().CurrentTemperature, celsius, 1e-9);
            // On a TKB4 board the power is read back from the board and moves the bar; it is not
            // set by the tick.
            EXPECT_EQ(State().TecPwm, c.read.power);
            EXPECT_EQ(Temp().TrackBarPWM->Position(), c.read.power);
            // Millivolts for a TKB4 board are derived from its temperature and truncated, since
            // the board reports no voltage.
            const int32_t milliVolts = static_cast<int32_t>(std::trunc(DegreeTomV(celsius)));
            EXPECT_EQ(State().SensorMilliVolts, milliVolts);
            const QString text = QString::fromStdString(celvix::tools::TemperatureText(celsius));
            EXPECT_EQ(Temp().StatusBar1->PanelText(0), text);
            EXPECT_EQ(Form().StatusBar1->PanelText(5), text);
            EXPECT_EQ(Temp().StatusBar1->PanelText(3),
                      QString::fromStdString(celvix::tools::PowerText(c.read.power)));
            // The pen is checked straight after the readout, so it sits at the current x, not x -
            // 1.
            EXPECT_EQ(Temp().Image1->Canvas().PenPos(),
                      QPoint(State().TempGraphX, celvix::tools::TempGraphY(milliVolts)));
        }
        Tick();
    }
    // The last case read a power of 0.
    EXPECT_EQ(Temp().StatusBar1->PanelText(3), "Power:0%");
}

using FrameStartRead = TickFixture;

// As a frame begins, a board whose reading is missing or no longer current is read once, as a
// readout second reads it: a good reading becomes the current one and is shown in both windows;
// one that fails or comes short leaves the panels cleared. No read for a current reading, for a
// camera without a board, or for a model the tick leaves alone. The graph, the automatic step's
// fresh reading and the cooler's drive stay with the tick.
TEST_F(FrameStartRead, ReadsTheBoardOnceWhereTheReadingIsNotCurrent) {
    const BoardRead reading = BoardRead::Sensor(celvix::sim::ThermistorReading(-12.5));
    struct Case {
        const char* name;
        const char* model;
        std::function<void(SimulatedCamera&)> before;  // after the selection
        size_t reads;
        std::optional<double> shown;  // the reading then current; none: the panels are empty
        std::optional<double> power{};
    } cases[] = {
        {"no reading since the selection", "ZEV5",
         [&](SimulatedCamera& camera) { celvix::sim::ScriptBoardReads(camera, {reading}); }, 1, -12.5},
        {"a tick's reading of five seconds ago", "ZEV5",
         [&](SimulatedCamera& camera) {
             celvix::sim::ScriptBoardReads(camera,
                                           {BoardRead::Sensor(celvix::sim::ThermistorReading(-8)), reading});
             Tick();
             celvix::clock::Advance(5'000);  // Timer1 polled by nothing: no tick
         },
         0, -8},
        {"a tick's reading of eleven seconds ago", "ZEV5",
         [&](SimulatedCamera& camera) {
             celvix::sim::ScriptBoardReads(camera,
                                           {BoardRead::Sensor(celvix::sim::ThermistorReading(-8)), reading});
             Tick();
             celvix::clock::Advance(11'000);
         },
         1, -12.5},
        {"a read that fails", "ZEV5",
         [](SimulatedCamera& camera) { celvix::sim::ScriptBoardReads(camera, {BoardRead::Failure()}); }, 1,
         std::nullopt},
        {"a reply cut short", "ZEV5",
         [&](SimulatedCamera& camera) {
             celvix::sim::ScriptBoardReads(camera, {reading});
             camera.ShortenNext(celvix::sim::kInterruptInPipe, 1, 2);
         },
         1, std::nullopt},
        {"a TKB4 board", "ZEV7PRO",
         [](SimulatedCamera& camera) { celvix::sim::ScriptBoardReads(camera, {BoardRead::Tkb4(-12.5, 77)}); },
         1, -12.5, 77},
        {"no board", "ZEV7", {}, 0, std::nullopt},
        {"a board the tick leaves alone", "ZEV71", {}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selected afresh, also where it is the model selected now.
        Form()
            .findChild<QAction*>(QString::fromLatin1(celvix::models::FindModel(c.model)->menuItem))
            ->setChecked(false);
        auto camera = Select(c.model);
        Temp().RadioButtonManel->setChecked(true);
        if (c.before) {
            c.before(*camera);
        }
        camera->ClearLog();
        // The fresh flag is cleared here and must still be 0 afterwards, so the frame-start read
        // never triggers an automatic step.
        State().SensorReadingFresh = 0;
        const int graphX = State().TempGraphX;
        const QImage graph = Temp().Image1->Picture();
        const QPoint pen = Temp().Image1->Canvas().PenPos();

        // The function is called directly, outside any tick, so the checks see its effects alone.
        celvix::tools::ReadSensorForFrame(State(), TempForm, *Form().StatusBar1);

        EXPECT_EQ(Reads(*camera), c.reads);
        EXPECT_TRUE(Sent(*camera).empty()) << "the cooler is driven by the tick only";
        const QString text =
            c.shown ? QString::fromStdString(celvix::tools::TemperatureText(State().CurrentTemperature))
                    : QString();
        EXPECT_EQ(Form().StatusBar1->PanelText(5), text);
        EXPECT_EQ(Temp().StatusBar1->PanelText(0), text);
        // A reading counts as current only where one was taken; a failed or short read leaves none
        // current.
        EXPECT_EQ(celvix::SensorReadingCurrent(State(), celvix::clock::NowMs()), c.shown.has_value());
        if (c.shown) {
            EXPECT_NEAR(State().CurrentTemperature, *c.shown, 0.1);
        }
        if (c.power) {
            // Only the TKB4 case expects a power, which the read takes from the board's report.
            EXPECT_EQ(State().TecPwm, *c.power);
            EXPECT_EQ(Temp().TrackBarPWM->Position(), int(*c.power));
        }
        EXPECT_EQ(State().SensorReadingFresh, 0);
        // The graph's x, picture and pen must be unchanged, since drawing is left to the tick.
        EXPECT_EQ(State().TempGraphX, graphX);
        EXPECT_EQ(Temp().Image1->Canvas().PenPos(), pen);
        EXPECT_EQ(Temp().Image1->Picture(), graph);
        camera->Detach();
    }
}

}  // namespace
