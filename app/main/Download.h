#pragma once

// Frame downloads: a worker thread reads one frame from the camera into a mode's buffer while
// the interface thread waits in a loop that shows the progress and keeps the window alive
// (TForm1::DownloadFrame).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

class QProgressBar;

namespace celvix {

struct AppState;

// True when `packetCount` packets of `packetSize` bytes fit in `capacity` bytes.
bool TransferFits(uint32_t packetSize, uint32_t packetCount, size_t capacity);

// DownloadCount is written by the frame read on the worker thread with atomic stores; the
// interface thread reads it with this.
int32_t LoadDownloadCount(AppState& state);

// The transfer bar's percentage for the packet index last read, 0 to 100; 0 when the frame
// has no packets.
int ProgressPercent(int32_t downloadCount, uint32_t packetCount);

// How long a download may take before it is given up: the rest of the exposure, the transfer
// at 1 MB/s, and 30 s for the camera's readout and the bus.
uint64_t DownloadTimeLimitMs(uint32_t remainingExposureMs, uint64_t transferBytes);

// How long `bytes` take at 1 MB/s, the rate the time limit allows.
uint64_t SlowTransferMs(uint64_t bytes);

// What one download reads. The thread copies it from the shared state when it is created,
// so handlers that run during the wait cannot change the read under way.
struct DownloadJob {
    std::string cameraId;
    uint32_t packetSize = 0;
    uint32_t packetCount = 0;
    uint8_t* buffer = nullptr;
    size_t capacity = 0;

    uint64_t Bytes() const { return uint64_t{packetSize} * packetCount; }
};

enum class FrameReadResult {
    Pending,  // the body has not finished
    Done,     // the frame read reported every packet read
    Failed,   // the frame read reported a failure (the camera stopped sending, or was closed)
    Refused,  // the transfer does not fit the buffer: nothing was read
};

// A thread that reads one frame with ZEVCAM's readUSB2B. It is created suspended or running,
// started with Resume, and always joined before it is destroyed. Its body sets DownloadDone
// to 0, reads the frame (storing the packet index in DownloadCount after each packet), and
// sets DownloadDone to 1 once the frame's bytes are in the buffer.
class DownloadThread {
  public:
    DownloadThread(bool CreateSuspended, DownloadJob job, std::atomic<uint8_t>& done, int32_t& count);
    ~DownloadThread();
    DownloadThread(const DownloadThread&) = delete;
    DownloadThread& operator=(const DownloadThread&) = delete;

    // Starts a suspended thread; does nothing once started.
    void Resume();
    // Blocks until the body has ended (at once when it never started).
    void WaitFor();

    const DownloadJob& Job() const { return job_; }
    FrameReadResult Result() const { return result_.load(std::memory_order_acquire); }

  private:
    void Execute();

    const DownloadJob job_;
    std::atomic<uint8_t>& done_;
    int32_t& count_;
    std::atomic<FrameReadResult> result_{FrameReadResult::Pending};
    bool started_ = false;
    std::thread thread_;
};

// The acquisition modes, each with its buffer and its thread class.
enum class DownloadMode { Capture, Preview, Focus };

class FrameBuffer;
// The frame buffer of a mode.
FrameBuffer& ModeBuffer(AppState& state, DownloadMode mode);

// What an acquisition routine gives the hand-off.
struct DownloadRequest {
    DownloadMode mode = DownloadMode::Capture;
    // The mode's transfer bar; null for a download without one (focus frames).
    QProgressBar* progressBar = nullptr;
    // Shown on panel 1 of the status bar as the download starts; nothing when empty.
    std::string statusText;
    // Milliseconds the camera still exposes before it sends (a focus frame's whole exposure).
    uint32_t remainingExposureMs = 0;
    // Each pass of the wait sleeps this long after processing messages, or before it when
    // sleepFirst is set.
    uint32_t passSleepMs = 10;
    bool sleepFirst = false;
    // While a close is pending, a frame that is still read (a plan's) is read only while the
    // camera answers: its first block must come within firstBlockMs of the download's start, or
    // of the close, whichever is later, and each later one within blockGapMs of the one before.
    uint32_t firstBlockMs = 2'000;
    uint32_t blockGapMs = 2'000;
};

// What a pending close of the program does with the frame in hand.
enum class CloseRule : uint8_t {
    None,                // no close is pending
    GiveUp,              // nobody will save the frame: it is given up at once
    ReadWhileAnswering,  // a plan saves it before the window closes: read while the camera answers
};

// A wait that a close lets go on only while the camera shows that its frame comes: each sign (a
// block, the start of a status poll) must follow the last within a limit, counted from the close
// at the earliest, the close being when a pass of the wait first saw it.
class CloseLimit {
  public:
    // Called in each pass of the wait while a close is pending: true once `limitMs` have passed
    // since `lastSignMs` or since the close, whichever is later.
    bool Passed(uint64_t nowMs, uint64_t lastSignMs, uint64_t limitMs);

  private:
    std::optional<uint64_t> closeSeenMs_;
};

enum class DownloadOutcome {
    Complete,  // every packet arrived
    Failed,    // the read ended early; what did not arrive is zeros
    TimedOut,  // the time limit passed and the read was ended; what did not arrive is zeros
    Refused,   // the transfer does not fit the buffer; the buffer is zeroed and nothing was read
};

inline constexpr const char* kDownloadTimeoutText = "Download timeout";
inline constexpr const char* kDownloadFailedText = "Download failed";
// A command that sets the frame up did not get through: the frame is not read.
inline constexpr const char* kCameraCommandFailedText = "Camera command failed";
// The camera stopped answering before it said its frame was ready: nothing was read.
inline constexpr const char* kCameraNotAnsweringText = "Camera not answering";
// At a close, the camera said "not ready" for longer than it takes to read its frame out (a
// trigger that never came): nothing was read.
inline constexpr const char* kCameraNotReadyText = "Camera not ready";

}  // namespace celvix

// The thread classes of the three modes; each fills its mode's buffer.
class downloadUSB_Capture : public celvix::DownloadThread {
  public:
    downloadUSB_Capture(bool CreateSuspended, celvix::AppState& state);
};

class downloadUSB_Preview : public celvix::DownloadThread {
  public:
    downloadUSB_Preview(bool CreateSuspended, celvix::AppState& state);
};

class downloadUSB_Focus : public celvix::DownloadThread {
  public:
    downloadUSB_Focus(bool CreateSuspended, celvix::AppState& state);
};
