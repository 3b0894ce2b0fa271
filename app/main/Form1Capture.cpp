// The Capture button: one full exposure at the checked binning, taken by the capture routine of
// the selected camera model. All routines run one road; their columns of the model table say
// where they differ.
#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTime>
#include <array>
#include <string>

#include "app/main/Capture.h"
#include "app/main/Download.h"
#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/main/PlaceholderWindows.h"
#include "app/view/BackgroundLevel.h"
#include "camctl/ZevCam.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/TrackBar.h"
#include "platform/win/Clock.h"

namespace {

using celvix::models::AfterExposure;
using celvix::models::CaptureColumns;
using celvix::models::CaptureGeometry;
using celvix::models::CaptureRoutine;
using celvix::models::RegisterLayout;
using celvix::models::StatusTexts;
using celvix::models::TimerPolicy;

constexpr int kStatusPanel = 1;
// The ZEV5's trigger input is asked for by the ZEV5's own identification string.
constexpr const char* kZev5CameraId = "ZEV5S-0";
constexpr uint32_t kTriggerHoldMs = 1000;
// The ZEV37 is asked once a second whether its frame is ready, for at most a minute.
constexpr int kStatusPolls = 60;
constexpr uint32_t kStatusPollMs = 1000;

// The routine entries, by routine.
constexpr std::array<void (TForm1::*)(), celvix::models::kCaptureRoutineCount> kRoutineEntries{
    &TForm1::ZEV4_CAP,  &TForm1::ZEV6L_CAP, &TForm1::ZEV7_CAP,   &TForm1::ZEV58_CAP, &TForm1::ZEV52_CAP,
    &TForm1::ZEV63_CAP, &TForm1::ZEV34_CAP, &TForm1::ZEV5_CAP,   &TForm1::ZEV2_CAP,  &TForm1::ZEV5L_CAP,
    &TForm1::ZEV6_CAP,  &TForm1::ZEV37_CAP, &TForm1::ZEV71_CAP,  &TForm1::VRN4P_CAP, &TForm1::ZEV76_CAP,
    &TForm1::ZEV83_CAP, &TForm1::ZEV89_CAP, &TForm1::ZEVR9K_CAP,
};

// One pass of a wait on the interface thread.
void WaitPass() {
    celvix::ProcessMessages();
    Sleep(10);
}

bool Checked(const QCheckBox* box) {
    return box != nullptr && box->isChecked();
}

// The fine-tone value the advanced settings window shows.
uint16_t FineToneOfForm7() {
    if (Form7 == nullptr) {
        return 0;
    }
    bool ok = false;
    const int value = Form7->LableFineTone->text().toInt(&ok);
    return static_cast<uint16_t>(ok ? value : Form7->FineTone());
}

QString RefusedBinText(const std::string& model, int bin) {
    return QString("The %1 has no %2X%2 capture. Please choose another binning.")
        .arg(QString::fromStdString(model))
        .arg(bin);
}

}  // namespace

void TForm1::ConnectCaptureHandler() {
    celvix::handlers::Connect(ButtonCapture, &QToolButton::clicked, this, [this] { ButtonCaptureClick(); });
}

QString TForm1::MakePrecisionTime() {
    return celvix::capture::PrecisionTimeText(QTime::currentTime());
}

bool TForm1::ButtonCaptureClick() {
    ButtonCapture->LoadGlyph("BMP_WORK");
    if (state_.AcquireBusy != 0) {
        return false;
    }
    // A second press already queued runs here, whole, before this one takes the camera.
    celvix::ProcessMessages();
    state_.AcquireBusy = 1;
    RefreshCameraMenu();
    UICapture->setEnabled(true);
    UIPreview->setEnabled(false);
    UIFocus->setEnabled(false);

    // The last checked one wins.
    if (RadioButtonBin11->isChecked()) {
        state_.BinMode = 1;
    }
    if (RadioButtonBin22->isChecked()) {
        state_.BinMode = 2;
    }
    if (RadioButtonBin33->isChecked()) {
        state_.BinMode = 3;
    }
    if (RadioButtonBin44->isChecked()) {
        state_.BinMode = 4;
    }

    bool taken = false;
    try {
        for (const celvix::capture::DispatchTest& test : celvix::capture::DispatchTests()) {
            if (celvix::models::ModelNameIn(state_.CameraModel, test.Names())) {
                (this->*kRoutineEntries[static_cast<size_t>(test.routine)])();
                taken = taken || captureTaken_;
            }
        }
    } catch (...) {
        // The window must not stay busy for ever after a failure.
        FinishCapture();
        throw;
    }
    FinishCapture();
    return taken;
}

void TForm1::FinishCapture() {
    celvix::OverscanLevel(state_.CaptureBuffer, state_.OverscanRect, state_.BackgroundLevel);
    state_.AcquireBusy = 0;
    state_.ImagePresent = 1;
    SaveImage1->setEnabled(state_.ImagePresent != 0);
    RefreshCameraMenu();
    ButtonCapture->LoadGlyph("BMP_UP");
    ButtonCapture->SetDown(false);
    UICapture->setEnabled(true);
    UIPreview->setEnabled(true);
    UIFocus->setEnabled(true);
    Timer1->SetEnabled(true);
}

void TForm1::ZEV4_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev4);
}
void TForm1::ZEV6L_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev6L);
}
void TForm1::ZEV7_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev7);
}
void TForm1::ZEV58_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev58);
}
void TForm1::ZEV52_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev52);
}
void TForm1::ZEV63_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev63);
}
void TForm1::ZEV34_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev34);
}
void TForm1::ZEV5_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev5);
}
void TForm1::ZEV2_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev2);
}
void TForm1::ZEV5L_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev5L);
}
void TForm1::ZEV6_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev6);
}
void TForm1::ZEV37_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev37);
}
void TForm1::ZEV71_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev71);
}
void TForm1::VRN4P_CAP() {
    RunCaptureRoutine(CaptureRoutine::Vrn4p);
}
void TForm1::ZEV76_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev76);
}
void TForm1::ZEV83_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev83);
}
void TForm1::ZEV89_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zev89);
}
void TForm1::ZEVR9K_CAP() {
    RunCaptureRoutine(CaptureRoutine::Zevr9k);
}

void TForm1::RecordHeaderValues() {
    const CcdSettings& settings = state_.CcdSettings;
    state_.LastOffset = settings.Offset;
    state_.LastGain = settings.Gain;
    state_.ExposureMs = settings.Exposure;
    state_.BeginDateText = celvix::capture::DateText(QDate::currentDate()).toStdString();
    state_.BeginTimeText = celvix::capture::TimeText(QTime::currentTime()).toStdString();
    state_.BeginTempText = celvix::FormatStat(state_.CurrentTemperature);
    state_.PrecisionTimeText = MakePrecisionTime().toStdString();
}

void TForm1::RunCaptureRoutine(CaptureRoutine routine) {
    captureTaken_ = false;
    const CaptureColumns& columns = celvix::models::CaptureColumnsOf(routine);
    const uint8_t bin = state_.BinMode;
    const celvix::models::ModelProfile* model = celvix::models::FindModel(state_.CameraModel);
    const bool binKnown = bin >= 1 && bin <= celvix::models::kBinModes;
    // A binning the model does not offer, or that its routine has no branch for, would send
    // a geometry left from another frame: nothing is sent to the camera.
    if (!binKnown || model == nullptr || !model->selection.bins[bin - 1] || !columns.bins[bin - 1]) {
        celvix::Prompts().ShowMessage(RefusedBinText(state_.CameraModel, bin), "ERROR");
        return;
    }
    const CaptureGeometry& geometry = *columns.bins[bin - 1];
    // Handlers that run during the waits cannot change what this frame is read from.
    const std::string cameraId = state_.CameraId;
    const char* id = cameraId.c_str();
    CcdSettings& settings = state_.CcdSettings;

    if (columns.trigger) {
        setTrigEnable_INT(id, Form7 != nullptr && Checked(Form7->CheckBoxTrig) ? 1 : 0);
    }

    settings.Gain = static_cast<uint8_t>(CaptureGainBar->Position());
    settings.Offset = static_cast<uint8_t>(CaptureOffsetBar->Position());
    settings.Exposure = CaptureExposureMs();
    settings.SkipTop = 0;
    settings.SkipBottom = 0;
    settings.Reg32 = 1;
    settings.Reg15 = 0;
    settings.Reg22 = 0;
    settings.Reg35 = 0;
    settings.Reg37 = 0;
    settings.Reg42 = 0;
    settings.Reg52 = 0;
    settings.Reg58 = 100;
    settings.Reg19 = columns.reg19;
    settings.Reg46 = columns.reg46;
    if (!columns.leadInBranchOnly) {
        settings.LeadPixels = 0;
    }

    const bool slowest = Form7 != nullptr && Checked(Form7->CheckBoxSLOW);
    if (CheckBoxSpeed->isChecked()) {
        settings.ReadoutSpeed = 1;
    } else {
        settings.ReadoutSpeed = columns.darkAndSlowest && slowest && bin == 1 ? 2 : 0;
    }

    // Every routine writes the shutter, so a dark frame of one model never darkens the next
    // frame of another.
    settings.ShutterMode = 0;
    if (columns.darkAndSlowest && FormPlaner != nullptr && Checked(FormPlaner->CheckBoxDark)) {
        settings.ShutterMode = 1;
        Shutter(id, 1);
    }

    settings.FineTone = columns.fineTone ? FineToneOfForm7() : 0;
    if (columns.clamp) {
        settings.Clamp = Form7 != nullptr && Checked(Form7->CheckBoxCLAMP) ? 1 : 0;
    }
    if (columns.writesReg57) {
        settings.Reg57 = 0;
    }
    if (columns.motorHeating && Form7 != nullptr) {
        if (Form7->RadioButtonMotorHeating0->isChecked()) {
            settings.MotorHeating = 0;
        } else if (Form7->RadioButtonMotorHeating1->isChecked()) {
            settings.MotorHeating = 1;
        } else if (Form7->RadioButtonMotorHeating2->isChecked()) {
            settings.MotorHeating = 2;
        }
    }

    settings.HBin = geometry.hBin;
    settings.VBin = geometry.vBin;
    settings.LineSize = geometry.lineSize;
    settings.LineCount = geometry.lineCount;
    settings.SkipTop = geometry.skipTop;
    settings.SkipBottom = geometry.skipBottom;
    state_.PacketSize = geometry.packetSize;
    if (geometry.lead) {
        settings.LeadPixels = state_.CameraCodeFlag != 0 && geometry.leadWithCodeFlag
                                  ? *geometry.leadWithCodeFlag
                                  : *geometry.lead;
    }
    if (geometry.reg46) {
        settings.Reg46 = *geometry.reg46;
    }
    state_.FrameWidth = geometry.frame.width;
    state_.FrameHeight = geometry.frame.height;
    const celvix::Rect16& area = state_.SaveAreaTable[bin - 1];
    const celvix::PixelRect saveArea = celvix::PixelRect{area.x, area.y, area.width, area.height}.ClippedTo(
        state_.FrameWidth, state_.FrameHeight);
    state_.SaveArea =
        celvix::Rect16{static_cast<uint16_t>(saveArea.x), static_cast<uint16_t>(saveArea.y),
                       static_cast<uint16_t>(saveArea.width), static_cast<uint16_t>(saveArea.height)};

    celvix::capture::ApplyShortExposure(columns.shortExposure, state_.ShortExposureThreshold, settings);

    if (columns.layout == RegisterLayout::New) {
        sendRegisterZEVTECNew(id, settings, state_.PacketSize, &state_.PacketCount, &state_.PacketPatch);
    } else {
        sendRegisterZEVTECOld(id, settings, state_.PacketSize, &state_.PacketCount, &state_.PacketPatch);
    }
    if (columns.recordsHeader) {
        RecordHeaderValues();
    }

    // The exposure.
    if (columns.texts == StatusTexts::Zev37) {
        StatusBar1->SetPanelText(kStatusPanel, "Exposuring");
    }
    const uint32_t t0 = GetTickCount();
    state_.AbortRequested = 0;
    if (columns.texts == StatusTexts::Full) {
        StatusBar1->SetPanelText(kStatusPanel, "Exposuring...");
    }
    beginVideo(id);
    const uint32_t exposure = settings.Exposure;
    if (celvix::capture::TimerOffAtStart(columns.timer, exposure)) {
        Timer1->SetEnabled(false);
    }
    ProgressBarCaptureTime->setValue(0);
    for (;;) {
        const uint32_t elapsed = GetTickCount() - t0;
        if (elapsed >= exposure || state_.AbortRequested != 0) {
            break;
        }
        ProgressBarCaptureTime->setValue(static_cast<int>(uint64_t{elapsed} * 100 / exposure));
        StatusBar1->SetPanelText(kStatusPanel, celvix::capture::ExposureProgressText(elapsed, exposure));
        if (celvix::capture::TimerOffInPass(columns.timer, exposure, elapsed)) {
            Timer1->SetEnabled(false);
        }
        WaitPass();
    }
    ProgressBarCaptureTime->setValue(100);

    // Until the frame is in the camera's memory.
    if (columns.timer.policy == TimerPolicy::WhenWaitEnds) {
        Timer1->SetEnabled(false);
    }
    if (columns.after == AfterExposure::Buffering) {
        StatusBar1->SetPanelText(kStatusPanel, "Buffering...");
        const uint32_t ts = GetTickCount();
        const uint32_t wait = celvix::capture::BufferingWaitMs(columns, settings.ReadoutSpeed, bin);
        ProgressBarCapture->setValue(0);
        for (;;) {
            const uint32_t elapsed = GetTickCount() - ts;
            if (elapsed >= wait) {
                break;
            }
            ProgressBarCapture->setValue(static_cast<int>(uint64_t{elapsed} * 100 / wait));
            WaitPass();
        }
        ProgressBarCapture->setValue(100);
        if (columns.triggerCheck && getTrigStatu(kZev5CameraId) != 0) {
            Sleep(kTriggerHoldMs);
        }
    } else if (columns.after == AfterExposure::StatusPoll) {
        StatusBar1->SetPanelText(kStatusPanel, "Reading");
        ProgressBarCapture->setValue(0);
        ProgressBarCapture->setValue(100);
        getCameraStatu(id);
        // A status that cannot be read counts as busy; after the last poll the download's own
        // time limit still ends a frame that never comes.
        for (int poll = 1; getCameraStatu(id) != 0 && poll < kStatusPolls; ++poll) {
            Sleep(kStatusPollMs);
        }
    }

    QString downloadText;
    if (columns.texts == StatusTexts::Full) {
        downloadText = "Downloading...";
    } else if (columns.texts == StatusTexts::Zev37) {
        downloadText = "Downloading";
    }
    const celvix::DownloadOutcome outcome = DownloadFrame(
        celvix::DownloadRequest{celvix::DownloadMode::Capture, ProgressBarCapture, downloadText, 0});
    Timer1->SetEnabled(true);

    if (CaptureBitmap.width() != state_.FrameWidth || CaptureBitmap.height() != state_.FrameHeight ||
        CaptureBitmap.format() != QImage::Format_BGR888) {
        CaptureBitmap = QImage(state_.FrameWidth, state_.FrameHeight, QImage::Format_BGR888);
    }
    celvix::FrameBuffer& buffer = state_.CaptureBuffer;
    bool converted = false;
    if (outcome != celvix::DownloadOutcome::Refused) {
        const uint64_t transferBytes = uint64_t{state_.PacketSize} * state_.PacketCount;
        converted = celvix::capture::ConvertFrame(geometry.conversion, {buffer.Bytes(), buffer.Capacity()},
                                                  geometry.frame, settings.LeadPixels, transferBytes);
        if (!converted) {
            celvix::Prompts().ShowMessage(
                QString("The frame of %1 x %2 pixels does not fit in its buffer and is not shown.")
                    .arg(state_.FrameWidth)
                    .arg(state_.FrameHeight),
                "ERROR");
        }
    }
    celvix::FrameRecord& record = buffer.Record();
    record.width = state_.FrameWidth;
    record.height = state_.FrameHeight;
    record.bin = bin;
    record.imageArea = saveArea;
    record.header = celvix::FrameHeaderValues{
        state_.LastGain,      state_.LastOffset,    state_.ExposureMs,       state_.BeginDateText,
        state_.BeginTimeText, state_.BeginTempText, state_.PrecisionTimeText};
    record.complete = converted;
    captureTaken_ = converted;

    ShowCaptureImage(state_.FrameWidth, state_.FrameHeight);
    ShowNavigator(100, 100, 100, 100);
    UpdateHistogram(state_.FrameWidth, state_.FrameHeight, buffer);
    if (routine == CaptureRoutine::Zevr9k) {
        celvix::OverscanLevel(buffer, state_.OverscanRect, state_.BackgroundLevel);
    }
}
