// Frame downloads end to end: ZEVCAM, the transport and a simulated camera on the device registry.
#include <QProgressBar>
#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/main/Download.h"
#include "app/main/FrameByteOrder.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "camctl/ZevCam.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/win/Clock.h"
#include "platform/win/Library.h"
#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/FrameContent.h"
#include "sim/camera/SimulatedCamera.h"

namespace {

namespace winusb = celvix::winusb;
using celvix::DownloadMode;
using celvix::DownloadOutcome;
using celvix::sim::SimulatedCamera;

constexpr const char* kCameraId = "ZEV76-0";
// A small frame of the big-endian family: 64 x 16 samples after 10 lead samples, read in
// packets of 512 bytes (2068 bytes: 5 packets, the last one padded).
constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 16;
constexpr uint16_t kLead = 10;
constexpr uint32_t kPacketSize = 512;
constexpr uint32_t kPackets = 5;
constexpr uint32_t kTransferBytes = kPacketSize * kPackets;

class DownloadFromCamera : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        celvix::library::ClearOverrides();
        program_ = Start();
        camera_ = SimulatedCamera::Create("ZEV76");
        ASSERT_TRUE(camera_);
        ASSERT_NE(camera_->Attach(), winusb::kNoDevice);
        State().CameraModel = "ZEV76";
        State().CameraId = kCameraId;
        ASSERT_EQ(openCamera(kCameraId), 1);
    }

    void TearDown() override {
        program_.reset();
        closeCamera(kCameraId);
        EXPECT_EQ(winusb::OpenFileCount(), 0u) << "device files left open";
        EXPECT_EQ(winusb::ClaimedInterfaceCount(), 0u) << "interfaces not freed";
        winusb::DetachAll();
    }

    celvix::AppState& State() { return program_->State(); }
    TForm1& Form() { return program_->MainWindow(); }

    // Sends the frame's settings and starts its exposure, as a routine does; returns the
    // camera's serial of the frame.
    uint32_t StartFrame(uint32_t exposureMs, uint16_t width = kWidth, uint16_t height = kHeight,
                        uint16_t lead = kLead) {
        CcdSettings& settings = State().CcdSettings;
        settings.Exposure = exposureMs;
        settings.HBin = 1;
        settings.VBin = 1;
        settings.LineSize = width;
        settings.LineCount = height;
        settings.LeadPixels = lead;
        settings.ReadoutSpeed = 1;
        State().PacketSize = kPacketSize;
        sendRegisterZEVTECOld(kCameraId, settings, kPacketSize, &State().PacketCount, &State().PacketPatch);
        beginVideo(kCameraId);
        return camera_->FrameSerial();
    }

    // The download of a routine whose read starts with the exposure; records the transfer bar.
    // `duringWait` runs in the first tick of Timer1 nested in the wait.
    DownloadOutcome Download(uint32_t remainingExposureMs, std::function<void()> duringWait = {}) {
        percents_.clear();
        QProgressBar* bar = Form().ProgressBarCapture;
        auto connection = QObject::connect(bar, &QProgressBar::valueChanged,
                                           [&](int value) { percents_.push_back(value); });
        // The first tick of the timer runs nested in the wait.
        auto tick = QObject::connect(Form().Timer1, &celvix::AppTimer::timeout, [&] {
            if (duringWait) {
                std::exchange(duringWait, nullptr)();
            }
        });
        bar->setValue(50);
        percents_.clear();
        const uint64_t start = celvix::clock::NowMs();
        DownloadOutcome outcome = Form().DownloadFrame(
            celvix::DownloadRequest{DownloadMode::Capture, bar, "Downloading...", remainingExposureMs});
        tookMs_ = celvix::clock::NowMs() - start;
        QObject::disconnect(connection);
        QObject::disconnect(tick);
        return outcome;
    }

    std::span<uint8_t> Buffer() { return {State().CaptureBuffer.Bytes(), State().CaptureBuffer.Capacity()}; }

    // The converted frame holds the camera's pattern of frame `serial`.
    bool HoldsFrame(uint32_t serial) {
        if (!celvix::SwapAndDropLead(Buffer(), kWidth, kHeight, kLead)) {
            return false;
        }
        const uint16_t* pixels = State().CaptureBuffer.Pixels();
        for (uint64_t k = 0; k < uint64_t{kWidth} * kHeight; ++k) {
            if (pixels[k] != celvix::sim::PatternValue(serial, k)) {
                return false;
            }
        }
        return true;
    }

    bool ZerosFrom(size_t offset) {
        const uint8_t* bytes = State().CaptureBuffer.Bytes();
        return std::all_of(bytes + offset, bytes + kTransferBytes, [](uint8_t b) { return b == 0; });
    }

    celvix::clock::VirtualTimeScope time_{1'000'000};
    std::unique_ptr<celvix::Program> program_;
    std::shared_ptr<SimulatedCamera> camera_;
    std::vector<int> percents_;
    uint64_t tookMs_ = 0;
};

}  // namespace

TEST_F(DownloadFromCamera, AWholeFrameArrivesAfterTheExposureAndProgressEndsAtTheLastPacket) {
    const uint32_t serial = StartFrame(200);
    ASSERT_EQ(State().PacketCount, kPackets);

    EXPECT_EQ(Download(200), DownloadOutcome::Complete);

    EXPECT_GE(tookMs_, 200u) << "the read waited for the exposure";
    EXPECT_EQ(State().DownloadCount, int32_t(kPackets - 1));
    ASSERT_FALSE(percents_.empty());
    EXPECT_EQ(percents_.front(), 0);
    EXPECT_EQ(percents_.back(), 100);
    for (size_t i = 0; i + 1 < percents_.size(); ++i) {
        EXPECT_LE(percents_[i], int((kPackets - 1) * 100 / kPackets)) << i;
    }
    EXPECT_EQ(Form().StatusBar1->PanelText(1), "Downloading...");
    EXPECT_TRUE(HoldsFrame(serial));
}

// The camera sends two packets, then nothing: the transport gives the third up after its own
// wait, which ends well before the download's time limit.
TEST_F(DownloadFromCamera, AShortFrameEndsWithWhatArrivedAndZerosAfterIt) {
    const uint32_t serial = StartFrame(100);
    camera_->ShortenNextFrame(2 * kPacketSize);

    EXPECT_EQ(Download(100), DownloadOutcome::Failed);

    EXPECT_LT(tookMs_, celvix::DownloadTimeLimitMs(100, kTransferBytes));
    EXPECT_EQ(Form().StatusBar1->PanelText(1), "Download failed");
    EXPECT_EQ(percents_.back(), 100);
    EXPECT_EQ(State().DownloadCount, 1) << "the last packet really stored";
    EXPECT_TRUE(ZerosFrom(2 * kPacketSize));
    // The samples of the two packets that came are the frame's own.
    const uint8_t* bytes = State().CaptureBuffer.Bytes();
    for (uint32_t i = kLead; i < kPacketSize; ++i) {
        const uint16_t sample = uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        ASSERT_EQ(sample, celvix::sim::PatternValue(serial, i - kLead)) << i;
    }
    EXPECT_FALSE(Form().CaptureThread);
}

TEST_F(DownloadFromCamera, AFrozenCameraIsGivenUpAtTheTimeLimitAndOpenedAgain) {
    StartFrame(200);
    camera_->Freeze();
    std::fill_n(State().CaptureBuffer.Bytes(), kTransferBytes, 0xEE);
    // A sensor reading just taken, on show.
    auto takeReading = [this] {
        State().CurrentTemperature = -12.5;
        State().SensorReadingMs = celvix::clock::NowMs();
        Form().StatusBar1->SetPanelText(5, "-12.5C");
    };
    takeReading();

    EXPECT_EQ(Download(200), DownloadOutcome::TimedOut);

    const uint64_t limit = celvix::DownloadTimeLimitMs(200, kTransferBytes);
    EXPECT_GE(tookMs_, limit);
    EXPECT_LE(tookMs_, limit + 5000);
    EXPECT_EQ(Form().StatusBar1->PanelText(1), "Download timeout");
    EXPECT_EQ(percents_.back(), 100);
    EXPECT_TRUE(ZerosFrom(0)) << "nothing came";
    EXPECT_FALSE(Form().CaptureThread);
    EXPECT_EQ(State().DownloadDone.load(), 0);
    // The camera closed and opened again forgets the reading; a download that ends well does not.
    EXPECT_FALSE(State().SensorReadingMs.has_value());
    EXPECT_EQ(Form().StatusBar1->PanelText(5), "");

    // The device was opened again: once the camera answers, the next frame comes in whole.
    camera_->Thaw();
    memoryReset(kCameraId);
    const uint32_t next = StartFrame(100);
    takeReading();
    EXPECT_EQ(Download(100), DownloadOutcome::Complete);
    EXPECT_TRUE(HoldsFrame(next));
    EXPECT_TRUE(State().SensorReadingMs.has_value());
    EXPECT_EQ(Form().StatusBar1->PanelText(5), "-12.5C");
}

TEST_F(DownloadFromCamera, AFrameWithoutPacketsEndsAtOnce) {
    State().DownloadCount = 3;
    StartFrame(0, 0, 0, 0);
    ASSERT_EQ(State().PacketCount, 0u);

    EXPECT_EQ(Download(0), DownloadOutcome::Complete);

    // Far from the 30 s limit (the interface thread's clock runs on while the worker starts).
    EXPECT_LT(tookMs_, 5'000u);
    EXPECT_EQ(State().DownloadCount, 3);
    EXPECT_EQ(percents_.back(), 100);
}

// Stop pressed in the wait of a read that spans a long exposure: the camera ends the exposure
// and sends the frame at once.
TEST_F(DownloadFromCamera, StopDuringTheReadEndsTheExposureAndTheFrameComes) {
    State().AcquireBusy = 1;
    Form().UICapture->setEnabled(true);
    const uint32_t serial = StartFrame(60'000);

    EXPECT_EQ(Download(60'000, [this] { Form().ButtonStop->click(); }), DownloadOutcome::Complete);

    EXPECT_LT(tookMs_, 30'000u) << "the exposure of 60 s was cut short";
    EXPECT_EQ(State().AbortRequested, 1);
    EXPECT_FALSE(Form().Timer1->Enabled());
    EXPECT_TRUE(HoldsFrame(serial));
}
