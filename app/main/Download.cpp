/*
 * Runs one camera frame read on a worker thread and supplies the arithmetic that the interface
 * thread's wait loop uses around it: the transfer-size check, the progress percentage and the time
 * limit. Each mode's thread class builds a DownloadJob from AppState when it is constructed. The
 * running body then reports through three channels: the shared DownloadCount during the read, its
 * own result, and finally DownloadDone. CloseLimit measures, once a close is pending, how long the
 * camera has gone without a sign of progress.
 */
#include "app/main/Download.h"

#include <algorithm>
#include <utility>

#include "app/main/AppState.h"
#include "camctl/ZevCam.h"
#include "platform/win/Clock.h"

namespace celvix {
namespace {

// 1 MB/s, a rate any working USB link beats by far.
constexpr uint64_t kSlowBytesPerMs = 1000;
// Added to every limit whatever the frame size, so even a zero-byte transfer with no exposure left
// gets 30 s.
constexpr uint64_t kReadoutAllowanceMs = 30'000;

// Copies the camera id and packet layout out of the shared state now, and records the buffer's
// address and capacity as they are at this moment.
DownloadJob JobFor(AppState& state, FrameBuffer& buffer) {
    return DownloadJob{state.CameraId, state.PacketSize, state.PacketCount, buffer.Bytes(),
                       buffer.Capacity()};
}

}  // namespace

// Capture, and any value the switch does not list, falls through to the capture buffer.
FrameBuffer& ModeBuffer(AppState& state, DownloadMode mode) {
    switch (mode) {
        case DownloadMode::Preview:
            return state.PreviewBuffer;
        case DownloadMode::Focus:
            return state.FocusBuffer;
        case DownloadMode::Capture:
            break;
    }
    return state.CaptureBuffer;
}

// Widening to 64 bits keeps the product exact: 65536 packets of 65536 bytes would wrap to 0 in 32
// bits and seem to fit any buffer.
bool TransferFits(uint32_t packetSize, uint32_t packetCount, size_t capacity) {
    return uint64_t{packetSize} * packetCount <= capacity;
}

int32_t LoadDownloadCount(AppState& state) {
    return std::atomic_ref<int32_t>(state.DownloadCount).load(std::memory_order_relaxed);
}

// Example: packet index 50 of 200 packets gives 50 * 100 / 200 = 25; the clamp keeps a negative
// index at 0 and an index past the count at 100.
int ProgressPercent(int32_t downloadCount, uint32_t packetCount) {
    if (packetCount == 0) {
        return 0;
    }
    const int64_t percent = int64_t{downloadCount} * 100 / int64_t{packetCount};
    return int(std::clamp<int64_t>(percent, 0, 100));
}

// Rounds up, so any partial millisecond counts: 1500 bytes give 2 ms and 1 byte gives 1 ms.
uint64_t SlowTransferMs(uint64_t bytes) {
    return (bytes + kSlowBytesPerMs - 1) / kSlowBytesPerMs;
}

// Example: 5000 ms of exposure left and a 10,000,000-byte frame give 5000 + 10000 + 30000 = 45000
// ms.
uint64_t DownloadTimeLimitMs(uint32_t remainingExposureMs, uint64_t transferBytes) {
    return uint64_t{remainingExposureMs} + SlowTransferMs(transferBytes) + kReadoutAllowanceMs;
}

// The first call fixes the moment of the close and later calls keep it. Example: close seen at
// 5000, last sign at 4000 and limit 2000 count from 5000, so the limit passes at 7000. The min
// keeps a sign stamped after nowMs from wrapping the unsigned subtraction; such a sign gives 0.
bool CloseLimit::Passed(uint64_t nowMs, uint64_t lastSignMs, uint64_t limitMs) {
    closeSeenMs_ = closeSeenMs_.value_or(nowMs);
    const uint64_t since = std::max(lastSignMs, *closeSeenMs_);
    return nowMs - std::min(nowMs, since) >= limitMs;
}

// Only the job is copied; done and count stay references into the caller's state, so the caller's
// state must outlive the thread.
DownloadThread::DownloadThread(bool CreateSuspended, DownloadJob job, std::atomic<uint8_t>& done,
                               int32_t& count)
    : job_(std::move(job)), done_(done), count_(count) {
    if (!CreateSuspended) {
        Resume();
    }
}

// Joining here means the std::thread is never destroyed while still joinable, which would end the
// program.
DownloadThread::~DownloadThread() {
    WaitFor();
}

// started_ keeps a second call from launching a second body over the same buffer.
void DownloadThread::Resume() {
    if (started_) {
        return;
    }
    thread_ = std::thread([this] { Execute(); });
    started_ = true;
}

void DownloadThread::WaitFor() {
    if (thread_.joinable()) {
        // The read may be waiting for its deadline: in virtual time the clock must run on.
        const clock::OutsideWaitScope waiting;
        thread_.join();
    }
}

// Stores to done_ and result_ use release order, so a reader that loads done_ with acquire order
// and sees 1 also sees the result and the bytes written before it.
void DownloadThread::Execute() {
    done_.store(0, std::memory_order_release);
    FrameReadResult result = FrameReadResult::Refused;
    // A null buffer or an oversized transfer never reaches the camera read, and the result stays
    // Refused.
    if (job_.buffer != nullptr && TransferFits(job_.packetSize, job_.packetCount, job_.capacity)) {
        const uint8_t read =
            readUSB2B(job_.cameraId.c_str(), job_.packetSize, job_.packetCount, job_.buffer, &count_);
        // The read's return value is mapped: any nonzero value is taken as a complete frame and 0
        // as a failure.
        result = read != 0 ? FrameReadResult::Done : FrameReadResult::Failed;
    }
    result_.store(result, std::memory_order_release);
    // Last: the waiting routine touches the buffer once it sees this.
    done_.store(1, std::memory_order_release);
}

}  // namespace celvix

// Each mode's class differs only in which buffer it takes; all three share DownloadDone and
// DownloadCount, so only one download can be tracked at a time.
downloadUSB_Capture::downloadUSB_Capture(bool CreateSuspended, celvix::AppState& state)
    : DownloadThread(CreateSuspended, celvix::JobFor(state, state.CaptureBuffer), state.DownloadDone,
                     state.DownloadCount) {}

downloadUSB_Preview::downloadUSB_Preview(bool CreateSuspended, celvix::AppState& state)
    : DownloadThread(CreateSuspended, celvix::JobFor(state, state.PreviewBuffer), state.DownloadDone,
                     state.DownloadCount) {}

downloadUSB_Focus::downloadUSB_Focus(bool CreateSuspended, celvix::AppState& state)
    : DownloadThread(CreateSuspended, celvix::JobFor(state, state.FocusBuffer), state.DownloadDone,
                     state.DownloadCount) {}
