// The capture button and the road of a capture against simulated cameras in virtual time:
// the Timer1 rule, Stop, the exposure rules as the camera receives them, the options of the
// advanced settings and the planner, the ZEV37's status poll, the frame header values, the
// commands that fail, a close during a long exposure, and the presses that take no frame.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main/Capture.h"
#include "app/main/Form1Host.h"
#include "app/main/Form7.h"
#include "app/main/tests/CaptureFixture.h"
#include "app/tools/PlannerWindow.h"
#include "app/view/BackgroundLevel.h"
#include "app/view/FitsWriter.h"
#include "app/view/tests/FitsVerify.h"
#include "app/view/tests/ImageFileReaders.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PanelStatusBar.h"
#include "sim/camera/CoolerBoard.h"
#include "sim/camera/FrameContent.h"
#include "sim/camera/Thermistor.h"

namespace {

namespace sim = celvix::sim;
namespace winusb = celvix::winusb;
using celvix::models::ModelNameIs;

constexpr uint8_t kForceStop = 0x00;

class CaptureRoad : public CaptureFixture {
  protected:
    // The status reads from the exposure's start on: the cooler board may be read before it.
    static size_t StatusReads(sim::SimulatedCamera& camera) {
        const auto log = camera.Log();
        const auto start = std::find_if(log.begin(), log.end(), [](const sim::TransferRecord& record) {
            return record.pipe == celvix::winusb::kControlPipe &&
                   record.request == sim::kRequestExposureStart;
        });
        return size_t(std::count_if(start, log.end(), [](const sim::TransferRecord& record) {
            return record.pipe == sim::kInterruptInPipe;
        }));
    }
};

// Old layout: on through the exposure until its last B ms (or off at once below A). New layout:
// on through the whole exposure, off from its end until the frame is read.
TEST_F(CaptureRoad, Timer1TimelineOfOldAndNewLayoutCaptures) {
    struct Case {
        const char* model;
        int exposureSeconds;
        uint64_t lastTickBy;  // ms after the start; 0: no tick at all during the capture
    };
    const Case cases[] = {
        {"ZEV6L", 60, 55'000},  // A 5000, B 5000
        {"ZEV6L", 4, 0},        // below A: off right after the exposure starts
        {"ZEV5L", 4, 0},        // A 3000, B 5000: off on the first pass
        {"ZEV34", 5, 0},        // A 3000, B 9000: likewise
        {"ZEV5", 5, 5'000},     // new layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.exposureSeconds) + " s");
        auto camera = PlugAndSelect(c.model);
        SetBin(4);
        SetExposure(c.exposureSeconds, "s");
        // The ZEV5 buffers 12 s / 4 at the normal speed: long enough to see the timer stay off.
        Form().CheckBoxSpeed->setChecked(false);
        Form().ticks.clear();

        ASSERT_TRUE(Capture());

        const uint64_t start = ExposureStartAt(*camera);
        const uint64_t readEnd = FrameReadSpan(*camera).second;
        ASSERT_GT(start, 0u);
        if (c.lastTickBy == 0) {
            EXPECT_EQ(TicksBetween(start, readEnd), 0u);
        } else {
            // One tick a second, nested in the exposure wait, until the timer goes off.
            EXPECT_GE(TicksBetween(start, start + c.lastTickBy), c.lastTickBy / 1000 - 1);
            EXPECT_EQ(TicksBetween(start + c.lastTickBy + 20, readEnd), 0u);
        }
        EXPECT_TRUE(Form().Timer1->Enabled());
        if (ModelNameIs(c.model, "ZEV5")) {
            // The buffering wait ran with the timer off.
            EXPECT_GE(DownloadStartMs(true) - start, 5'000u + 3'000u);
        }
    }
}

TEST_F(CaptureRoad, StopEndsAZev5ExposureAndTheFrameIsStillBufferedReadAndShown) {
    auto camera = PlugAndSelect("ZEV5");
    SetBin(4);
    SetExposure(60, "s");
    Form().onTick = [&](size_t tick) {
        if (tick == 2) {
            Form().ButtonStop->click();
        }
    };

    ASSERT_TRUE(Capture());

    const uint64_t start = ExposureStartAt(*camera);
    const uint64_t stop = FirstAt(*camera, sim::kInterruptOutPipe, kForceStop);
    ASSERT_GT(stop, start);
    EXPECT_LT(stop - start, 3'000u);
    // The wait ended at its next pass; the buffering (4 s / 4 at high speed) ran in full.
    EXPECT_LT(ExposureEndMs() - stop, 20u);
    EXPECT_GE(DownloadStartMs(true) - stop, 1'000u);
    EXPECT_LT(DownloadStartMs(true) - stop, 1'030u);
    EXPECT_EQ(State().AbortRequested, 1);
    const celvix::FrameRecord& record = State().CaptureBuffer.Record();
    EXPECT_TRUE(record.complete);
    EXPECT_EQ(State().CaptureBuffer.Pixels()[5], sim::PatternValue(camera->FrameSerial(), 5));
    EXPECT_TRUE(Form().Timer1->Enabled());
}

TEST_F(CaptureRoad, ExposureRulesReachTheCamera) {
    struct Case {
        const char* model;
        int position;
        const char* unit;
        uint8_t threshold;
        uint32_t sent;
        uint8_t shortExposure;
    };
    const Case cases[] = {
        {"ZEV52", 100, "ms", 0, 100, 0},  {"ZEV52", 100, "ms", 10, 90, 0}, {"ZEV52", 5, "ms", 10, 5, 1},
        {"ZEV37", 300, "ms", 10, 300, 1}, {"ZEV37", 301, "ms", 10, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.position) + " threshold " +
                     std::to_string(c.threshold));
        auto camera = PlugAndSelect(c.model);
        SetBin(4);
        SetExposure(c.position, c.unit);
        State().ShortExposureThreshold = c.threshold;

        ASSERT_TRUE(Capture());

        const auto registers = camera->Registers();
        ASSERT_TRUE(registers.has_value());
        EXPECT_EQ(registers->exposureMs, c.sent);
        EXPECT_EQ(registers->shortExposure, c.shortExposure);
        EXPECT_EQ(State().ExposureMs, c.sent);
        EXPECT_EQ(State().CaptureBuffer.Record().header.exposureMs, c.sent);
        if (ModelNameIs(c.model, "ZEV52")) {
            // The wait lasts the exposure as sent; the old layout reads at once after it.
            const uint64_t waited = ExposureEndMs() - ExposureStartAt(*camera);
            EXPECT_GE(waited, c.sent);
            EXPECT_LT(waited, c.sent + 20);
            EXPECT_EQ(DownloadStartMs(false), ExposureEndMs());
        }
    }
}

TEST_F(CaptureRoad, AnHourInSecondsIsSentAsMilliseconds) {
    auto camera = PlugAndSelect("ZEV52");
    SetBin(4);
    SetExposure(3600, "s");
    Form().onTick = [&](size_t tick) {
        if (tick == 1) {
            Form().ButtonStop->click();
        }
    };
    ASSERT_TRUE(Capture());
    EXPECT_EQ(camera->Registers()->exposureMs, 3'600'000u);
    EXPECT_EQ(State().ExposureMs, 3'600'000u);
}

// The register's exposure field holds 24 bits: a bar that reads more is sent, waited for and
// recorded as the longest exposure the camera can take, never as what the camera did not do.
TEST_F(CaptureRoad, AnExposureBeyondTheRegisterIsTakenAsTheLongestItHolds) {
    struct Case {
        int seconds;
        uint32_t taken;
    };
    for (const Case& c : {Case{20001, 16'777'215u}, Case{16777, 16'777'000u}}) {
        SCOPED_TRACE(c.seconds);
        auto camera = PlugAndSelect("ZEV52");
        Form().UICapture->SetOpened(true);
        SetBin(4);
        Form().CaptureExpBar->setMaximum(c.seconds);
        SetExposure(c.seconds, "s");
        uint32_t waitedFor = 0;
        // Hours of exposure: the clock is moved on to its last seconds, and the frame runs to its
        // end, unstopped.
        Form().onTick = [&](size_t) {
            if (State().AcquireBusy == 1 && waitedFor == 0) {
                waitedFor = State().CcdSettings.Exposure;
                celvix::clock::Advance(c.taken - 5'000);
            }
        };
        ASSERT_TRUE(Capture());
        Form().onTick = nullptr;
        EXPECT_EQ(camera->Registers()->exposureMs, c.taken);
        EXPECT_EQ(waitedFor, c.taken);
        EXPECT_EQ(FirstAt(*camera, sim::kInterruptOutPipe, kForceStop), 0u) << "not stopped";
        const uint64_t waited = ExposureEndMs() - ExposureStartAt(*camera);
        EXPECT_GE(waited, c.taken);
        EXPECT_LT(waited, c.taken + 20);
        EXPECT_EQ(State().ExposureMs, c.taken);
        const celvix::FrameRecord& record = State().CaptureBuffer.Record();
        EXPECT_TRUE(record.complete);
        const std::string name = folder_.filePath(QString("longest-%1").arg(c.seconds)).toStdString();
        prompts_.fileAnswers.push_back(QString::fromStdString(name));
        Form().Save1->trigger();
        const auto fits = celvix::test::ReadFits(name + ".fit");
        ASSERT_TRUE(fits.has_value());
        EXPECT_EQ(fits->Keyword("EXPOSURE"), std::to_string(c.taken)) << "the exposure the camera took";
    }
}

TEST_F(CaptureRoad, AdvancedSettingsAndReadoutSpeedOfTheZev5) {
    struct Case {
        int bin;
        uint8_t speed;
        uint64_t buffering;
    };
    // "High Speed Readout" off and the slowest speed asked for: slowest only at 1 x 1.
    for (const Case& c : {Case{2, 0, 6'000}, Case{1, 2, 20'000}}) {
        SCOPED_TRACE(c.bin);
        auto camera = PlugAndSelect("ZEV5");
        Form().CheckBoxSpeed->setChecked(false);
        Form7->CheckBoxSLOW->setChecked(true);
        Form7->CheckBoxCLAMP->setChecked(true);
        Form7->TrackBar1->SetPosition(2);
        Form7->TrackBar8->SetPosition(1);
        Form7->RadioButtonMotorHeating2->setChecked(true);
        SetBin(c.bin);
        SetExposure(0);

        ASSERT_TRUE(Capture());

        const auto registers = camera->Registers();
        ASSERT_TRUE(registers.has_value());
        EXPECT_EQ(registers->readoutSpeed, c.speed);
        EXPECT_EQ(registers->clamp, 1);
        EXPECT_EQ(registers->fineTone, Form7->FineTone());
        EXPECT_EQ(registers->fineTone, Form7->LableFineTone->text().toUInt());
        EXPECT_NE(registers->fineTone, 0);
        EXPECT_EQ(registers->motorHeating, 2);
        EXPECT_EQ(registers->shutterMode, 0);
        const uint64_t buffered = DownloadStartMs(true) - ExposureStartAt(*camera);
        EXPECT_GE(buffered, c.buffering);
        EXPECT_LT(buffered, c.buffering + 20);
        EXPECT_TRUE(State().CaptureBuffer.Record().complete);
    }
}

// A dark frame keeps the shutter closed; a ZEV7 frame after it opens it again. Each camera's first
// frame after its selection begins by clearing its memory.
TEST_F(CaptureRoad, ADarkFrameOfTheZev5LeavesTheNextZev7FrameLit) {
    auto zev5 = PlugAndSelect("ZEV5");
    FormPlaner->CheckBoxDark->setChecked(true);
    SetBin(4);
    SetExposure(0);
    ASSERT_TRUE(Capture());
    EXPECT_EQ(Requests(*zev5), WithBoardRead("ZEV5", {"cmd 02", "C7", "B5", "B3", "status", "frame"}));
    EXPECT_EQ(zev5->Registers()->shutterMode, 1);

    auto zev7 = PlugAndSelect("ZEV7");
    SetBin(2);
    ASSERT_TRUE(Capture());
    EXPECT_EQ(Requests(*zev7), (std::vector<std::string>{"cmd 02", "B5", "B3", "frame"}));
    EXPECT_EQ(zev7->Registers()->shutterMode, 0);
}

TEST_F(CaptureRoad, TheTriggerInputIsSetFromTheAdvancedSettings) {
    auto camera = PlugAndSelect("ZEV58");
    Form7->CheckBoxTrig->setChecked(true);
    SetBin(4);
    SetExposure(2000);
    // The camera waits for its trigger input; it comes a second later.
    Form().onTick = [&](size_t tick) {
        if (tick == 1) {
            camera->Trigger();
        }
    };
    ASSERT_TRUE(Capture());
    // After the memory reset that begins the camera's first frame.
    const auto log = camera->Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].data, (std::vector<uint8_t>{0x02}));
    EXPECT_EQ(log[1].pipe, sim::kInterruptOutPipe);
    EXPECT_EQ(log[1].data, (std::vector<uint8_t>{0xFE, 1}));
    EXPECT_TRUE(State().CaptureBuffer.Record().complete);
}

// The ZEV6 camera's lead depends on its code flag; the conversion takes the lead it was sent,
// so the image starts where the camera's lead ends.
TEST_F(CaptureRoad, TheZev6LeadFollowsTheCameraCodeAndTheImageStartsAfterIt) {
    auto camera = PlugAndSelect("ZEV6", [](sim::SimulatedCamera& zev6) {
        zev6.WithState([](sim::CameraState& state) {
            state.cameraCode[7] = 5;
            return 0;
        });
    });
    ASSERT_EQ(State().CameraCodeFlag, 1);
    SetBin(2);
    SetExposure(0);
    ASSERT_TRUE(Capture());
    EXPECT_EQ(camera->Registers()->leadPixels, 1250);
    const uint32_t serial = camera->FrameSerial();
    const uint16_t* pixels = State().CaptureBuffer.Pixels();
    for (size_t k : {size_t{0}, size_t{1}, size_t{1664} * 1015 - 1}) {
        EXPECT_EQ(pixels[k], sim::PatternValue(serial, k)) << k;
    }
}

// The ZEV37 is asked for its status once a second until its frame is ready, a minute at most.
TEST_F(CaptureRoad, TheZev37StatusPollEndsAfterAMinute) {
    auto camera = PlugAndSelect("ZEV37");
    SetBin(4);
    SetExposure(0);
    camera->SetInterruptReport([](const sim::CameraState&) {
        return std::vector<uint8_t>{sim::kStatusBusy, 0, 0, 0};
    });

    ASSERT_TRUE(Capture());

    // One answer set aside, then 60 polls a second apart.
    EXPECT_EQ(StatusReads(*camera), 61u);
    const uint64_t waited = DownloadStartMs(true) - ExposureStartAt(*camera);
    EXPECT_GE(waited, 59'000u);
    EXPECT_LT(waited, 60'000u);
    EXPECT_TRUE(State().CaptureBuffer.Record().complete);
}

// A ZEV37 that answers no status read is silent, not busy: three reads in a row that fail or time
// out end the poll, and its frame is given up without a download within twenty seconds of the
// camera going silent, frozen or unplugged: shown as it is, never taken, with the reason on panel
// 1. A single read that fails among good ones loses nothing, and a camera that answers 0xFF while
// it reads out is busy, not silent.
struct SilentPoll {
    const char* name;
    std::function<void(sim::SimulatedCamera&)> silence;  // as the exposure ends
    bool frameRead;
    size_t statusReads;  // the camera heard, from the exposure's start
    bool highSpeed = true;
};

void PrintTo(const SilentPoll& poll, std::ostream* out) {
    *out << poll.name;
}

class CaptureRoadSilentZev37 : public CaptureRoad, public ::testing::WithParamInterface<SilentPoll> {};

TEST_P(CaptureRoadSilentZev37, GivesItsFrameUpInSecondsAndLosesNothingToOneFailedRead) {
    const SilentPoll& c = GetParam();
    auto camera = PlugAndSelect("ZEV37");
    SetBin(1);
    // 2.7 s as sent, 300 ms taken off by the model's short-exposure rule.
    SetExposure(3, "s");
    Form().CheckBoxSpeed->setChecked(c.highSpeed);
    uint64_t silentAt = 0;
    When([&] { return ExposedFor(*camera, 2'690); },
         [&] {
             pacing_ = c.frameRead;
             silentAt = celvix::clock::NowMs();
             c.silence(*camera);
         });

    EXPECT_EQ(Capture(), c.frameRead);

    ASSERT_NE(silentAt, 0u);
    // Until the poll ends: a frame given up returns at once, a frame read begins its download. The
    // download itself runs in real time while the virtual clock moves on, by more on a loaded
    // machine, so it is not part of the bound.
    const uint64_t pollEnd = c.frameRead ? FrameReadSpan(*camera).first : celvix::clock::NowMs();
    EXPECT_LT(pollEnd - silentAt, 20'000u);
    EXPECT_EQ(StatusReads(*camera), c.statusReads);
    const celvix::FrameRecord& record = State().CaptureBuffer.Record();
    EXPECT_EQ(record.complete, c.frameRead);
    if (!c.frameRead) {
        EXPECT_TRUE(record.broken) << "shown as it is";
        EXPECT_EQ(FrameReadSpan(*camera).first, 0u) << "nothing downloaded";
        EXPECT_EQ(Form().StatusBar1->PanelText(1), celvix::kCameraNotAnsweringText);
        EXPECT_FALSE(Form().SaveImage1->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CaptureRoadSilentZev37,
    ::testing::Values(
        SilentPoll{"Frozen", [](sim::SimulatedCamera& camera) { camera.Freeze(); }, false, 3},
        // An unplugged camera hears none of them.
        SilentPoll{"Unplugged", [](sim::SimulatedCamera& camera) { camera.Detach(); }, false, 0},
        SilentPoll{"EveryReadFails",
                   [](sim::SimulatedCamera& camera) { camera.FailNext(sim::kInterruptInPipe, 1'000); }, false,
                   3},
        // The first read fails, the second finds the frame reading out, the third ready.
        SilentPoll{"OneFailedRead",
                   [](sim::SimulatedCamera& camera) { camera.FailNext(sim::kInterruptInPipe, 1); }, true, 3},
        // Read out at the normal speed in 1.7 s: three reads say 0xFF, the fourth ready.
        SilentPoll{"AnswersFFWhileBusy", [](sim::SimulatedCamera& camera) { camera.ReportBusyAs(0xFF); },
                   true, 4, false}),
    [](const ::testing::TestParamInfo<SilentPoll>& info) { return info.param.name; });

TEST_F(CaptureRoad, HeaderValuesDescribeTheExposureOfEveryCaptureTheZevr9ksToo) {
    auto camera = PlugAndSelect("ZEV5");
    Form().CaptureGainBar->SetPosition(20);
    Form().CaptureOffsetBar->SetPosition(150);
    State().CurrentTemperature = -10.25;
    State().SensorReadingMs = celvix::clock::NowMs();  // a reading taken just now
    SetBin(4);
    SetExposure(250);
    ASSERT_TRUE(Capture());

    EXPECT_EQ(State().LastGain, 20);
    EXPECT_EQ(State().LastOffset, 150);
    EXPECT_EQ(State().ExposureMs, 250u);
    EXPECT_EQ(State().BeginTempText, "-10.3");
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$")
                    .match(QString::fromStdString(State().BeginDateText))
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{2}:\\d{2}:\\d{2}$")
                    .match(QString::fromStdString(State().BeginTimeText))
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{1,2}-\\d{1,2}-\\d{1,2}-\\d{1,3}$")
                    .match(QString::fromStdString(State().PrecisionTimeText))
                    .hasMatch());
    const celvix::FrameHeaderValues zev5 = State().CaptureBuffer.Record().header;
    EXPECT_EQ(zev5.gain, 20);
    EXPECT_EQ(zev5.offset, 150);
    EXPECT_EQ(zev5.exposureMs, 250u);
    EXPECT_EQ(zev5.beginDateText, State().BeginDateText);
    EXPECT_EQ(zev5.precisionTimeText, State().PrecisionTimeText);
    const celvix::Rect16 area = State().SaveAreaTable[3];
    const celvix::PixelRect saved = State().CaptureBuffer.Record().imageArea;
    EXPECT_EQ(std::vector<int>({saved.x, saved.y, saved.width, saved.height}),
              std::vector<int>({area.x, area.y, area.width, area.height}));

    // The ZEVR9K's frame is saved with its own values, not those of the frame before it.
    PlugAndSelect("ZEVR9K");
    Form().UICapture->SetOpened(true);
    Form().CaptureGainBar->SetPosition(37);
    SetBin(1);
    SetExposure(3, "s");
    ASSERT_TRUE(Capture());
    EXPECT_EQ(State().LastGain, 37);
    const celvix::FrameHeaderValues zevr9k = State().CaptureBuffer.Record().header;
    EXPECT_EQ(zevr9k.gain, 37);
    EXPECT_EQ(zevr9k.exposureMs, State().CcdSettings.Exposure) << "as sent";
    EXPECT_GT(zevr9k.exposureMs, 2'900u);
    EXPECT_EQ(zevr9k.exposureMs, State().ExposureMs);
    EXPECT_EQ(State().CaptureBuffer.Record().width, 2088);
    const std::string name = folder_.filePath("zevr9k").toStdString();
    prompts_.fileAnswers.push_back(QString::fromStdString(name));
    Form().Save1->trigger();
    const auto fits = celvix::test::ReadFits(name + ".fit");
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->Keyword("GAIN"), "37");
    EXPECT_EQ(fits->Keyword("EXPOSURE"), std::to_string(zevr9k.exposureMs));
}

// A frame's Temperature is a reading of its own camera from the last ten seconds, never another
// camera's, never a stale one: the tick's while it is current, else one the frame takes of the
// board as it begins. A read that fails, or a camera without a board, leaves it empty, and the
// frame is saved all the same. The board is read once before the exposure, and only then.
TEST_F(CaptureRoad, TheTemperatureIsAReadingOfThisCameraFromTheLastTenSeconds) {
    enum class Reading { Tick, FrameStart, None };
    const sim::BoardRead frameStartRead = sim::BoardRead::Sensor(sim::ThermistorReading(-14));
    struct Case {
        const char* name;
        const char* otherModel;  // selected after the ZEV5's reading; none: the ZEV5 captures
        int secondsAfter;        // of ticks whose board reads fail
        std::function<void(sim::SimulatedCamera&)> board;  // as the frame begins
        size_t boardReads;                                 // before the exposure
        Reading recorded;
        int bin = 4;
    } cases[] = {
        {"this camera's reading, just taken", nullptr, 0, {}, 0, Reading::Tick},
        {"this camera's reading, eight seconds old", nullptr, 8, {}, 0, Reading::Tick},
        {"this camera's reading, twelve seconds old", nullptr, 12,
         [&](sim::SimulatedCamera& camera) { sim::ScriptBoardReads(camera, {frameStartRead}); }, 1,
         Reading::FrameStart},
        {"twelve seconds old, and the read as the frame begins fails", nullptr, 12,
         [](sim::SimulatedCamera& camera) { camera.FailNext(sim::kInterruptInPipe, 1); }, 1, Reading::None},
        {"twelve seconds old, and the board's reply comes short", nullptr, 12,
         [](sim::SimulatedCamera& camera) { camera.ShortenNext(sim::kInterruptInPipe, 1, 2); }, 1,
         Reading::None},
        {"a ZEV52 after a ZEV5 reading", "ZEV52", 0,
         [&](sim::SimulatedCamera& camera) { sim::ScriptBoardReads(camera, {frameStartRead}); }, 1,
         Reading::FrameStart},
        {"a ZEV6 after a ZEV5 reading", "ZEV6", 0, {}, 0, Reading::None},
        {"a ZEV7, which has no board", "ZEV7", 0, {}, 0, Reading::None, 2},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Form().realTick = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto zev5 = PlugAndSelect("ZEV5");
        sim::ScriptBoardReads(*zev5, {sim::BoardRead::Sensor(sim::ThermistorReading(-12.5))});
        State().TimerPhaseA = 0;  // the next tick reads
        Form().Timer1->SetEnabled(false);
        Form().Timer1->SetEnabled(true);
        celvix::clock::Advance(1000);
        celvix::ProcessMessages();
        ASSERT_NEAR(State().CurrentTemperature, -12.5, 0.1);
        const std::string reading = celvix::FormatStat(State().CurrentTemperature);
        zev5->FailNext(sim::kInterruptInPipe, 1000);
        for (int second = 0; second < c.secondsAfter; ++second) {
            celvix::clock::Advance(1000);
            celvix::ProcessMessages();
        }
        zev5->FailNext(sim::kInterruptInPipe, 0);
        auto camera = c.otherModel != nullptr ? PlugAndSelect(c.otherModel) : zev5;
        if (c.board) {
            c.board(*camera);
        }
        SetBin(c.bin);
        SetExposure(100);
        std::string shown = "unread";
        When([&] { return ExposureStartAt(*camera) != 0; },
             [&] { shown = Form().StatusBar1->PanelText(5).toStdString(); });
        camera->ClearLog();
        ASSERT_TRUE(Capture());

        const std::string recorded = State().CaptureBuffer.Record().header.beginTempText;
        switch (c.recorded) {
            case Reading::Tick:
                EXPECT_EQ(recorded, reading);
                break;
            case Reading::FrameStart:
                ASSERT_FALSE(recorded.empty());
                EXPECT_NEAR(std::stod(recorded), -14, 0.1);
                EXPECT_EQ(shown, recorded + "C") << "the reading is the current one";
                break;
            case Reading::None:
                EXPECT_EQ(recorded, "");
                EXPECT_EQ(shown, "");
                break;
        }
        EXPECT_EQ(State().BeginTempText, recorded);
        const auto log = camera->Log();
        const auto start = std::find_if(log.begin(), log.end(), [](const sim::TransferRecord& record) {
            return record.pipe == winusb::kControlPipe && record.request == sim::kRequestExposureStart;
        });
        EXPECT_EQ(size_t(std::count_if(log.begin(), start,
                                       [](const sim::TransferRecord& record) {
                                           return record.pipe == sim::kInterruptInPipe;
                                       })),
                  c.boardReads);
        const std::string file = folder.filePath(QString("%1.fit").arg(&c - cases)).toStdString();
        ASSERT_TRUE(Form().SaveCaptureFits(file));
        EXPECT_TRUE(celvix::test::FitsFileVerifies(file));
        fitsfile* fits = nullptr;
        int status = 0;
        char value[FLEN_VALUE] = "unread";
        fits_open_diskfile(&fits, file.c_str(), READONLY, &status);
        fits_read_key(fits, TSTRING, "Temperature", value, nullptr, &status);
        fits_close_file(fits, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::string(value), recorded);
    }
}

// checkCamera reopens the device: while a frame downloads, a frame's start reads no board, as the
// tick does not.
TEST_F(CaptureRoad, NoBoardIsReadWhileADownloadRuns) {
    auto camera = PlugAndSelect("ZEV5");
    Form1Host host(Form());
    Form().FocusThread = std::make_unique<downloadUSB_Focus>(true, State());
    host.ReadSensorForFrame();
    EXPECT_EQ(Requests(*camera), std::vector<std::string>{});
    Form().FocusThread.reset();
    host.ReadSensorForFrame();
    EXPECT_EQ(Requests(*camera), std::vector<std::string>{"status"});
}

// A frame is saved under the model that took it, by File > Save FIT and by the image's own menu,
// whichever model was chosen since.
TEST_F(CaptureRoad, AFrameIsSavedUnderTheModelThatTookIt) {
    PlugAndSelect("ZEV5");
    Form().UICapture->SetOpened(true);
    SetBin(4);
    SetExposure(100);
    ASSERT_TRUE(Capture());
    PlugAndSelect("ZEV52");
    // The selection shows the Preview group: the frame is still in the capture buffer.
    Form().UICapture->SetOpened(true);
    for (QAction* save : {Form().Save1, Form().SaveImage1}) {
        SCOPED_TRACE(save->objectName().toStdString());
        ASSERT_TRUE(save->isEnabled());
        const std::string name = folder_.filePath(save->objectName()).toStdString();
        prompts_.fileAnswers.push_back(QString::fromStdString(name));
        save->trigger();
        const auto fits = celvix::test::ReadFits(name + ".fit");
        ASSERT_TRUE(fits.has_value());
        EXPECT_EQ(fits->Keyword("CAMERA"), "ZEV5");
        EXPECT_EQ(fits->width, 896) << "the ZEV5's frame at bin 4";
    }
    EXPECT_TRUE(prompts_.messages.empty());
}

// A reading that grows old while Timer1 is off (here for the whole of a ZEV7 exposure, and for a
// focus frame read through its exposure) is not shown as current: the waits clear its panels.
TEST_F(CaptureRoad, AReadingThatGrowsOldDuringALongExposureIsNotShown) {
    for (const bool focus : {false, true}) {
        SCOPED_TRACE(focus ? "focus" : "capture");
        auto camera = PlugAndSelect("ZEV7");
        SetExposure(60, "s");
        Form().FocusExpBar->SetPosition(60);
        State().CurrentTemperature = -12.5;
        State().SensorReadingMs = celvix::clock::NowMs();
        Form().StatusBar1->SetPanelText(5, "-12.5C");
        std::vector<std::string> shown;
        auto at = [&](uint64_t ms) { return [&, ms] { return ExposedFor(*camera, ms); }; };
        When(at(5'000), [&] { shown.push_back(Form().StatusBar1->PanelText(5).toStdString()); });
        When(at(15'000), [&] { shown.push_back(Form().StatusBar1->PanelText(5).toStdString()); });
        const size_t ticks = Form().ticks.size();
        ASSERT_TRUE(focus ? Focus() : Capture());
        EXPECT_EQ(Form().ticks.size(), ticks) << "no tick during the exposure";
        EXPECT_EQ(shown, (std::vector<std::string>{"-12.5C", ""}));
    }
}

// A capture that Stop ended early is saved with the time it was exposed: from its start to the
// Stop. A model that Stop does not reach exposes in full.
TEST_F(CaptureRoad, AStoppedCaptureIsSavedWithTheTimeItWasExposed) {
    struct Case {
        const char* model;
        bool stops;
    };
    for (const Case& c : {Case{"ZEV5", true}, Case{"ZEV6L", true}, Case{"ZEV2", false}}) {
        SCOPED_TRACE(c.model);
        auto camera = PlugAndSelect(c.model);
        Form().UICapture->SetOpened(true);
        SetBin(2);
        SetExposure(60, "s");
        uint64_t pressedAt = 0;
        Form().onTick = [&](size_t) {
            if (pressedAt == 0 && State().AcquireBusy == 1 && ExposedFor(*camera, 10'000)) {
                pressedAt = celvix::clock::NowMs();
                Form().ButtonStop->click();
            }
        };
        ASSERT_TRUE(Capture());
        Form().onTick = nullptr;
        ASSERT_NE(pressedAt, 0u);
        const std::string name = folder_.filePath(QString("stopped-") + c.model).toStdString();
        prompts_.fileAnswers.push_back(QString::fromStdString(name));
        Form().Save1->trigger();
        const auto fits = celvix::test::ReadFits(name + ".fit");
        ASSERT_TRUE(fits.has_value());
        const long exposure = std::stol(fits->Keyword("EXPOSURE").value_or("-1"));
        if (c.stops) {
            EXPECT_NEAR(exposure, 10'000, 1'000);
        } else {
            EXPECT_EQ(exposure, long{State().ExposureMs}) << "the whole exposure, as sent";
            EXPECT_GT(exposure, 59'000);
        }
    }
}

// A command that sets the frame up and does not get through leaves the camera with its earlier
// settings: no frame is taken for the one asked for, nothing can be saved, and the camera's
// memory is cleared before the next capture, which shows its own frame.
TEST_F(CaptureRoad, AFrameWhoseSetUpFailedIsNotTakenAndTheNextIsWhole) {
    struct Case {
        const char* name;
        const char* model;
        int firstBin;  // a frame taken first, 0: none
        std::function<void(sim::SimulatedCamera&)> spoil;
        std::string failed;  // the request that failed, as Requests names it
    };
    auto failNextControl = [](sim::SimulatedCamera& camera) { camera.FailNext(winusb::kControlPipe, 1); };
    const Case cases[] = {
        {"RegisterBlockAtTheSameSize", "ZEV5", 4, failNextControl, "B5"},
        {"RegisterBlockAfterALargerFrame", "ZEV5", 1, failNextControl, "B5"},
        {"RegisterBlockOfAPairFrameCamera", "ZEV52", 1, failNextControl, "B5"},
        {"TriggerInput", "ZEV58", 4,
         [](sim::SimulatedCamera& camera) { camera.FailNext(sim::kInterruptOutPipe, 1); }, "cmd FE"},
        // The first frame after the camera is opened clears its memory first.
        {"MemoryResetOfACameraJustOpened", "ZEV58", 0,
         [](sim::SimulatedCamera& camera) { camera.FailNext(sim::kInterruptOutPipe, 1); }, "cmd 02"},
        {"ShutterOfADarkFrame", "ZEV5", 4,
         [](sim::SimulatedCamera& camera) {
             FormPlaner->CheckBoxDark->setChecked(true);
             camera.FailNext(winusb::kControlPipe, 1);
         },
         "C7"},
        {"ExposureStart", "ZEV6L", 4,
         [](sim::SimulatedCamera& camera) {
             // Refused once, then taken as the camera takes it.
             auto refused = std::make_shared<bool>(false);
             camera.SetVendorHandler(sim::kRequestExposureStart,
                                     [refused](sim::CameraState& state, const WINUSB_SETUP_PACKET&,
                                               std::span<uint8_t> data) -> std::optional<uint32_t> {
                                         if (!*refused) {
                                             *refused = true;
                                             return std::nullopt;
                                         }
                                         if (data.empty() || data[0] != sim::kExposureStartByte) {
                                             return std::nullopt;
                                         }
                                         state.StartExposure();
                                         return 1;
                                     });
         },
         "B3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selected anew: the camera is opened again.
        auto camera = PlugAndSelect(c.model);
        Form().UICapture->SetOpened(true);
        SetExposure(500);
        if (c.firstBin != 0) {
            SetBin(c.firstBin);
            ASSERT_TRUE(Capture());
        }
        SetBin(4);
        camera->ClearLog();
        c.spoil(*camera);
        const uint64_t pressed = celvix::clock::NowMs();
        EXPECT_FALSE(Capture());
        FormPlaner->CheckBoxDark->setChecked(false);

        std::vector<std::string> failed;
        for (const sim::TransferRecord& record : camera->Log()) {
            if (record.status != winusb::TransferStatus::Ok) {
                failed.push_back(record.pipe == winusb::kControlPipe ? Hex(record.request)
                                                                     : "cmd " + Hex(record.request));
            }
        }
        EXPECT_EQ(failed, std::vector<std::string>{c.failed}) << "only that command failed";
        EXPECT_EQ(Exposures(*camera), c.failed == "B3" ? 1u : 0u) << "no exposure with other settings";
        EXPECT_LT(celvix::clock::NowMs() - pressed, 1'000u) << "no wait for a frame that is not coming";
        const celvix::FrameRecord& record = State().CaptureBuffer.Record();
        EXPECT_FALSE(record.complete);
        EXPECT_TRUE(record.broken);
        EXPECT_EQ(Form().StatusBar1->PanelText(1), celvix::kCameraCommandFailedText);
        EXPECT_EQ(State().AcquireBusy, 0);
        EXPECT_TRUE(Form().Timer1->Enabled());
        EXPECT_FALSE(Form().SaveImage1->isEnabled());
        prompts_.messages.clear();
        const std::string name = folder_.filePath(QString("failed-") + c.name).toStdString();
        prompts_.fileAnswers.push_back(QString::fromStdString(name));
        Form().Save1->trigger();
        prompts_.fileAnswers.clear();
        EXPECT_FALSE(std::filesystem::exists(name + ".fit"));
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text.toStdString(), celvix::kBrokenFrameText);

        camera->ClearLog();
        ASSERT_TRUE(Capture());
        const std::vector<std::string> requests = Requests(*camera);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front(), "cmd 02") << "memoryReset before anything else";
        EXPECT_TRUE(State().CaptureBuffer.Record().complete);
        const uint16_t* pixels = State().CaptureBuffer.Pixels();
        const uint64_t count = State().CaptureBuffer.Record().PixelCount();
        if (c.model != std::string("ZEV52")) {
            for (uint64_t k : {uint64_t{0}, count / 2, count - 1}) {
                EXPECT_EQ(pixels[k], sim::PatternValue(camera->FrameSerial(), k)) << k;
            }
        }
        EXPECT_TRUE(Form().SaveImage1->isEnabled());
    }
}

// A camera that stopped answering before a frame holds the window one time-out, not one for each
// command: the first command of the set-up that does not get through ends it, nothing more is
// sent for that frame (the board is not read for its header either), and a close is seen within
// seconds.
TEST_F(CaptureRoad, ACameraFrozenBeforeAFrameHoldsTheWindowOneTimeOut) {
    auto camera = PlugAndSelect("ZEV58");
    Form().UICapture->SetOpened(true);
    SetBin(4);
    SetExposure(500);
    ASSERT_TRUE(Capture());
    State().SensorReadingMs = 0;  // no current reading: the frame would read the board
    camera->ClearLog();
    pacing_ = false;
    camera->Freeze();
    const uint64_t pressed = celvix::clock::NowMs();

    EXPECT_FALSE(Capture());

    EXPECT_LT(celvix::clock::NowMs() - pressed, 6'000u);
    EXPECT_EQ(Requests(*camera), std::vector<std::string>{"cmd FE"})
        << "the trigger input, and nothing after";
    EXPECT_EQ(Form().StatusBar1->PanelText(1), celvix::kCameraCommandFailedText);
    EXPECT_FALSE(State().CaptureBuffer.Record().complete);

    camera->Thaw();
    pacing_ = true;
    camera->ClearLog();
    ASSERT_TRUE(Capture());
    EXPECT_EQ(Requests(*camera).front(), "cmd 02") << "memoryReset before anything else";
    EXPECT_TRUE(State().CaptureBuffer.Record().complete);
}

// A binning the model does not offer, or that its routine has no branch for, takes no frame:
// nothing goes to the camera and the button still finishes.
TEST_F(CaptureRoad, ABinningWithoutABranchIsRefused) {
    struct Case {
        const char* model;
        int bin;
    };
    for (const Case& c : {Case{"ZEV52", 3}, Case{"ZEV7", 4}, Case{"ZEV71", 3}, Case{"VRN9P", 4}}) {
        SCOPED_TRACE(std::string(c.model) + " bin " + std::to_string(c.bin));
        auto camera = PlugAndSelect(c.model);
        prompts_.messages.clear();
        const CcdSettings before = State().CcdSettings;
        const celvix::FrameRecord record = State().CaptureBuffer.Record();
        SetBin(c.bin);
        Form().Timer1->SetEnabled(false);

        EXPECT_FALSE(Form().ButtonCaptureClick());

        EXPECT_TRUE(camera->Log().empty());
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
        EXPECT_TRUE(prompts_.messages[0].text.contains(QString("%1X%1").arg(c.bin)));
        EXPECT_EQ(State().CcdSettings.LineSize, before.LineSize);
        EXPECT_EQ(State().CcdSettings.VBin, before.VBin);
        EXPECT_EQ(State().CcdSettings.Exposure, before.Exposure);
        EXPECT_EQ(State().PacketCount, 0u);
        EXPECT_EQ(State().CaptureBuffer.Record().complete, record.complete);
        EXPECT_EQ(State().AcquireBusy, 0);
        EXPECT_TRUE(Form().Timer1->Enabled());
        EXPECT_EQ(Form().ButtonCapture->GlyphName(), "BMP_UP");
        EXPECT_TRUE(Form().UIPreview->isEnabled());
    }
}

TEST_F(CaptureRoad, APressWhileAnAcquisitionRunsOnlyShowsTheWorkingGlyph) {
    auto camera = PlugAndSelect("ZEV58");
    SetBin(4);
    SetExposure(3000);
    std::vector<bool> nested;
    std::vector<bool> groups;
    Form().onTick = [&](size_t tick) {
        if (tick == 1) {
            nested.push_back(Form().ButtonCaptureClick());
            groups = {Form().UICapture->isEnabled(), Form().UIPreview->isEnabled(),
                      Form().UIFocus->isEnabled()};
            EXPECT_EQ(Form().ButtonCapture->GlyphName(), "BMP_WORK");
        }
    };
    // Pressed as the user does, through the button.
    Form().ButtonCapture->click();

    EXPECT_EQ(nested, std::vector<bool>{false});
    EXPECT_EQ(groups, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Requests(*camera), WithBoardRead("ZEV58", {"cmd 02", "cmd FE", "B5", "B3", "frame"}));
    EXPECT_EQ(Form().ButtonCapture->GlyphName(), "BMP_UP");
    EXPECT_FALSE(Form().ButtonCapture->Down());
    EXPECT_EQ(State().ImagePresent, 1);
    EXPECT_TRUE(Form().SaveImage1->isEnabled());
    EXPECT_TRUE(Form().UIFocus->isEnabled());
}

TEST_F(CaptureRoad, WithoutAModelThePressStillFinishes) {
    State().CameraModel = "ZEV000";
    Form().SaveImage1->setEnabled(false);
    EXPECT_FALSE(Form().ButtonCaptureClick());
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_EQ(State().ImagePresent, 1);
    EXPECT_TRUE(Form().SaveImage1->isEnabled());
    EXPECT_EQ(State().AcquireBusy, 0);
    EXPECT_EQ(Form().ButtonCapture->GlyphName(), "BMP_UP");
}

// A camera keeps the frame of an exposure whose download was given up; the next capture on that
// camera clears the camera's memory first, so it reads and shows its own frame, not the old one.
TEST_F(CaptureRoad, AfterATimedOutCaptureTheNextCaptureShowsItsOwnFrame) {
    // Paced only once it answers again: the pacer waits for a frozen camera's frame to go.
    auto& camera = cameras_["ZEV2S"];
    camera = sim::SimulatedCamera::Create("ZEV2S");
    ASSERT_NE(camera->Attach(), winusb::kNoDevice);
    PlugAndSelect("ZEV2");
    // The bin 2 frame drops the lead only, so pixel k is the pattern's sample k.
    SetBin(2);
    SetExposure(10, "s");
    // The camera stops answering during the exposure: the download is given up at its limit.
    Form().onTick = [&](size_t tick) {
        if (tick == 1) {
            camera->Freeze();
        }
    };
    Capture();
    EXPECT_EQ(Form().StatusBar1->PanelText(1), "Download timeout");
    const uint32_t abandoned = camera->FrameSerial();

    camera->Thaw();
    EXPECT_EQ(camera->BufferedBytes(), uint64_t{State().PacketSize} * State().PacketCount)
        << "the camera keeps that frame";
    Form().onTick = nullptr;
    // The read starts before the new frame is in memory, and takes what the memory holds then.
    Pace(camera);
    SetExposure(100);
    camera->ClearLog();
    ASSERT_TRUE(Capture());

    const std::vector<std::string> requests = Requests(*camera);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "cmd 02") << "memoryReset before anything else";
    const uint32_t serial = camera->FrameSerial();
    ASSERT_EQ(serial, abandoned + 1);
    const uint16_t* pixels = State().CaptureBuffer.Pixels();
    for (size_t k : {size_t{0}, size_t{1}, size_t{1056} * 1036 - 1}) {
        EXPECT_EQ(pixels[k], sim::PatternValue(serial, k)) << k;
    }

    // Once the camera's memory is clear, the captures after it send no memoryReset.
    camera->ClearLog();
    ASSERT_TRUE(Capture());
    const std::vector<std::string> later = Requests(*camera);
    EXPECT_EQ(std::count(later.begin(), later.end(), "cmd 02"), 0);
    EXPECT_EQ(State().CaptureBuffer.Pixels()[7], sim::PatternValue(camera->FrameSerial(), 7));
}

// A close asked for during a long exposure (here a logout's SIGTERM) ends it, whatever the model,
// and the program closes and saves its settings within seconds: an exposure that Stop reaches is
// stopped. No frame is read, since nobody is left to save it.
enum class Press { Capture, Preview, Focus };

struct LongExposure {
    const char* model;
    Press press;
    bool stopReaches;
    uint32_t signalAtMs = 5'000;  // into the exposure
};

void PrintTo(const LongExposure& exposure, std::ostream* out) {
    *out << exposure.model;
}

class CaptureRoadClose : public CaptureFixture, public ::testing::WithParamInterface<LongExposure> {};

TEST_P(CaptureRoadClose, ASignalEndsTheExposureAndTheProgramClosesWithinTenSeconds) {
    const LongExposure& c = GetParam();
    auto camera = PlugAndSelect(c.model);
    WatchCloses();
    SetBin(2);
    SetExposure(600, "s");
    Form().FocusExpBar->SetPosition(c.press == Press::Focus && !c.stopReaches ? 3'600 : 600);
    Form().PreviewExpBar->SetPosition(10'000);
    uint64_t raisedAt = 0;
    When([&] { return ExposedFor(*camera, c.signalAtMs); },
         [&] {
             Form().CaptureGainBar->SetPosition(21);
             raisedAt = celvix::clock::NowMs();
             ASSERT_EQ(raise(SIGTERM), 0);
         });
    switch (c.press) {
        case Press::Capture:
            Form().ButtonCapture->click();
            break;
        case Press::Preview:
            Form().ButtonSnap->click();
            break;
        case Press::Focus:
            Form().ButtonFocus->click();
            break;
    }
    celvix::ProcessMessages();

    ASSERT_NE(raisedAt, 0u);
    EXPECT_EQ(closes_, 1);
    EXPECT_LT(celvix::clock::NowMs() - raisedAt, 10'000u);
    EXPECT_EQ(celvix::IniSession(SettingsPath(), celvix::files::FoundBy::kProgram)
                  .ReadInteger("Capture", "Gain", 0),
              21);
    const celvix::FrameBuffer& buffer = c.press == Press::Capture   ? State().CaptureBuffer
                                        : c.press == Press::Preview ? State().PreviewBuffer
                                                                    : State().FocusBuffer;
    EXPECT_FALSE(buffer.Record().complete);
    const std::vector<std::string> requests = Requests(*camera);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "cmd 00"), c.stopReaches ? 1 : 0);
    EXPECT_EQ(State().AcquireBusy, 0);
}

// Stop reaches the ZEV5's capture and the ZEV7's focus frame, which is read as it is exposed; it
// reaches neither the ZEV5L's capture nor the ZEV2's preview and focus frame.
INSTANTIATE_TEST_SUITE_P(Models, CaptureRoadClose,
                         ::testing::Values(LongExposure{"ZEV5", Press::Capture, true},
                                           LongExposure{"ZEV5L", Press::Capture, false},
                                           LongExposure{"ZEV7", Press::Focus, true},
                                           LongExposure{"ZEV2", Press::Preview, false},
                                           LongExposure{"ZEV2", Press::Focus, false, 1'000}),
                         [](const ::testing::TestParamInfo<LongExposure>& info) {
                             return std::string(info.param.model) + "_" +
                                    (info.param.press == Press::Capture   ? "Capture"
                                     : info.param.press == Press::Preview ? "Preview"
                                                                          : "Focus");
                         });

}  // namespace

namespace {

// A frame that a close gave up stays in the camera, across the end of the program (a kill or a
// crash leaves one too). The next program clears the camera's memory before its first
// acquisition, so none of those bytes passes for one of its frames.
struct LeftFrame {
    const char* model;
    int bin;
};

void PrintTo(const LeftFrame& left, std::ostream* out) {
    *out << left.model;
}

class CameraStartsClean : public CaptureFixture, public ::testing::WithParamInterface<LeftFrame> {};

TEST_P(CameraStartsClean, AFrameGivenUpAtACloseNeverPassesForTheNextProgramsFrames) {
    const LeftFrame& c = GetParam();
    auto camera = PlugAndSelect(c.model);
    WatchCloses();
    SetBin(c.bin);
    SetExposure(60, "s");
    When([&] { return ExposedFor(*camera, 5'000); }, [&] { ASSERT_EQ(raise(SIGTERM), 0); });
    Form().ButtonCapture->click();
    celvix::ProcessMessages();
    ASSERT_EQ(closes_, 1);
    ASSERT_FALSE(State().CaptureBuffer.Record().complete) << "Stop does not reach it: given up";
    celvix::clock::Advance(90'000);
    const uint32_t leftSerial = camera->FrameSerial();
    ASSERT_GT(camera->BufferedBytes(), 0u) << "the exposure's frame waits in the camera";

    Restart();
    PlugAndSelect(c.model);
    Form().FocusExpBar->SetPosition(2'000);
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        const uint64_t pressedAt = celvix::clock::NowMs();
        ASSERT_TRUE(Focus());
        const std::vector<std::string> requests = Requests(*camera);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front() == "cmd 02", press == 1) << "memoryReset before the first only";
        EXPECT_EQ(camera->FrameSerial(), leftSerial + uint32_t(press));
        // The frame came once its own exposure was over, not at once from the camera's memory.
        EXPECT_GE(FrameReadSpan(*camera).second, ExposureStartAt(*camera) + 2'000);
        EXPECT_GE(celvix::clock::NowMs() - pressedAt, 2'000u);
        EXPECT_TRUE(State().FocusBuffer.Record().complete);
        EXPECT_EQ(camera->BufferedBytes(), 0u) << "nothing left in the camera";
        camera->ClearLog();
    }
}

INSTANTIATE_TEST_SUITE_P(Models, CameraStartsClean,
                         ::testing::Values(LeftFrame{"ZEV5L", 2}, LeftFrame{"ZEV2", 1}),
                         [](const ::testing::TestParamInfo<LeftFrame>& info) { return info.param.model; });

// The user's own close (the close box, File > Exit) keeps the program's boxes: where the settings
// cannot be written (a folder stands where the file goes), the box says so, once, whether a
// capture runs or not.
struct UsersClose {
    const char* name;
    bool exitItem;
    bool duringACapture;
};

void PrintTo(const UsersClose& close, std::ostream* out) {
    *out << close.name;
}

class CaptureRoadUsersClose : public CaptureFixture, public ::testing::WithParamInterface<UsersClose> {};

TEST_P(CaptureRoadUsersClose, SaysOnceThatTheSettingsCannotBeSaved) {
    const UsersClose& c = GetParam();
    auto camera = PlugAndSelect("ZEV5");
    WatchCloses();
    std::filesystem::remove(SettingsPath());
    ASSERT_TRUE(std::filesystem::create_directory(SettingsPath()));
    auto close = [&] {
        if (c.exitItem) {
            Form().Exit1->trigger();
        } else {
            Form().close();
        }
    };
    if (c.duringACapture) {
        SetBin(2);
        SetExposure(60, "s");
        When([&] { return ExposedFor(*camera, 5'000); }, close);
        Form().ButtonCapture->click();
    } else {
        close();
    }
    celvix::ProcessMessages();

    EXPECT_EQ(closes_, 1);
    EXPECT_FALSE(prompts_.ended);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
    EXPECT_TRUE(prompts_.messages[0].text.startsWith("The settings could not be saved."))
        << prompts_.messages[0].text.toStdString();
    if (c.duringACapture) {
        EXPECT_FALSE(State().CaptureBuffer.Record().complete) << "nobody is left to save the frame: given up";
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, CaptureRoadUsersClose,
                         ::testing::Values(UsersClose{"CloseBoxIdle", false, false},
                                           UsersClose{"ExitIdle", true, false},
                                           UsersClose{"CloseBoxDuringACapture", false, true},
                                           UsersClose{"ExitDuringACapture", true, true}),
                         [](const ::testing::TestParamInfo<UsersClose>& info) { return info.param.name; });

}  // namespace
