#pragma once

// One road for every acquisition. A frame's profile, made from its model's columns of the model
// table, drives the same steps for capture, preview, focus and the live loops: the settings
// record, the register block, the exposure and its wait, the download, the conversion and the
// display. The road needs no window: what it asks of the one it runs in is a Host.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/main/AcquisitionRules.h"
#include "app/main/AppState.h"
#include "app/main/CameraModels.h"
#include "app/main/Download.h"

namespace celvix::acquisition {

using capture::Dispatch;

// The buttons' lists of models, each in the order the button tests them.
std::span<const Dispatch<models::PreviewRoutine>> PreviewDispatch();
std::span<const Dispatch<models::FocusRoutine>> FocusDispatch();
std::span<const Dispatch<models::PreviewRoutine>> LivePreviewDispatch();
std::span<const Dispatch<models::FocusRoutine>> LiveFocusDispatch();

// Which group's bars give the gain, offset and exposure of a frame.
enum class Bars : uint8_t { Capture, Preview, Focus };

// The progress bars the road sets.
enum class Progress : uint8_t { None, CaptureExposure, CaptureTransfer, PreviewExposure, PreviewTransfer };

// How a frame is shown.
enum class Display : uint8_t { Capture, Preview, FocusStrip, FocusStripVertical, FocusStripColour };

struct BarValues {
    uint8_t gain = 0;
    uint8_t offset = 0;
    uint32_t exposureMs = 0;
};

// The options of the advanced settings window, the planner and the capture group.
struct AdvancedValues {
    bool highSpeed = false;  // "High Speed Readout"
    bool slowest = false;
    bool trigger = false;
    bool clamp = false;
    bool darkFrame = false;  // the planner's dark frame
    uint16_t fineTone = 0;
    std::optional<uint8_t> motorHeating{};  // none when no choice is checked
};

// The time of day an exposure starts, as the frame header writes it.
struct StartTexts {
    std::string date;
    std::string time;
    std::string precision;
};

// What the road needs of the window it runs in.
class Host {
  public:
    virtual ~Host() = default;
    virtual BarValues ReadBars(Bars bars) = 0;
    // True when the capture group's exposure unit is milliseconds.
    virtual bool CaptureUnitIsMs() = 0;
    virtual AdvancedValues ReadAdvanced() = 0;
    virtual StartTexts Now() = 0;
    // Reads the selected camera's cooler board where its last reading is no longer current, as
    // a frame's header values are recorded: no tick may have run since the frame before.
    virtual void ReadSensorForFrame() = 0;
    virtual void SetTimer(bool enabled) = 0;
    virtual void SetProgress(Progress bar, int percent) = 0;
    virtual void SetStatus(std::string_view text) = 0;
    // Lets other handlers run: one pass of a wait, before it sleeps.
    virtual void ProcessMessages() = 0;
    // Reads the frame into the mode's buffer on the mode's download thread (PacketSize and
    // PacketCount set), with its time limit.
    virtual DownloadOutcome Download(const DownloadRequest& request, Progress bar) = 0;
    // Discards what this camera's memory may hold (a frame given up, or whatever it held when it
    // was opened); nothing when it is known to be empty. The road calls it before anything
    // else. False when the camera did not take the command: its memory may still hold a frame.
    virtual bool ResetAbandonedFrame(const std::string& cameraId) = 0;
    // Notes that this camera's memory may hold a frame nobody read (its set-up failed, or the
    // road stopped waiting for it), to be discarded before its next acquisition.
    virtual void AbandonFrame(const std::string& cameraId) = 0;
    // What a pending close of the program does with a frame of this mode: a frame nobody will
    // save is given up at once; a plan's frame, which the plan saves, is read while the camera
    // answers. An exposure that no Stop ends is waited out only for a plan's frame that is
    // ready within the close's bound (capture::WaitsForExposureAtClose).
    virtual CloseRule AtClose(DownloadMode mode) = 0;
    // The camera exposes until then, on the program clock (0: it does not): a close ends an
    // exposure with Stop, and sends the camera nothing once it has ended.
    virtual void ExposingUntil(uint64_t ms) = 0;
    virtual void Show(Display display, models::FrameSize frame) = 0;
    virtual void ShowError(std::string_view text) = 0;
};

// What goes into the frame's header: the shared values are set (Record), or left alone and only
// the frame's own record stamped (Stamp).
enum class HeaderRule : uint8_t { Record, Stamp };

// Everything one frame of a routine takes, from its columns of the model table.
struct FrameProfile {
    DownloadMode mode = DownloadMode::Capture;
    models::RegisterLayout layout = models::RegisterLayout::Old;

    // The settings record.
    Bars bars = Bars::Capture;
    bool exposureInCaptureUnit = false;  // the bar's exposure counts in the capture unit
    bool trigger = false;                // sets the trigger input first
    bool speedFromControls = false;      // else the high readout speed
    bool darkAndSlowest = false;         // slowest at bin 1 and the planner's dark frame
    uint8_t bin = 1;                     // the capture's bin mode
    models::FrameGeometry geometry{};    // skips as sent; the lead below
    std::optional<uint16_t> lead{};      // empty: LeadPixels keeps its value
    uint16_t reg15 = 0;
    uint16_t reg19 = 0;
    uint8_t reg32 = 1;
    uint8_t reg46 = 0;
    models::FineToneRule fineTone = models::FineToneRule::Zero;
    bool clamp = false;
    bool motorHeating = false;
    bool clearsReg53High = false;
    bool clearsReg57 = false;
    models::ShortExposureRule shortExposure = models::ShortExposureRule::None;
    HeaderRule header = HeaderRule::Record;

    // The exposure.
    models::TimerRule timer{};
    bool timedWait = true;   // a focus frame is read as soon as it starts
    bool abortable = false;  // Stop ends the wait
    bool clearsAbort = false;
    bool sleepsInWaits = true;
    std::optional<models::StatusTexts> texts{};  // none: no status texts
    Progress exposureBar = Progress::None;
    Progress transferBar = Progress::None;
    models::AfterExposure after = models::AfterExposure::Download;
    std::array<uint32_t, 3> bufferingMs{};
    bool triggerCheck = false;
    bool shortDownloadPolls = false;

    // The frame.
    bool imageAreaFromSaveArea = false;  // the capture's image area; else the whole frame
    Display display = Display::Capture;
    bool measuresCaptureOverscan = false;
};

// The profiles of a routine's frame. A capture at a bin its routine has no branch for has none.
std::optional<FrameProfile> CaptureProfile(const models::CaptureColumns& columns, uint8_t bin,
                                           uint8_t cameraCodeFlag);
FrameProfile PreviewProfile(const models::PreviewColumns& columns);
FrameProfile LivePreviewProfile(const models::PreviewColumns& columns);
// The focus window follows the focus point's y on the preview picture.
FrameProfile FocusProfile(const models::FocusColumns& columns, int32_t focusY);
FrameProfile LiveFocusProfile(const models::FocusColumns& columns, const models::LiveFocusColumns& live,
                              int32_t focusY);

// SkipTop and SkipBottom of a focus window. The window never wraps: where the lower skip would
// go below zero, the upper clamp applies.
struct Skips {
    uint16_t top = 0;
    uint16_t bottom = 0;
    bool operator==(const Skips&) const = default;
};
Skips FocusSkips(const models::FocusWindow& window, int32_t focusY);

// What became of a frame.
struct FrameResult {
    DownloadOutcome outcome = DownloadOutcome::Refused;
    bool converted = false;  // the buffer holds the frame, shown
    // A whole frame came in and is shown.
    bool Taken() const { return converted && outcome == DownloadOutcome::Complete; }
};

// Runs frames on the shared state, with the window's controls and waits.
class Road {
  public:
    Road(AppState& state, Host& host) : state_(state), host_(host) {}

    // One frame: settings, register block, exposure, download, conversion and display.
    FrameResult TakeFrame(const FrameProfile& profile);

    // Frames while `runFlag` is 1, tested before each. The settings go once at the start, and
    // again after a bar of the Preview or Focus group has moved. With `timerOffForRun`, Timer1 is
    // off and the exposure clock runs for the whole run, and the background is measured once at
    // its end. A download that runs out of time ends the run and clears `runFlag`; a frame
    // that did not come whole is followed by one pass of messages, so a camera that fails at
    // once cannot hold the window. True when some frame was taken whole.
    bool RunLive(const FrameProfile& profile, uint8_t& runFlag, bool timerOffForRun);

  private:
    // The frame's header values, and whether every command that sets the frame up got through.
    struct Prepared {
        FrameHeaderValues values;
        bool setUp = true;
    };
    Prepared Prepare(const FrameProfile& profile, const std::string& cameraId);
    bool Send(const FrameProfile& profile, const std::string& cameraId);
    // The frame's header values; with `readSensor`, the board is read first where its reading
    // is no longer current.
    FrameHeaderValues OwnValues(bool readSensor);
    BarValues ReadBars(const FrameProfile& profile);
    // Exposes and reads the frame that Prepare set up; with `setUp` false nothing is started
    // and the frame counts as one that did not come.
    FrameResult Expose(const FrameProfile& profile, const std::string& cameraId, FrameHeaderValues values,
                       std::optional<uint32_t> runStart, bool setUp);
    // The exposure, its waits and the download. Nothing when the frame was not read: its start
    // failed, the camera stopped answering before its frame was ready, or a close gave it up.
    std::optional<DownloadOutcome> ExposeAndRead(const FrameProfile& profile, const std::string& cameraId,
                                                 FrameHeaderValues& values, std::optional<uint32_t> runStart);
    // A close is pending and nobody will save this frame.
    bool GivenUpAtClose(const FrameProfile& profile);
    // Asks the camera once a second whether its frame is ready, until it is or a minute has
    // passed. False when the frame is given up: the camera answered no read for a few in a row
    // (at a close, the first it did not answer), a close gave it up, or at a close it read "not
    // ready" for `notReadyMs` from the later of the close and the poll's start.
    bool PollStatus(const FrameProfile& profile, const char* id, uint32_t notReadyMs);
    void Measure(const FrameProfile& profile);

    AppState& state_;
    Host& host_;
};

}  // namespace celvix::acquisition
