// The hand-off between an acquisition routine and its download thread.
#include <QProgressBar>
#include <algorithm>
#include <cstring>
#include <system_error>

#include "app/main/Download.h"
#include "app/main/MainWindow.h"
#include "app/tools/OneSecondTick.h"
#include "app/tools/TempForm.h"
#include "camctl/ZevCam.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/Prompts.h"
#include "platform/win/Clock.h"

namespace {

constexpr int kStatusPanel = 1;

void SetProgress(QProgressBar* bar, int percent) {
    if (bar != nullptr) {
        bar->setValue(percent);
    }
}

// One pass of the download wait, in the order and with the sleep the routine asks for.
void WaitPass(const celvix::DownloadRequest& request) {
    if (request.sleepFirst) {
        Sleep(request.passSleepMs);
        celvix::ProcessMessages();
    } else {
        celvix::ProcessMessages();
        Sleep(request.passSleepMs);
    }
}

}  // namespace

celvix::FrameBuffer& TForm1::DownloadBuffer(celvix::DownloadMode mode) {
    return celvix::ModeBuffer(state_, mode);
}

celvix::DownloadThread* TForm1::CreateDownloadThread(celvix::DownloadMode mode) {
    switch (mode) {
        case celvix::DownloadMode::Preview:
            PreviewThread = std::make_unique<downloadUSB_Preview>(true, state_);
            return PreviewThread.get();
        case celvix::DownloadMode::Focus:
            FocusThread = std::make_unique<downloadUSB_Focus>(true, state_);
            return FocusThread.get();
        case celvix::DownloadMode::Capture:
            break;
    }
    CaptureThread = std::make_unique<downloadUSB_Capture>(true, state_);
    return CaptureThread.get();
}

void TForm1::DeleteDownloadThread(celvix::DownloadMode mode) {
    switch (mode) {
        case celvix::DownloadMode::Preview:
            PreviewThread.reset();
            return;
        case celvix::DownloadMode::Focus:
            FocusThread.reset();
            return;
        case celvix::DownloadMode::Capture:
            CaptureThread.reset();
            return;
    }
}

bool TForm1::ResetAbandonedFrame(const std::string& cameraId) {
    if (emptiedCameras_.contains(cameraId)) {
        return true;
    }
    // Tried again at the next acquisition when the command does not get through.
    if (memoryReset(cameraId.c_str()) == 0) {
        return false;
    }
    emptiedCameras_.insert(cameraId);
    return true;
}

void TForm1::AbandonFrame(const std::string& cameraId) {
    emptiedCameras_.erase(cameraId);
}

celvix::DownloadOutcome TForm1::DownloadFrame(const celvix::DownloadRequest& request) {
    // The camera the frame is read from: handlers that run during the wait may change CameraId.
    const std::string cameraId = state_.CameraId;
    const celvix::DownloadOutcome outcome = RunDownload(request);
    if (outcome != celvix::DownloadOutcome::Complete) {
        AbandonFrame(cameraId);
    }
    return outcome;
}

celvix::DownloadOutcome TForm1::RunDownload(const celvix::DownloadRequest& request) {
    using celvix::DownloadOutcome;
    using celvix::FrameReadResult;

    celvix::FrameBuffer& buffer = DownloadBuffer(request.mode);
    // Views and writers leave the buffer alone until the routine has put a whole frame in.
    buffer.Record().complete = false;
    buffer.Record().broken = false;
    if (!request.statusText.empty()) {
        StatusBar1->SetPanelText(kStatusPanel, QString::fromStdString(request.statusText));
    }
    SetProgress(request.progressBar, 0);

    if (!celvix::TransferFits(state_.PacketSize, state_.PacketCount, buffer.Capacity())) {
        std::memset(buffer.Bytes(), 0, buffer.Capacity());
        SetProgress(request.progressBar, 100);
        celvix::Prompts().ShowMessage(
            QString("The frame of %1 bytes does not fit in its buffer of %2 bytes and was not read.")
                .arg(uint64_t{state_.PacketSize} * state_.PacketCount)
                .arg(buffer.Capacity()),
            "ERROR");
        return DownloadOutcome::Refused;
    }

    // Cleared before the thread runs, so no flag left from before can end the wait early.
    state_.DownloadDone.store(0, std::memory_order_release);
    celvix::DownloadThread* thread = nullptr;
    try {
        thread = CreateDownloadThread(request.mode);
        thread->Resume();
    } catch (const std::system_error&) {
        DeleteDownloadThread(request.mode);
        std::memset(buffer.Bytes(), 0, uint64_t{state_.PacketSize} * state_.PacketCount);
        SetProgress(request.progressBar, 100);
        StatusBar1->SetPanelText(kStatusPanel, celvix::kDownloadFailedText);
        return DownloadOutcome::Failed;
    }

    const celvix::DownloadJob& job = thread->Job();
    const std::string cameraId = job.cameraId;
    const uint64_t start = celvix::clock::NowMs();
    const uint64_t deadline = start + celvix::DownloadTimeLimitMs(request.remainingExposureMs, job.Bytes());
    // The last sign that the camera sends: the end of its exposure, then each block as it comes.
    uint64_t lastSignMs = start + request.remainingExposureMs;
    int32_t blockSeen = celvix::LoadDownloadCount(state_);
    bool blocksCome = false;
    celvix::CloseLimit closeLimit;
    bool timedOut = false;
    while (state_.DownloadDone.load(std::memory_order_acquire) == 0) {
        const uint64_t now = celvix::clock::NowMs();
        const int32_t block = celvix::LoadDownloadCount(state_);
        if (block != blockSeen) {
            blockSeen = block;
            blocksCome = true;
            lastSignMs = std::max(lastSignMs, now);
        }
        // At a close, a frame nobody will save is given up at once; a plan's frame is read only
        // while the camera answers, each block in the time a healthy camera takes to send it,
        // counted from the close at the earliest.
        bool givenUp = false;
        switch (AtClose(request.mode)) {
            case celvix::CloseRule::None:
                break;
            case celvix::CloseRule::GiveUp:
                givenUp = true;
                break;
            case celvix::CloseRule::ReadWhileAnswering:
                givenUp = closeLimit.Passed(now, lastSignMs,
                                            blocksCome ? request.blockGapMs : request.firstBlockMs);
                break;
        }
        if (now >= deadline || givenUp) {
            timedOut = true;
            break;
        }
        SetProgress(request.progressBar, celvix::ProgressPercent(block, job.packetCount));
        WaitPass(request);
        // A focus frame is read through its whole exposure, with Timer1 off.
        celvix::tools::ClearStaleReading(state_, TempForm, *StatusBar1);
    }
    if (timedOut) {
        // Closing the device ends a packet read that waits for it at once; the read then fills
        // the rest of the frame with zeros and returns, and the thread is joined below. The
        // device is opened again once the thread has ended, so no read can go on on the new
        // handle.
        closeCamera(cameraId.c_str());
        celvix::tools::ForgetCameraCooler(state_, TempForm, *StatusBar1);
    }
    thread->WaitFor();
    state_.DownloadDone.store(0, std::memory_order_release);
    const FrameReadResult read = thread->Result();
    DeleteDownloadThread(request.mode);
    if (timedOut) {
        openCamera(cameraId.c_str());
    }
    SetProgress(request.progressBar, 100);

    if (read == FrameReadResult::Done) {
        // Also when the last packet came in just as the time ran out.
        return DownloadOutcome::Complete;
    }
    if (timedOut) {
        StatusBar1->SetPanelText(kStatusPanel, celvix::kDownloadTimeoutText);
        return DownloadOutcome::TimedOut;
    }
    StatusBar1->SetPanelText(kStatusPanel, celvix::kDownloadFailedText);
    return DownloadOutcome::Failed;
}
