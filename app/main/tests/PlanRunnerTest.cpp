// Plans run by the one-second tick against simulated cameras in virtual time: started from the
// planner window, carried out capture by capture, saved under their planned names, and stopped.
#include <fitsio.h>
#include <signal.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "app/main/Form7.h"
#include "app/main/tests/CaptureFixture.h"
#include "app/tools/ColorWheelRun.h"
#include "app/tools/PlanScript.h"
#include "app/tools/PlannerWindow.h"
#include "app/tools/TempForm.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PanelStatusBar.h"
#include "sim/camera/RegisterSettings.h"
#include "sim/camera/SimulatedCamera.h"

namespace {

namespace plan = celvix::plan;

// What the camera was doing when a tick found one of its exposures under way.
struct Exposure {
    uint32_t exposureMs = 0;
    uint8_t bin = 0;
    uint8_t wheelSlot = 0;
    uint64_t startMs = 0;
};

struct FitsFacts {
    long exposureMs = -1;
    long width = 0;
    long height = 0;
    std::string temperature = "unread";
    std::string camera = "unread";
};

FitsFacts ReadFits(const std::string& path) {
    FitsFacts facts;
    fitsfile* file = nullptr;
    int status = 0;
    if (fits_open_diskfile(&file, path.c_str(), READONLY, &status) != 0) {
        return facts;
    }
    fits_read_key(file, TLONG, "EXPOSURE", &facts.exposureMs, nullptr, &status);
    fits_read_key(file, TLONG, "NAXIS1", &facts.width, nullptr, &status);
    fits_read_key(file, TLONG, "NAXIS2", &facts.height, nullptr, &status);
    char text[FLEN_VALUE] = "";
    if (fits_read_key(file, TSTRING, "Temperature", text, nullptr, &status) == 0) {
        facts.temperature = text;
    }
    if (fits_read_key(file, TSTRING, "Camera", text, nullptr, &status) == 0) {
        facts.camera = text;
    }
    fits_close_file(file, &status);
    return facts;
}

class PlanRunner : public CaptureFixture {
  protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        Form().realTick = true;
        ASSERT_TRUE(target_.isValid());
        Form().onTick = [this](size_t) { NoteTick(); };
    }

    TFormPlaner& Planner() { return *FormPlaner; }
    QString PlanState() { return Planner().StateText(); }
    std::string Folder() const { return target_.path().toStdString() + "/"; }

    // A plan row as typed in the planner.
    void SetRow(int row, bool use, const char* bin, const char* seconds, const char* repeat,
                const char* cfw) {
        celvix::StringGrid& grid = *Planner().Grid1;
        grid.SetCheckBoxState(1, row, use);
        grid.SetCell(2, row, bin);
        grid.SetCell(3, row, seconds);
        grid.SetCell(4, row, repeat);
        grid.SetCell(5, row, cfw);
    }

    // Start in the planner with the head Folder() + name.
    void Start(const char* name, int loops = 1) {
        Planner().ButtonFolder->setText(QString::fromStdString(Folder()));
        Planner().EditName->setText(name);
        Planner().CheckBoxLoop->setChecked(loops > 1);
        Planner().SpinLoop->setValue(loops);
        Planner().ButtonSTARTClick();
        ASSERT_EQ(PlanState(), "Begin")
            << (prompts_.messages.empty() ? "" : prompts_.messages.back().text.toStdString());
    }

    // Lets the clock run, second by second, until the plan is done.
    void RunUntilDone(int limitSeconds) {
        for (int second = 0; second < limitSeconds && PlanState() != "Done"; ++second) {
            celvix::clock::Advance(1000);
            celvix::ProcessMessages();
        }
        ASSERT_EQ(PlanState(), "Done");
    }

    void NoteTick() {
        tickTemperatures_.push_back({celvix::clock::NowMs(), 0});
        if (!camera_) {
            return;
        }
        camera_->WithState([&](celvix::sim::CameraState& s) {
            tickTemperatures_.back().second = s.sensorTemperatureC;
            if (s.Phase() != celvix::sim::CameraPhase::Exposing || !s.exposure ||
                exposures_.contains(s.exposure->serial)) {
                return;
            }
            exposures_[s.exposure->serial] = {s.exposure->registers.exposureMs, s.exposure->registers.hBin,
                                              s.filterWheel.PositionAt(s.nowMs), s.exposure->startMs};
        });
        groupsEnabledInRun_ |=
            PlanState() == "Capture..." && (Form().UICapture->isEnabled() || Form().UIPreview->isEnabled());
    }

    std::set<std::string> FilesWritten() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(target_.path().toStdString())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::vector<std::vector<uint8_t>> WheelCommands() const {
        std::vector<std::vector<uint8_t>> commands;
        for (const celvix::sim::TransferRecord& record : camera_->Log()) {
            if (record.pipe == celvix::winusb::kControlPipe &&
                record.request == celvix::sim::kRequestFilterWheel) {
                commands.push_back(record.data);
            }
        }
        return commands;
    }

    // The register block in force at each exposure start, from the camera's log.
    std::vector<celvix::sim::RegisterSettings> ExposedSettings() const {
        std::vector<celvix::sim::RegisterSettings> settings;
        std::optional<celvix::sim::RegisterSettings> block;
        for (const celvix::sim::TransferRecord& record : camera_->Log()) {
            if (record.pipe != celvix::winusb::kControlPipe) {
                continue;
            }
            if (record.request == celvix::sim::kRequestRegisterBlock &&
                record.data.size() == celvix::sim::kRegisterBlockSize) {
                block = celvix::sim::RegisterSettings::Decode(
                    std::span<const uint8_t, celvix::sim::kRegisterBlockSize>(
                        record.data.data(), celvix::sim::kRegisterBlockSize));
            } else if (record.request == celvix::sim::kRequestExposureStart && block) {
                settings.push_back(*block);
            }
        }
        return settings;
    }

    size_t ExposuresStarted() const {
        size_t count = 0;
        for (const celvix::sim::TransferRecord& record : camera_->Log()) {
            count += record.pipe == celvix::winusb::kControlPipe &&
                     record.request == celvix::sim::kRequestExposureStart;
        }
        return count;
    }

    QColor RowColour(int row) { return Planner().Grid1->CellColour(2, row); }

    QTemporaryDir target_;
    std::shared_ptr<celvix::sim::SimulatedCamera> camera_;
    std::map<uint32_t, Exposure> exposures_;
    std::vector<std::pair<uint64_t, double>> tickTemperatures_;
    bool groupsEnabledInRun_ = false;
};

const QColor kEnabled(80, 50, 0);
const QColor kRunning(100, 100, 0);

TEST_F(PlanRunner, ThreeRowsTwiceRepeatedInTwoLoopsGiveTheNamedFiles) {
    camera_ = PlugAndSelect("ZEV5");
    // Row 1 through slot 0, row 2 through slot 2, row 3 leaves the wheel at slot 2.
    SetRow(1, true, "2", "2", "2", "1");
    SetRow(2, true, "3", "2.5", "2", "3");
    SetRow(4, true, "4", "3", "2", "0");
    // A name that exists already is not overwritten.
    std::ofstream(Folder() + "M31-1-2s-0-C1-Loop0.fit") << "an older file";
    Start("M31", 2);
    EXPECT_TRUE(Planner().ButtonSTART->isEnabled());
    RunUntilDone(600);

    struct Expected {
        std::string name;
        uint32_t exposureMs;
        uint8_t bin;
        uint8_t slot;
    };
    std::vector<Expected> expected;
    for (int pass = 0; pass < 2; ++pass) {
        const std::string loop = "-Loop" + std::to_string(pass);
        for (int repeat = 0; repeat < 2; ++repeat) {
            const std::string r = "-" + std::to_string(repeat);
            expected.push_back({"M31-1-2s" + r + "-C1" + loop, 2000, 2, 0});
        }
        for (int repeat = 0; repeat < 2; ++repeat) {
            expected.push_back({"M31-2-2500ms-" + std::to_string(repeat) + "-C3" + loop, 2500, 3, 2});
        }
        for (int repeat = 0; repeat < 2; ++repeat) {
            expected.push_back({"M31-4-3s-" + std::to_string(repeat) + "-C0" + loop, 3000, 4, 2});
        }
    }
    expected[0].name += "-2";  // the clash

    std::set<std::string> names{"M31-1-2s-0-C1-Loop0.fit"};
    for (const Expected& e : expected) {
        names.insert(e.name + ".fit");
    }
    EXPECT_EQ(FilesWritten(), names);

    // The camera took each exposure as planned, in the plan's order, through the planned filter.
    ASSERT_EQ(exposures_.size(), expected.size());
    size_t i = 0;
    for (const auto& [serial, exposure] : exposures_) {
        const Expected& e = expected[i++];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(exposure.exposureMs, e.exposureMs);
        EXPECT_EQ(exposure.bin, e.bin);
        EXPECT_EQ(exposure.wheelSlot, e.slot);
        const FitsFacts fits = ReadFits(Folder() + e.name + ".fit");
        EXPECT_EQ(fits.exposureMs, long(e.exposureMs));
        const auto frame = celvix::models::FindModel("ZEV5")->captureFrame[e.bin - 1];
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(fits.width, long(frame->width));
        EXPECT_EQ(fits.height, long(frame->height));
    }
    // The old wheel command for the ZEV5, once per row that names a slot, per pass.
    EXPECT_EQ(WheelCommands(),
              (std::vector<std::vector<uint8_t>>{{0x5A, 0}, {0x5A, 2}, {0x5A, 0}, {0x5A, 2}}));

    EXPECT_EQ(Planner().StatusBar1->PanelText(1), "CAP4 2of2 Loop:2");
    EXPECT_TRUE(Planner().StatusBar1->PanelText(2).startsWith("Free:"));
    EXPECT_TRUE(Planner().StatusBar1->PanelText(2).endsWith("MB"));
    EXPECT_NE(Planner().StatusBar1->PanelText(2), "Free:?MB");
    EXPECT_EQ(Form().StatusBar1->PanelText(6).toStdString().rfind(celvix::kRenameWarningPrefix, 0), 0u);
    EXPECT_EQ(Form().windowTitle(), "10") << "the row total";
    EXPECT_EQ(RowColour(1), kEnabled);
    EXPECT_EQ(RowColour(2), kEnabled);
    EXPECT_EQ(RowColour(4), kEnabled);
    EXPECT_FALSE(groupsEnabledInRun_);
    EXPECT_TRUE(Form().UICapture->isEnabled());
    EXPECT_TRUE(Form().UIPreview->isEnabled());
    EXPECT_TRUE(Planner().ButtonSTART->isEnabled());
    EXPECT_TRUE(Form().UICapture->Opened());
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(PlanRunner, AForcedStopDuringAnExposureSavesThatFrameAndEndsDone) {
    camera_ = PlugAndSelect("ZEV5");
    SetRow(1, true, "4", "60", "3", "0");
    SetRow(2, true, "4", "1", "1", "0");
    Start("stop");
    bool pressed = false;
    Form().onTick = [&](size_t) {
        NoteTick();
        if (!pressed && exposures_.size() == 1 &&
            celvix::clock::NowMs() - exposures_.begin()->second.startMs > 10'000) {
            Planner().ButtonSTOPClick();
            pressed = true;
        }
    };
    RunUntilDone(600);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ExposuresStarted(), 1u);
    EXPECT_EQ(FilesWritten(), (std::set<std::string>{"stop-1-60s-0-C0.fit"}));
    EXPECT_LT(celvix::clock::NowMs() - exposures_.begin()->second.startMs, 30'000u)
        << "the exposure ended early";
    EXPECT_EQ(RowColour(1), kRunning) << "the row where the run ended";
    EXPECT_EQ(RowColour(2), kEnabled);
    EXPECT_EQ(RowColour(10), kEnabled) << "the row counter's bound, unticked";
    EXPECT_TRUE(Planner().ButtonSTART->isEnabled());

    // The stop is spent: a later capture runs to its end.
    SetExposure(3, "s");
    EXPECT_TRUE(Capture());
    EXPECT_EQ(ExposuresStarted(), 2u);
}

TEST_F(PlanRunner, AForcedStopInTheLastRowLeavesItTheRunningColour) {
    camera_ = PlugAndSelect("ZEV5");
    SetRow(10, true, "4", "60", "2", "0");
    Start("last");
    Form().onTick = [&](size_t) {
        NoteTick();
        if (!exposures_.empty() && PlanState() == "Capture...") {
            Planner().ButtonSTOPClick();
        }
    };
    RunUntilDone(600);
    EXPECT_EQ(FilesWritten(), (std::set<std::string>{"last-10-60s-0-C0.fit"}));
    EXPECT_EQ(RowColour(10), kRunning) << "cut short, though it is the bound";
}

// A close asked for during a plan (a logout, Ctrl+C, the close box, File > Exit) ends the plan as
// Force STOP does, and the program then closes as on any close, saving the settings it has then.
struct CloseRequest {
    const char* name;
    int signalNumber;      // 0: from the window itself
    bool exitItem;         // File > Exit, else the close box
    bool duringWheelWait;  // else during the first exposure
};

void PrintTo(const CloseRequest& request, std::ostream* out) {
    *out << request.name;
}

class PlanRunnerClose : public PlanRunner, public ::testing::WithParamInterface<CloseRequest> {};

TEST_P(PlanRunnerClose, EndsTheRunAfterTheCaptureInProgressAndClosesOnceWithTheSettingsOfTheMoment) {
    const CloseRequest& request = GetParam();
    camera_ = PlugAndSelect("ZEV5");
    WatchCloses();
    // Six captures of a minute and a second; the first row turns the wheel first.
    SetRow(1, true, "4", "60", "3", request.duringWheelWait ? "2" : "0");
    SetRow(2, true, "4", "1", "3", "0");
    Start("close");
    std::optional<uint64_t> askedAt;
    Form().onTick = [&](size_t) {
        NoteTick();
        const bool now =
            request.duringWheelWait
                ? ColorWheelWaiting()
                : !exposures_.empty() && celvix::clock::NowMs() - exposures_.begin()->second.startMs > 10'000;
        if (askedAt || !now) {
            return;
        }
        askedAt = celvix::clock::NowMs();
        // Changed just before the close: these are the values to keep.
        Form().CaptureGainBar->SetPosition(21);
        Form().PreviewOffsetBar->SetPosition(77);
        if (request.signalNumber != 0) {
            ASSERT_EQ(raise(request.signalNumber), 0);
        } else if (request.exitItem) {
            Form().Exit1->trigger();
        } else {
            Form().close();
        }
    };
    RunUntilDone(600);
    celvix::ProcessMessages();

    ASSERT_TRUE(askedAt.has_value());
    EXPECT_EQ(closes_, 1);
    EXPECT_FALSE(Form().isVisible());
    EXPECT_LT(celvix::clock::NowMs() - *askedAt, request.duringWheelWait ? 1'000u : 10'000u);
    if (request.duringWheelWait) {
        EXPECT_EQ(WheelCommands(), (std::vector<std::vector<uint8_t>>{{0x5A, 1}}));
        EXPECT_EQ(ExposuresStarted(), 0u);
        EXPECT_TRUE(FilesWritten().empty());
        EXPECT_FALSE(ColorWheelRun->isVisible());
    } else {
        EXPECT_EQ(ExposuresStarted(), 1u);
        EXPECT_EQ(FilesWritten(), (std::set<std::string>{"close-1-60s-0-C0.fit"}));
    }
    EXPECT_EQ(PlanState(), "Done");
    EXPECT_EQ(RowColour(1), kRunning);
    EXPECT_EQ(RowColour(10), kEnabled);
    EXPECT_TRUE(prompts_.messages.empty());
    celvix::IniSession saved(SettingsPath(), celvix::files::FoundBy::kProgram);
    EXPECT_EQ(saved.ReadInteger("Capture", "Gain", 0), 21);
    EXPECT_EQ(saved.ReadInteger("Preview", "Offset", 0), 77);
}

INSTANTIATE_TEST_SUITE_P(Requests, PlanRunnerClose,
                         ::testing::Values(CloseRequest{"SigtermDuringAnExposure", SIGTERM, false, false},
                                           CloseRequest{"SighupDuringTheWheelWait", SIGHUP, false, true},
                                           CloseRequest{"ExitDuringAnExposure", 0, true, false},
                                           CloseRequest{"CloseBoxDuringTheWheelWait", 0, false, true}),
                         [](const ::testing::TestParamInfo<CloseRequest>& info) { return info.param.name; });

// A close during a plan's full frame: Stop ends the exposure at once, and the frame it cut short
// reads out within its own bounds (a ZEV5's at 1x1 takes longer than eight seconds) and is saved
// under its planned name with the time it was exposed. The settings are written as the close is
// asked for, so a kill that follows loses none of them, and the window closes once the frame is
// saved.
class PlanRunnerCloseDuringAFullFrame : public PlanRunner, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PlanRunnerCloseDuringAFullFrame, ReadsAndSavesTheFrameThenCloses) {
    const uint32_t exposedMs = GetParam();
    camera_ = PlugAndSelect("ZEV5");
    WatchCloses();
    uint64_t closedAt = 0;
    QObject::connect(&Form(), &TForm1::closed, [&] { closedAt = celvix::clock::NowMs(); });
    SetRow(1, true, "1", "60", "2", "0");
    Start("full");
    uint64_t raisedAt = 0;
    When([&] { return ExposedFor(*camera_, exposedMs); },
         [&] {
             Form().CaptureGainBar->SetPosition(21);
             raisedAt = celvix::clock::NowMs();
             ASSERT_EQ(raise(SIGTERM), 0);
         });
    int gainTwoSecondsOn = 0;
    When([&] { return raisedAt != 0 && celvix::clock::NowMs() - raisedAt >= 2'000; },
         [&] {
             gainTwoSecondsOn = celvix::IniSession(SettingsPath(), celvix::files::FoundBy::kProgram)
                                    .ReadInteger("Capture", "Gain", 0);
         });
    RunUntilDone(600);
    celvix::ProcessMessages();

    ASSERT_NE(raisedAt, 0u);
    EXPECT_EQ(gainTwoSecondsOn, 21) << "the settings are written as the close is asked for";
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(ExposuresStarted(), 1u);
    ASSERT_EQ(FilesWritten(), (std::set<std::string>{"full-1-60s-0-C0.fit"}));
    EXPECT_NEAR(double(ReadFits(Folder() + "full-1-60s-0-C0.fit").exposureMs), double(exposedMs), 1'000.0);
    const uint64_t readEnd = FrameReadSpan(*camera_).second;
    EXPECT_GT(readEnd - raisedAt, 8'000u) << "read beyond what a close used to allow";
    EXPECT_GE(closedAt, readEnd);
    EXPECT_LT(closedAt - readEnd, 1'000u) << "closed as soon as the frame was saved";
    EXPECT_EQ(camera_->BufferedBytes(), 0u);
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_EQ(celvix::IniSession(SettingsPath(), celvix::files::FoundBy::kProgram)
                  .ReadInteger("Capture", "Gain", 0),
              21);
}

INSTANTIATE_TEST_SUITE_P(SecondsIntoAMinute, PlanRunnerCloseDuringAFullFrame,
                         ::testing::Values(30'000u, 59'000u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "At" + std::to_string(info.param / 1000) + "s";
                         });

// A close never waits on a camera that stopped answering. A frame nobody will save (a capture's,
// a live run's) is given up at once, however well the camera answers, and the window closes within
// ten seconds. A plan's frame, which the plan saves, is read while the camera answers: a healthy
// camera's is saved whole under its planned name, also where it says "busy" with 0xFF or its
// trigger input reads 0xFF; where the camera freezes or is unplugged as the close comes, or
// answers that its frame is not ready for ever (its trigger never comes), the frame is given up
// and the window closes within fifteen seconds of the close or of the frame's buffering wait,
// whichever ends later. The close sends the camera nothing once its exposure has ended, nor to a
// model that Stop does not reach: that exposure runs on, and a plan's frame is waited for only
// when it comes within fifteen seconds of the close (a 2 s row closed a second in); a frame that
// would come later (a 60 s row) is given up at once, as is a capture's.
enum class CloseRun { Capture, LivePreview, Plan };
enum class CloseMoment { Buffering, StatusPoll, FirstBlock, LaterBlock, Exposure };
enum class CloseCamera { Healthy, Frozen, Unplugged, TriggerNeverComes, AnswersFFWhileBusy, TriggerReadsFF };

bool FrameComes(CloseCamera camera) {
    return camera == CloseCamera::Healthy || camera == CloseCamera::AnswersFFWhileBusy ||
           camera == CloseCamera::TriggerReadsFF;
}

struct CloseCase {
    CloseRun run;
    const char* model;
    const char* bin;
    CloseMoment moment;
    CloseCamera camera;
    const char* seconds = "2";  // the exposure
    bool givenUpAtOnce = false;
};

std::string CloseCaseName(const CloseCase& c) {
    static const char* runs[] = {"Capture", "LivePreview", "Plan"};
    static const char* moments[] = {"Buffering", "StatusPoll", "FirstBlock", "LaterBlock", "Exposure"};
    static const char* cameras[] = {
        "Healthy", "Frozen", "Unplugged", "TriggerNeverComes", "AnswersFFWhileBusy", "TriggerReadsFF"};
    return std::string(runs[int(c.run)]) + "_" + c.model + "_" + moments[int(c.moment)] + "_" +
           cameras[int(c.camera)] +
           (std::string_view(c.seconds) == "2" ? "" : std::string("_") + c.seconds + "s");
}

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << CloseCaseName(c);
}

class PlanRunnerCloseOnASilentCamera : public PlanRunner, public ::testing::WithParamInterface<CloseCase> {
  protected:
    // The close comes in the first pass of messages at the moment: the buffering wait or the
    // status poll under way, the download running, before its first block or after a hundred, or
    // a second into the exposure.
    bool AtMoment() {
        const QString panel = Form().StatusBar1->PanelText(1);
        const bool downloading = Form().CaptureThread || Form().PreviewThread;
        switch (GetParam().moment) {
            case CloseMoment::Buffering:
                return panel == "Buffering...";
            case CloseMoment::StatusPoll:
                return panel == "Reading";
            case CloseMoment::FirstBlock:
                return downloading;
            case CloseMoment::LaterBlock:
                return downloading && celvix::LoadDownloadCount(State()) >= 100;
            case CloseMoment::Exposure:
                return ExposedFor(*camera_, 1'000);
        }
        return false;
    }

    // When the buffering wait of the frame ended after `from`: its transfer bar reached 100.
    uint64_t BufferingEndAfter(uint64_t from) const {
        for (const BarChange& change : barChanges_) {
            if (change.bar == Form().ProgressBarCapture && change.value == 100 && change.atMs >= from) {
                return change.atMs;
            }
        }
        return 0;
    }
};

TEST_P(PlanRunnerCloseOnASilentCamera, GivesUpWhatItWillNotSaveAndClosesInSeconds) {
    const CloseCase& c = GetParam();
    camera_ = PlugAndSelect(c.model);
    WatchCloses();
    uint64_t closedAt = 0;
    QObject::connect(&Form(), &TForm1::closed, [&] { closedAt = celvix::clock::NowMs(); });
    if (c.camera == CloseCamera::TriggerNeverComes) {
        Form7->CheckBoxTrig->setChecked(true);
    } else if (c.camera == CloseCamera::AnswersFFWhileBusy) {
        camera_->ReportBusyAs(0xFF);
    }
    uint64_t askedAt = 0;
    size_t logBeforeClose = 0;
    When([&] { return AtMoment(); },
         [&] {
             if (!FrameComes(c.camera)) {
                 pacing_ = false;
             }
             if (c.camera == CloseCamera::Frozen) {
                 camera_->Freeze();
             } else if (c.camera == CloseCamera::Unplugged) {
                 camera_->Detach();
             } else if (c.camera == CloseCamera::TriggerReadsFF) {
                 camera_->SetInterruptReport([](const celvix::sim::CameraState&) {
                     return std::vector<uint8_t>{0xFF, 0, 0, 0};
                 });
             }
             logBeforeClose = camera_->Log().size();
             // Changed just before the close: the value the settings file must hold at once.
             Form().CaptureGainBar->SetPosition(21);
             askedAt = celvix::clock::NowMs();
             ASSERT_EQ(raise(SIGTERM), 0);
         });
    // A tick that comes while the close is pending asks the camera nothing (a frame that is still
    // read goes on meanwhile).
    size_t tickRequests = 0;
    int gainAsTheCloseBegins = 0;
    When([&] { return Form().ClosePending(); },
         [&] {
             gainAsTheCloseBegins = celvix::IniSession(SettingsPath(), celvix::files::FoundBy::kProgram)
                                        .ReadInteger("Capture", "Gain", 0);
             auto asked = [&] {
                 const auto log = camera_->Log();
                 return size_t(std::count_if(log.begin(), log.end(), [&](const auto& record) {
                     return record.pipe != camera_->Profile().bulkInPipe;
                 }));
             };
             const size_t before = asked();
             Form().TForm1::Timer1Timer();
             tickRequests = asked() - before;
         });
    switch (c.run) {
        case CloseRun::Capture:
            SetBin(std::stoi(c.bin));
            SetExposure(std::stoi(c.seconds), "s");
            Form().ButtonCapture->click();
            break;
        case CloseRun::LivePreview:
            Form().PreviewExpBar->SetPosition(1'000);
            Form().ButtonLivePreview->click();
            break;
        case CloseRun::Plan:
            SetRow(1, true, c.bin, c.seconds, "2", "0");
            Start("close");
            RunUntilDone(600);
            break;
    }
    celvix::ProcessMessages();

    ASSERT_NE(askedAt, 0u);
    EXPECT_EQ(closes_, 1);
    const std::vector<celvix::sim::TransferRecord> log = camera_->Log();
    const auto forceStops =
        std::count_if(log.begin() + std::ptrdiff_t(logBeforeClose), log.end(), [](const auto& record) {
            return record.pipe == celvix::sim::kInterruptOutPipe &&
                   record.request == celvix::sim::kCommandForceStop;
        });
    EXPECT_EQ(forceStops, 0) << "the exposure was over, or Stop does not reach the model: the close sends "
                                "the camera nothing";
    EXPECT_EQ(tickRequests, 0u);
    if (c.givenUpAtOnce) {
        EXPECT_LT(closedAt - askedAt, 1'000u) << "given up at once";
    }
    if (c.run != CloseRun::Plan) {
        EXPECT_LT(closedAt - askedAt, 10'000u);
        const celvix::FrameBuffer& buffer =
            c.run == CloseRun::Capture ? State().CaptureBuffer : State().PreviewBuffer;
        EXPECT_FALSE(buffer.Record().complete) << "nobody will save it: given up";
        EXPECT_EQ(State().AcquireBusy, 0);
        return;
    }
    EXPECT_EQ(ExposuresStarted(), 1u);
    if (FrameComes(c.camera) && !c.givenUpAtOnce) {
        const std::string name = std::string("close-1-") + c.seconds + "s-0-C0.fit";
        ASSERT_EQ(FilesWritten(), (std::set<std::string>{name}));
        const FitsFacts fits = ReadFits(Folder() + name);
        const auto frame = celvix::models::FindModel(c.model)->captureFrame[size_t(std::stoi(c.bin) - 1)];
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(fits.width, long(frame->width));
        EXPECT_EQ(fits.height, long(frame->height));
        EXPECT_GE(closedAt, FrameReadSpan(*camera_).second) << "closed once the frame was read and saved";
        EXPECT_EQ(gainAsTheCloseBegins, 21) << "the settings were written before the frame was waited for";
        if (c.moment == CloseMoment::Exposure) {
            EXPECT_LT(closedAt - askedAt, 15'000u);
        }
        return;
    }
    EXPECT_TRUE(FilesWritten().empty()) << "a frame that did not come whole is never saved";
    EXPECT_FALSE(State().CaptureBuffer.Record().complete);
    const uint64_t from =
        c.moment == CloseMoment::Buffering ? std::max(askedAt, BufferingEndAfter(askedAt)) : askedAt;
    EXPECT_LT(closedAt - from, 15'000u);
}

std::vector<CloseCase> CloseCases() {
    struct Where {
        CloseRun run;
        const char* model;
        const char* bin;
        CloseMoment moment;
    };
    const Where places[] = {
        {CloseRun::Capture, "ZEV5", "1", CloseMoment::Buffering},
        {CloseRun::Capture, "ZEV37", "1", CloseMoment::StatusPoll},
        {CloseRun::Capture, "ZEV52", "4", CloseMoment::FirstBlock},
        {CloseRun::LivePreview, "ZEV5", "1", CloseMoment::FirstBlock},
        {CloseRun::Plan, "ZEV5", "1", CloseMoment::Buffering},
        {CloseRun::Plan, "ZEV37", "1", CloseMoment::StatusPoll},
        {CloseRun::Plan, "ZEV52", "4", CloseMoment::FirstBlock},
        {CloseRun::Plan, "ZEV5", "1", CloseMoment::LaterBlock},
    };
    std::vector<CloseCase> cases;
    for (const Where& place : places) {
        for (CloseCamera camera : {CloseCamera::Healthy, CloseCamera::Frozen, CloseCamera::Unplugged}) {
            cases.push_back({place.run, place.model, place.bin, place.moment, camera});
        }
    }
    // A camera that answers every status read: its frame never ready, or busy said with 0xFF.
    for (CloseCamera camera : {CloseCamera::TriggerNeverComes, CloseCamera::AnswersFFWhileBusy}) {
        cases.push_back({CloseRun::Plan, "ZEV37", "1", CloseMoment::StatusPoll, camera});
    }
    cases.push_back({CloseRun::Plan, "ZEV5", "1", CloseMoment::Buffering, CloseCamera::TriggerReadsFF});
    // Models whose exposure Stop does not reach, closed a second into it.
    for (const char* model : {"ZEV2", "ZEV5L"}) {
        for (CloseCamera camera : {CloseCamera::Healthy, CloseCamera::Frozen, CloseCamera::Unplugged}) {
            cases.push_back({CloseRun::Plan, model, "1", CloseMoment::Exposure, camera});
        }
        cases.push_back(
            {CloseRun::Plan, model, "1", CloseMoment::Exposure, CloseCamera::Healthy, "60", true});
    }
    // Ten seconds left: a healthy ZEV2 sends its frame within the bound, and one that froze is given
    // up within it, though its first block of 2.9 MB would be allowed 2.9 s beyond its readout.
    for (CloseCamera camera : {CloseCamera::Healthy, CloseCamera::Frozen}) {
        cases.push_back({CloseRun::Plan, "ZEV2", "1", CloseMoment::Exposure, camera, "11"});
    }
    cases.push_back({CloseRun::Capture, "ZEV2", "1", CloseMoment::Exposure, CloseCamera::Healthy, "2", true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, PlanRunnerCloseOnASilentCamera, ::testing::ValuesIn(CloseCases()),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return CloseCaseName(info.param);
                         });

// A Force STOP or a close that comes between two captures of a plan, also when it is handled as
// the next capture begins, before that capture has taken the camera, starts no further exposure.
struct BetweenCaptures {
    const char* name;
    enum class Request { ForceStop, Close, Sigterm } request;
    // Posted for the next pass of messages, the one the capture begins with, else made at once.
    // A signal is always taken in at the next pass.
    bool posted;
};

void PrintTo(const BetweenCaptures& request, std::ostream* out) {
    *out << request.name;
}

class PlanRunnerBetweenCaptures : public PlanRunner, public ::testing::WithParamInterface<BetweenCaptures> {};

TEST_P(PlanRunnerBetweenCaptures, AStopOrACloseStartsNoFurtherExposure) {
    const BetweenCaptures& c = GetParam();
    camera_ = PlugAndSelect("ZEV5");
    WatchCloses();
    SetRow(1, true, "4", "1", "3", "0");
    Start("between");
    // Right after the first frame is saved, in the run's first pass of messages; a request posted
    // from there is handled in the next pass, the one the capture begins with.
    using Request = BetweenCaptures::Request;
    When([&] { return FilesWritten().size() == 1 && PlanState() == "Capture..."; },
         [&] {
             auto request = [&] {
                 switch (c.request) {
                     case Request::ForceStop:
                         Planner().ButtonSTOPClick();
                         return;
                     case Request::Close:
                         Form().close();
                         return;
                     case Request::Sigterm:
                         ASSERT_EQ(raise(SIGTERM), 0);
                         return;
                 }
             };
             if (c.posted) {
                 QMetaObject::invokeMethod(&Form(), request, Qt::QueuedConnection);
             } else {
                 request();
             }
         });
    RunUntilDone(600);
    celvix::ProcessMessages();
    EXPECT_EQ(ExposuresStarted(), 1u);
    EXPECT_EQ(FilesWritten(), (std::set<std::string>{"between-1-1000ms-0-C0.fit"}));
    const bool closing = c.request != Request::ForceStop;
    EXPECT_EQ(closes_, closing ? 1 : 0);
    EXPECT_EQ(State().AcquireBusy, 0);
    EXPECT_TRUE(prompts_.messages.empty());
    if (!closing) {
        EXPECT_EQ(Form().ButtonCapture->GlyphName(), "BMP_UP");
        EXPECT_TRUE(Form().UICapture->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PlanRunnerBetweenCaptures,
    ::testing::Values(BetweenCaptures{"ForceStopAfterTheSave", BetweenCaptures::Request::ForceStop, false},
                      BetweenCaptures{"ForceStopAsTheCaptureBegins", BetweenCaptures::Request::ForceStop,
                                      true},
                      BetweenCaptures{"CloseAfterTheSave", BetweenCaptures::Request::Close, false},
                      BetweenCaptures{"CloseAsTheCaptureBegins", BetweenCaptures::Request::Close, true},
                      BetweenCaptures{"SigtermAsTheCaptureBegins", BetweenCaptures::Request::Sigterm, false}),
    [](const ::testing::TestParamInfo<BetweenCaptures>& info) { return info.param.name; });

// A plan whose file cannot be read, at the start or at a later pass, ends there and says why.
TEST_F(PlanRunner, AScriptThatCannotBeReadEndsTheRunWithItsReason) {
    camera_ = PlugAndSelect("ZEV5");
    const std::string script = celvix::paths::ScriptFile();
    auto tooLarge = [&] { std::ofstream(script, std::ios::app) << std::string(2 << 20, ';'); };
    auto unreadable = [&] { std::filesystem::permissions(script, std::filesystem::perms::none); };
    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool beforeSecondPass;
        const char* said;
    };
    const Case cases[] = {
        {"large", tooLarge, false, "Script.ini is larger than 1 MiB"},
        {"unreadable", unreadable, false, "Script.ini cannot be read (Permission denied)"},
        {"later", tooLarge, true, "Script.ini is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(script);
        SetRow(1, true, "4", "5", "1", "0");
        const size_t exposuresBefore = ExposuresStarted();
        Start(c.name, 2);
        bool spoiled = false;
        if (!c.beforeSecondPass) {
            c.spoil();
            spoiled = true;
        }
        Form().onTick = [&](size_t) {
            if (!spoiled && ExposuresStarted() > exposuresBefore && PlanState() == "Capture...") {
                c.spoil();
                spoiled = true;
            }
        };
        RunUntilDone(120);
        Form().onTick = nullptr;
        EXPECT_TRUE(spoiled);
        EXPECT_EQ(Planner().StatusBar1->PanelText(1), c.said);
        EXPECT_EQ(ExposuresStarted() - exposuresBefore, c.beforeSecondPass ? 1u : 0u);
        EXPECT_TRUE(Planner().ButtonSTART->isEnabled());
        EXPECT_TRUE(Form().UICapture->isEnabled());
    }
    EXPECT_EQ(FilesWritten(), (std::set<std::string>{"later-1-5s-0-C0-Loop0.fit"}));
    EXPECT_TRUE(prompts_.messages.empty());
}

// A planned exposure in milliseconds beyond the bar's range widens it for the run only: after
// the run the unit button cannot make it that many seconds.
TEST_F(PlanRunner, TheCaptureBarGetsItsOwnRangeBackAfterARun) {
    camera_ = PlugAndSelect("ZEV5");
    SetRow(1, true, "4", "20.001", "1", "0");
    Start("wide");
    RunUntilDone(120);
    EXPECT_EQ(FilesWritten(), (std::set<std::string>{"wide-1-20001ms-0-C0.fit"}));
    ASSERT_EQ(exposures_.size(), 1u);
    EXPECT_EQ(exposures_.begin()->second.exposureMs, 20001u);
    EXPECT_EQ(Form().CaptureExpBar->maximum(), 3600);
    EXPECT_EQ(Form().CaptureExpBar->Position(), 3600);
    EXPECT_EQ(Form().LabelCaptureExp->text(), "3600ms");
    Form().ButtonUnitCapture->click();
    EXPECT_EQ(Form().CaptureExposureMs(), 3'600'000u);
}

TEST_F(PlanRunner, LanguagesChangedDuringARunChangeNoneOfItsFrames) {
    camera_ = PlugAndSelect("ZEV5");
    SetRow(1, true, "2", "2", "3", "0");
    Start("lang");
    int changes = 0;
    Form().onTick = [&](size_t) {
        NoteTick();
        if (PlanState() == "Capture...") {
            (changes++ % 2 == 0 ? Form().Chinese1 : Form().Germany1)->trigger();
        }
    };
    RunUntilDone(120);
    EXPECT_GE(changes, 3);
    EXPECT_EQ(FilesWritten(),
              (std::set<std::string>{"lang-1-2s-0-C0.fit", "lang-1-2s-1-C0.fit", "lang-1-2s-2-C0.fit"}));
    ASSERT_EQ(exposures_.size(), 3u);
    for (const auto& [serial, exposure] : exposures_) {
        EXPECT_EQ(exposure.exposureMs, 2000u);
        EXPECT_EQ(exposure.bin, 2);
    }
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(PlanRunner, AStopDuringTheWheelWaitStartsNoCaptureAndTheCameraStaysHeldTillTheEnd) {
    camera_ = PlugAndSelect("ZEV63");
    SetRow(1, true, "2", "1", "2", "4");
    Start("wheel");
    bool pressed = false;
    Form().onTick = [&](size_t) {
        if (!pressed && ColorWheelWaiting()) {
            // Meanwhile the plan holds the camera: no scan, no other model.
            EXPECT_FALSE(Form().ScanCamera1->isEnabled());
            EXPECT_FALSE(Form().MZEV63->isEnabled());
            Form().MZEV63->setChecked(false);
            Form().MZEV63Click();
            EXPECT_EQ(State().CameraModel, "ZEV63");
            EXPECT_TRUE(Form().MZEV63->isChecked());
            Planner().ButtonSTOPClick();
            pressed = true;
        }
    };
    RunUntilDone(120);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(Form().ScanCamera1->isEnabled());
    EXPECT_EQ(WheelCommands(), (std::vector<std::vector<uint8_t>>{{0x03}})) << "the ZEV63's own command";
    EXPECT_EQ(ExposuresStarted(), 0u);
    EXPECT_TRUE(FilesWritten().empty());
}

TEST_F(PlanRunner, AForcedStopOutsideARunIsSpentAtTheNextTick) {
    camera_ = PlugAndSelect("ZEV5");
    Planner().ButtonSTOPClick();
    celvix::clock::Advance(1000);
    celvix::ProcessMessages();
    EXPECT_EQ(PlanState(), "Done");
    SetExposure(3, "s");
    EXPECT_TRUE(Capture());
    const uint64_t started = ExposureStartAt(*camera_);
    EXPECT_GE(ExposureEndMs() - started, 3000u) << "the capture ran its whole exposure";
}

// A plan waits while something else holds the camera or the wheel, and for a listed model.
TEST_F(PlanRunner, APlanStartsOnlyFromAnOutermostTickWithTheCameraFree) {
    camera_ = PlugAndSelect("ZEV5");
    SetRow(1, true, "4", "1", "1", "0");
    Start("wait");
    State().AcquireBusy = 1;
    Form().Timer1Timer();
    EXPECT_EQ(PlanState(), "Begin");
    State().AcquireBusy = 0;
    // A tick inside the menu's wheel wait.
    std::vector<QString> seen;
    Form().onTick = [&](size_t) { seen.push_back(PlanState()); };
    Form().NColorWheel2Click();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::set<QString>(seen.begin(), seen.end()), std::set<QString>{"Begin"});
    EXPECT_EQ(ExposuresStarted(), 0u);
    Form().onTick = nullptr;
    RunUntilDone(60);
    EXPECT_EQ(FilesWritten(), (std::set<std::string>{"wait-1-1000ms-0-C0.fit"}));
}

TEST_F(PlanRunner, AHostileScriptStaysBounded) {
    camera_ = PlugAndSelect("ZEV5");
    // Written by a hand other than the planner's.
    std::ofstream(celvix::paths::ScriptFile(), std::ios::binary)
        << "[SciptName]\nFileHead=" << Folder() << "odd\n[Total]\nValue=100000\n[Loop]\nValue=-7\n"
        << "[CAP1]\nEnabled=1\nBIN=9\nEXP=-5\nRepeat=-1\nColor=99\n"
        << "[CAP2]\nEnabled=banana\nBIN=2\nEXP=1\nRepeat=1\nColor=0\n"
        << "[CAP3]\nEnabled=1\nBIN=x\nEXP=1500\nRepeat=0\nColor=-3\n";
    Planner().SetStateText("Begin");
    const uint64_t start = celvix::clock::NowMs();
    RunUntilDone(600);
    EXPECT_EQ(Form().windowTitle(), "999");
    // Row 1 at bin 4, 0 ms, once, through slot 4; row 3 at 1 x 1 (its default), once, leaving the
    // wheel; a second and a half is not cut to one second.
    EXPECT_EQ(FilesWritten(), (std::set<std::string>{"odd-1-0ms-0-C5.fit", "odd-3-1500ms-0-C0.fit"}));
    const std::vector<celvix::sim::RegisterSettings> taken = ExposedSettings();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].hBin, 4);
    EXPECT_EQ(taken[0].exposureMs, 0u);
    EXPECT_EQ(taken[1].hBin, 1);
    EXPECT_EQ(taken[1].exposureMs, 1500u);
    EXPECT_EQ(WheelCommands(), (std::vector<std::vector<uint8_t>>{{0x5A, 4}}));
    EXPECT_LT(celvix::clock::NowMs() - start, 120'000u);
}

TEST_F(PlanRunner, AFilterAskedOfACameraWithoutAWheelEndsTheRun) {
    camera_ = PlugAndSelect("ZEV7");
    SetRow(1, true, "1", "1", "1", "2");
    Start("nowheel");
    RunUntilDone(60);
    const std::vector<std::string> requests = Requests(*camera_);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "frame"), 0) << "nothing taken";
    EXPECT_EQ(Planner().StatusBar1->PanelText(1), "CAP1 No color wheel");
    EXPECT_TRUE(FilesWritten().empty());
}

// A command the camera did not take ends the run before a frame goes under a wrong name: a wheel
// command before the row's captures, the register block of a capture.
TEST_F(PlanRunner, AFailedCameraCommandEndsTheRunWithItsReasonAndSavesNothing) {
    struct Case {
        const char* name;
        const char* cfw;
        uint8_t failedRequest;
        const char* reason;
    };
    const Case cases[] = {
        {"wheel", "2", celvix::sim::kRequestFilterWheel, "CAP1 Color wheel command failed"},
        {"settings", "0", celvix::sim::kRequestRegisterBlock, "CAP1 1of2 Loop:1 Camera command failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera_ = PlugAndSelect("ZEV5");
        SetRow(1, true, "4", "1", "2", c.cfw);
        Start(c.name);
        camera_->ClearLog();
        camera_->FailNext(celvix::winusb::kControlPipe, 1);
        RunUntilDone(600);
        EXPECT_EQ(Requested(*camera_, c.failedRequest), 1u);
        EXPECT_EQ(ExposuresStarted(), 0u);
        EXPECT_TRUE(FilesWritten().empty());
        EXPECT_EQ(Planner().StatusBar1->PanelText(1), c.reason);
        EXPECT_EQ(camera_->FilterWheelPosition(), 0);
        EXPECT_TRUE(prompts_.messages.empty());
    }
}

TEST_F(PlanRunner, AFailedSaveEndsTheRunWithTheErrorBox) {
    camera_ = PlugAndSelect("ZEV5");
    // A head whose folder is gone by the time the frame is saved.
    const std::string gone = Folder() + "gone/";
    std::filesystem::create_directory(gone);
    Planner().ButtonFolder->setText(QString::fromStdString(gone));
    Planner().EditName->setText("x");
    SetRow(1, true, "4", "1", "3", "0");
    Planner().ButtonSTARTClick();
    ASSERT_EQ(PlanState(), "Begin");
    std::filesystem::remove(gone);
    RunUntilDone(60);
    EXPECT_EQ(ExposuresStarted(), 1u) << "no capture after the failed save";
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
}

TEST_F(PlanRunner, ATimedOutDownloadSavesNothingAndSaysSo) {
    camera_ = PlugAndSelect("ZEV5");
    SetRow(1, true, "4", "5", "2", "0");
    Start("cut");
    Form().onTick = [&](size_t) {
        NoteTick();
        if (!exposures_.empty()) {
            // A frozen camera never hands its frame over: nothing to pace.
            pacing_ = false;
            camera_->Freeze();
        }
    };
    RunUntilDone(600);
    camera_->Thaw();
    EXPECT_EQ(ExposuresStarted(), 1u);
    EXPECT_TRUE(FilesWritten().empty());
    EXPECT_EQ(Planner().StatusBar1->PanelText(1), "CAP1 1of2 Loop:1 Download timeout");
}

// A ZEV37 that stops answering in its status poll gives the frame up in seconds: the run ends with
// the reason, and nothing is saved.
TEST_F(PlanRunner, ASilentZev37EndsTheRunWithItsReason) {
    camera_ = PlugAndSelect("ZEV37");
    SetRow(1, true, "1", "2", "2", "0");
    Start("silent");
    uint64_t frozenAt = 0;
    When([&] { return Form().StatusBar1->PanelText(1) == "Reading"; },
         [&] {
             pacing_ = false;
             frozenAt = celvix::clock::NowMs();
             camera_->Freeze();
         });
    uint64_t givenUpAt = 0;
    When([&] { return Form().StatusBar1->PanelText(1) == celvix::kCameraNotAnsweringText; },
         [&] { givenUpAt = celvix::clock::NowMs(); });
    RunUntilDone(600);
    camera_->Thaw();
    ASSERT_NE(frozenAt, 0u);
    ASSERT_NE(givenUpAt, 0u);
    EXPECT_LT(givenUpAt - frozenAt, 20'000u);
    EXPECT_EQ(ExposuresStarted(), 1u);
    EXPECT_TRUE(FilesWritten().empty());
    EXPECT_EQ(Planner().StatusBar1->PanelText(1), "CAP1 1of2 Loop:1 Camera not answering");
}

TEST_F(PlanRunner, CoolingIsRegulatedThroughAHalfHourPlan) {
    camera_ = PlugAndSelect("ZEV5");
    TempForm->RadioButtonAUTO->setChecked(true);
    ASSERT_EQ(TempForm->TargetTemperature(), -15);
    SetRow(1, true, "4", "300", "6", "0");
    Start("cool");
    const uint64_t start = celvix::clock::NowMs();
    RunUntilDone(3600);
    EXPECT_EQ(FilesWritten().size(), 6u);
    EXPECT_GE(celvix::clock::NowMs() - start, 30 * 60'000u);
    // Ticks ran all through the plan, and from its 15th minute the sensor stayed at the target.
    uint64_t last = start;
    for (const auto& [at, celsius] : tickTemperatures_) {
        if (at < start) {
            continue;
        }
        // Only the frame's readout and download hold the tick back.
        EXPECT_LT(at - last, 20'000u) << "no tick for a while before " << at - start;
        last = at;
        if (at - start >= 15 * 60'000u) {
            EXPECT_NEAR(celsius, -15, 1.0) << "at " << (at - start) / 1000 << " s";
        }
    }
    EXPECT_NEAR(State().CurrentTemperature, -15, 1.0);
}

// No tick runs between a ZEV34 plan's frames (its timer stops 9 s before each exposure ends and
// comes back only after the frame is saved), so a frame whose reading is no longer current reads
// the board as it begins. Every frame carries a temperature, and they fall as the sensor cools.
TEST_F(PlanRunner, EveryFrameOfAPlanCarriesTheTemperatureOfItsStart) {
    camera_ = PlugAndSelect("ZEV34");
    TempForm->RadioButtonManel->setChecked(true);
    TempForm->TrackBarPWM->SetPosition(255);
    celvix::clock::Advance(2000);  // a control second gives the cooler its power
    celvix::ProcessMessages();
    size_t framesWithOwnRead = 0;
    for (const char* seconds : {"20", "4"}) {
        SCOPED_TRACE(std::string(seconds) + " s frames");
        SetRow(1, true, "2", seconds, "4", "0");
        const std::string name = std::string("cool") + seconds;
        const size_t logStart = camera_->Log().size();
        Start(name.c_str());
        RunUntilDone(600);

        // The board reads between each frame's register block and its exposure, and the good
        // reading before them.
        std::vector<size_t> readsAtStart;
        std::vector<bool> stale;
        std::optional<uint64_t> lastReadMs;
        const std::vector<celvix::sim::TransferRecord> log = camera_->Log();
        for (size_t i = 0; i < log.size(); ++i) {
            const celvix::sim::TransferRecord& record = log[i];
            if (i < logStart) {
                lastReadMs = record.pipe == celvix::sim::kInterruptInPipe ? record.startMs : lastReadMs;
            } else if (record.pipe == celvix::winusb::kControlPipe &&
                       record.request == celvix::sim::kRequestRegisterBlock) {
                stale.push_back(!lastReadMs || record.startMs - *lastReadMs > 10'000);
                readsAtStart.push_back(0);
            } else if (record.pipe == celvix::winusb::kControlPipe &&
                       record.request == celvix::sim::kRequestExposureStart) {
                stale.push_back(false);  // until the next register block
                readsAtStart.push_back(0);
            } else if (record.pipe == celvix::sim::kInterruptInPipe) {
                lastReadMs = record.startMs;
                if (!readsAtStart.empty()) {
                    ++readsAtStart.back();
                }
            }
        }
        std::vector<std::string> temperatures;
        for (const std::string& file : FilesWritten()) {
            if (file.starts_with(name + "-")) {
                const FitsFacts fits = ReadFits(Folder() + file);
                EXPECT_EQ(fits.camera, "ZEV34");
                temperatures.push_back(fits.temperature);
            }
        }
        ASSERT_EQ(temperatures.size(), 4u);
        ASSERT_EQ(readsAtStart.size(), 8u) << "a register block and an exposure start per frame";
        for (size_t frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(frame + 1);
            // One read where the frame found no current reading, none where it did.
            EXPECT_EQ(readsAtStart[2 * frame], stale[2 * frame] ? 1u : 0u);
            framesWithOwnRead += stale[2 * frame];
            ASSERT_FALSE(temperatures[frame].empty());
            if (frame > 0) {
                const double before = std::stod(temperatures[frame - 1]);
                const double now = std::stod(temperatures[frame]);
                EXPECT_LE(now, before);
                if (stale[2 * frame]) {
                    EXPECT_LT(now, before) << "a new reading of a sensor that cools";
                }
            }
        }
        EXPECT_LT(std::stod(temperatures.back()), std::stod(temperatures.front()));
    }
    // Frames 2 to 4 of the long plan at least took their own reading.
    EXPECT_GE(framesWithOwnRead, 3u);
}

}  // namespace
