#include "app/main/Acquisition.h"

#include <algorithm>

#include "app/view/BackgroundLevel.h"
#include "camctl/ZevCam.h"
#include "platform/win/Clock.h"

namespace celvix::acquisition {
namespace {

using models::FocusRoutine;
using models::PreviewRoutine;
using models::StatusTexts;
using models::TimerPolicy;

constexpr uint32_t kWaitPassMs = 10;
// The ZEV5's trigger input is asked for by the ZEV5's own identification string.
constexpr const char* kZev5CameraId = "ZEV5S-0";
constexpr uint32_t kTriggerHoldMs = 1000;
// The ZEV37 is asked once a second whether its frame is ready, for at most a minute. A camera
// whose read fails three times in a row is not busy but silent: frozen, that takes 16 s to tell,
// the interrupt time-out ending each read after 5 s; unplugged, 1 s. Any byte it answers is
// "ready" (0) or "not ready", 0xFF too.
constexpr int kStatusPolls = 60;
constexpr uint32_t kStatusPollMs = 1000;
constexpr int kStatusReadFailures = 3;
// The download wait of the routines that poll quickly.
constexpr uint32_t kShortPollMs = 1;

template <typename Routine>
constexpr Dispatch<Routine> One(std::string_view name, Routine routine) {
    return {{name}, 1, routine};
}

constexpr std::array<Dispatch<PreviewRoutine>, models::kPreviewRoutineCount> kPreviewDispatch{{
    One("ZEV4", PreviewRoutine::Zev4),
    {{"ZEV7PRO", "ZEV7"}, 2, PreviewRoutine::Zev7},
    One("ZEV2", PreviewRoutine::Zev2),
    {{"ZEV6PRO", "ZEV6"}, 2, PreviewRoutine::Zev6},
    One("ZEV6L", PreviewRoutine::Zev6L),
    One("ZEV5", PreviewRoutine::Zev5),
    One("ZEV5L", PreviewRoutine::Zev5L),
    One("ZEV34", PreviewRoutine::Zev34),
    One("ZEV37", PreviewRoutine::Zev37),
    One("ZEV52", PreviewRoutine::Zev52),
    {{"VRN9P", "VRN4P", "ZEV4PRO", "ZEV4E"}, 4, PreviewRoutine::Vrn4p},
    One("ZEV58", PreviewRoutine::Zev58),
    One("ZEV63", PreviewRoutine::Zev63),
    One("ZEV76", PreviewRoutine::Zev76),
    One("ZEV83", PreviewRoutine::Zev83),
    One("ZEV89", PreviewRoutine::Zev89),
}};

constexpr std::array<Dispatch<FocusRoutine>, models::kFocusRoutineCount> kFocusDispatch{{
    One("ZEV4", FocusRoutine::Zev4),
    {{"ZEV7", "ZEV7PRO"}, 2, FocusRoutine::Zev7},
    One("ZEV2", FocusRoutine::Zev2),
    {{"ZEV6PRO", "ZEV6"}, 2, FocusRoutine::Zev6},
    One("ZEV6L", FocusRoutine::Zev6L),
    One("ZEV5", FocusRoutine::Zev5),
    One("ZEV5L", FocusRoutine::Zev5L),
    One("ZEV34", FocusRoutine::Zev34),
    One("ZEV37", FocusRoutine::Zev37),
    One("ZEV52", FocusRoutine::Zev52),
    One("ZEV58", FocusRoutine::Zev58),
    One("ZEV63", FocusRoutine::Zev63),
    One("ZEV76", FocusRoutine::Zev76),
    One("ZEV83", FocusRoutine::Zev83),
    One("ZEV89", FocusRoutine::Zev89),
    {{"VRN4P", "VRN9P", "ZEV4PRO", "ZEV4E"}, 4, FocusRoutine::Vrn4p},
}};

constexpr std::array<Dispatch<PreviewRoutine>, models::kPreviewRoutineCount> kLivePreviewDispatch{{
    One("ZEV4", PreviewRoutine::Zev4),
    {{"ZEV7PRO", "ZEV7"}, 2, PreviewRoutine::Zev7},
    One("ZEV2", PreviewRoutine::Zev2),
    {{"ZEV6PRO", "ZEV6"}, 2, PreviewRoutine::Zev6},
    One("ZEV6L", PreviewRoutine::Zev6L),
    One("ZEV5", PreviewRoutine::Zev5),
    One("ZEV5L", PreviewRoutine::Zev5L),
    One("ZEV34", PreviewRoutine::Zev34),
    One("ZEV37", PreviewRoutine::Zev37),
    One("ZEV52", PreviewRoutine::Zev52),
    One("ZEV58", PreviewRoutine::Zev58),
    One("ZEV63", PreviewRoutine::Zev63),
    {{"VRN4P", "VRN9P", "ZEV4PRO", "ZEV4E"}, 4, PreviewRoutine::Vrn4p},
    One("ZEV76", PreviewRoutine::Zev76),
    One("ZEV83", PreviewRoutine::Zev83),
    One("ZEV89", PreviewRoutine::Zev89),
}};

// The ZEV4E and the ZEV76 have a focus routine but no live one.
constexpr std::array<Dispatch<FocusRoutine>, 15> kLiveFocusDispatch{{
    One("ZEV4", FocusRoutine::Zev4),
    One("ZEV2", FocusRoutine::Zev2),
    One("ZEV6L", FocusRoutine::Zev6L),
    One("ZEV5", FocusRoutine::Zev5),
    One("ZEV5L", FocusRoutine::Zev5L),
    One("ZEV34", FocusRoutine::Zev34),
    One("ZEV37", FocusRoutine::Zev37),
    One("ZEV52", FocusRoutine::Zev52),
    One("ZEV58", FocusRoutine::Zev58),
    One("ZEV63", FocusRoutine::Zev63),
    One("ZEV83", FocusRoutine::Zev83),
    One("ZEV89", FocusRoutine::Zev89),
    {{"ZEV7", "ZEV7PRO"}, 2, FocusRoutine::Zev7},
    {{"ZEV6", "ZEV6PRO"}, 2, FocusRoutine::Zev6},
    {{"VRN4P", "VRN9P", "ZEV4PRO"}, 3, FocusRoutine::Vrn4p},
}};

constexpr models::TimerRule kTimerAtOnce{.policy = TimerPolicy::AtOnce};
constexpr models::TimerRule kTimerWhenWaitEnds{.policy = TimerPolicy::WhenWaitEnds};

int Percent(uint32_t part, uint32_t whole) {
    return static_cast<int>(uint64_t{part} * 100 / whole);
}

// The settings shared by a preview frame and its live cycles.
FrameProfile PreviewBase(const models::PreviewColumns& columns) {
    const bool oldLayout = columns.layout == models::RegisterLayout::Old;
    FrameProfile profile;
    profile.mode = DownloadMode::Preview;
    profile.layout = columns.layout;
    profile.bars = Bars::Preview;
    profile.geometry = columns.geometry;
    profile.lead = columns.geometry.lead.value_or(0);
    profile.reg15 = 0;
    profile.reg19 = 0;
    profile.reg32 = 1;
    profile.reg46 = columns.reg46;
    profile.fineTone =
        columns.fineToneAndMotorHeating ? models::FineToneRule::Advanced : models::FineToneRule::Zero;
    profile.clamp = columns.clamp;
    profile.motorHeating = columns.fineToneAndMotorHeating;
    profile.clearsReg53High = columns.fineToneAndMotorHeating;
    profile.shortExposure =
        oldLayout ? models::ShortExposureRule::Threshold : models::ShortExposureRule::None;
    profile.header = columns.recordsHeader ? HeaderRule::Record : HeaderRule::Stamp;
    // The old layout keeps the tick out of the whole frame; the new one lets it run through
    // the exposure wait.
    profile.timer = oldLayout ? kTimerAtOnce : kTimerWhenWaitEnds;
    profile.exposureBar = Progress::PreviewExposure;
    profile.transferBar = Progress::PreviewTransfer;
    profile.shortDownloadPolls = columns.shortDownloadPolls;
    profile.display = Display::Preview;
    return profile;
}

Display FocusDisplayOf(models::FocusDisplay display) {
    switch (display) {
        case models::FocusDisplay::Vertical:
            return Display::FocusStripVertical;
        case models::FocusDisplay::Colour:
            return Display::FocusStripColour;
        case models::FocusDisplay::Strip:
            break;
    }
    return Display::FocusStrip;
}

FrameProfile FocusBase(const models::FocusColumns& columns, std::optional<models::FocusWindow> window,
                       int32_t focusY) {
    FrameProfile profile;
    profile.mode = DownloadMode::Focus;
    profile.layout = columns.layout;
    profile.bars = Bars::Focus;
    profile.exposureInCaptureUnit = columns.exposureInCaptureUnit;
    profile.geometry = columns.geometry;
    const Skips skips = window ? FocusSkips(*window, focusY) : Skips{};
    profile.geometry.skipTop = skips.top;
    profile.geometry.skipBottom = skips.bottom;
    profile.lead = columns.geometry.lead.value_or(0);
    profile.reg15 = columns.reg15;
    profile.reg19 = columns.reg19;
    profile.reg32 = columns.reg32;
    profile.reg46 = columns.reg46;
    profile.fineTone = columns.fineTone;
    profile.clamp = columns.clamp;
    profile.motorHeating = columns.motorHeating;
    profile.shortExposure = columns.shortExposure;
    profile.header = columns.recordsHeader ? HeaderRule::Record : HeaderRule::Stamp;
    // The read starts with the exposure and lasts until the camera has sent the frame.
    profile.timer = kTimerAtOnce;
    profile.timedWait = false;
    profile.clearsAbort = columns.clearsAbort;
    profile.display = FocusDisplayOf(columns.display);
    return profile;
}

}  // namespace

std::span<const Dispatch<PreviewRoutine>> PreviewDispatch() {
    return kPreviewDispatch;
}
std::span<const Dispatch<FocusRoutine>> FocusDispatch() {
    return kFocusDispatch;
}
std::span<const Dispatch<PreviewRoutine>> LivePreviewDispatch() {
    return kLivePreviewDispatch;
}
std::span<const Dispatch<FocusRoutine>> LiveFocusDispatch() {
    return kLiveFocusDispatch;
}

std::optional<FrameProfile> CaptureProfile(const models::CaptureColumns& columns, uint8_t bin,
                                           uint8_t cameraCodeFlag) {
    if (bin < 1 || bin > models::kBinModes || !columns.bins[bin - 1]) {
        return std::nullopt;
    }
    const models::FrameGeometry& branch = *columns.bins[bin - 1];
    FrameProfile profile;
    profile.mode = DownloadMode::Capture;
    profile.layout = columns.layout;
    profile.bars = Bars::Capture;
    profile.trigger = columns.trigger;
    profile.speedFromControls = true;
    profile.darkAndSlowest = columns.darkAndSlowest;
    profile.bin = bin;
    profile.geometry = branch;
    if (branch.lead) {
        profile.lead =
            cameraCodeFlag != 0 && branch.leadWithCodeFlag ? *branch.leadWithCodeFlag : *branch.lead;
    } else if (!columns.leadInBranchOnly) {
        profile.lead = 0;
    }
    profile.reg15 = 0;
    profile.reg19 = columns.reg19;
    profile.reg32 = 1;
    profile.reg46 = branch.reg46.value_or(columns.reg46);
    profile.fineTone = columns.fineTone ? models::FineToneRule::Advanced : models::FineToneRule::Zero;
    profile.clamp = columns.clamp;
    profile.motorHeating = columns.motorHeating;
    profile.clearsReg57 = columns.writesReg57;
    profile.shortExposure = columns.shortExposure;
    profile.header = HeaderRule::Record;
    profile.timer = columns.timer;
    profile.abortable = true;
    profile.clearsAbort = true;
    profile.texts = columns.texts;
    profile.exposureBar = Progress::CaptureExposure;
    profile.transferBar = Progress::CaptureTransfer;
    profile.after = columns.after;
    profile.bufferingMs = columns.bufferingMs;
    profile.triggerCheck = columns.triggerCheck;
    profile.imageAreaFromSaveArea = true;
    profile.display = Display::Capture;
    profile.measuresCaptureOverscan = columns.measuresBackground;
    return profile;
}

FrameProfile PreviewProfile(const models::PreviewColumns& columns) {
    return PreviewBase(columns);
}

FrameProfile LivePreviewProfile(const models::PreviewColumns& columns) {
    FrameProfile profile = PreviewBase(columns);
    profile.shortExposure = models::ShortExposureRule::None;
    profile.header = HeaderRule::Stamp;
    // Every live download wait polls every 10 ms.
    profile.shortDownloadPolls = false;
    const models::LivePreviewColumns& live = columns.live;
    profile.reg46 = live.reg46.value_or(profile.reg46);
    profile.reg15 = live.reg15.value_or(profile.reg15);
    profile.geometry.packetSize = live.packetSize.value_or(profile.geometry.packetSize);
    return profile;
}

FrameProfile FocusProfile(const models::FocusColumns& columns, int32_t focusY) {
    return FocusBase(columns, columns.window, focusY);
}

FrameProfile LiveFocusProfile(const models::FocusColumns& columns, const models::LiveFocusColumns& live,
                              int32_t focusY) {
    std::optional<models::FocusWindow> window = columns.window;
    if (window) {
        window->lowSkipBottom = live.lowSkipBottom.value_or(window->lowSkipBottom);
        window->highThreshold = live.highThreshold.value_or(window->highThreshold);
    }
    FrameProfile profile = FocusBase(columns, window, focusY);
    profile.shortExposure = models::ShortExposureRule::None;
    profile.header = HeaderRule::Stamp;
    profile.reg15 = live.reg15.value_or(profile.reg15);
    profile.reg46 = live.reg46.value_or(profile.reg46);
    // A run's first send and its resends take the same bars: the Focus group's, in milliseconds
    // as its label shows.
    profile.exposureInCaptureUnit = false;
    return profile;
}

Skips FocusSkips(const models::FocusWindow& window, int32_t focusY) {
    const uint32_t row = static_cast<uint32_t>(std::clamp<int32_t>(focusY, 0, UINT16_MAX));
    const uint32_t line = window.k * row;
    Skips skips{static_cast<uint16_t>(line - window.a), static_cast<uint16_t>(window.b - line)};
    if (line < window.a) {
        skips = {0, window.lowSkipBottom};
    }
    if (line > window.highThreshold || line > window.b) {
        skips = {window.highSkipTop, 0};
    }
    return skips;
}

BarValues Road::ReadBars(const FrameProfile& profile) {
    BarValues bars = host_.ReadBars(profile.bars);
    uint64_t exposureMs = bars.exposureMs;
    if (profile.exposureInCaptureUnit && !host_.CaptureUnitIsMs()) {
        exposureMs *= 1000;
    }
    // The camera's register holds no more: longer would be exposed as this, while the wait and
    // the frame's header went by the bar.
    bars.exposureMs = static_cast<uint32_t>(std::min<uint64_t>(exposureMs, kLargestExposureMs));
    return bars;
}

FrameHeaderValues Road::OwnValues(bool readSensor) {
    const CcdSettings& settings = state_.CcdSettings;
    // Before the time is taken: a board slow to answer holds back the exposure's start too.
    if (readSensor) {
        host_.ReadSensorForFrame();
    }
    StartTexts now = host_.Now();
    return FrameHeaderValues{.gain = settings.Gain,
                             .offset = settings.Offset,
                             .exposureMs = settings.Exposure,
                             .beginDateText = std::move(now.date),
                             .beginTimeText = std::move(now.time),
                             .beginTempText = HeaderTemperature(state_, clock::NowMs()),
                             .precisionTimeText = std::move(now.precision),
                             .cameraModel = state_.CameraModel};
}

bool Road::Send(const FrameProfile& profile, const std::string& cameraId) {
    if (profile.layout == models::RegisterLayout::New) {
        return sendRegisterZEVTECNew(cameraId.c_str(), state_.CcdSettings, state_.PacketSize,
                                     &state_.PacketCount, &state_.PacketPatch) != 0;
    }
    return sendRegisterZEVTECOld(cameraId.c_str(), state_.CcdSettings, state_.PacketSize, &state_.PacketCount,
                                 &state_.PacketPatch) != 0;
}

Road::Prepared Road::Prepare(const FrameProfile& profile, const std::string& cameraId) {
    // A frame given up before may still be in the camera: it would be read as this one.
    bool setUp = host_.ResetAbandonedFrame(cameraId);
    const char* id = cameraId.c_str();
    CcdSettings& settings = state_.CcdSettings;
    const AdvancedValues advanced = host_.ReadAdvanced();
    // A command that does not get through leaves the camera with its earlier settings: its
    // frame would be taken for the one asked for. None is sent after it, as the frame will not
    // be taken: a camera that stopped answering holds the window one time-out, not one a command.
    auto command = [&setUp](auto send) { setUp = setUp && send() != 0; };
    if (profile.trigger) {
        command([&] { return setTrigEnable_INT(id, advanced.trigger ? 1 : 0); });
    }

    const BarValues bars = ReadBars(profile);
    settings.Gain = bars.gain;
    settings.Offset = bars.offset;
    settings.Exposure = bars.exposureMs;
    settings.Reg15 = profile.reg15;
    settings.Reg19 = profile.reg19;
    settings.Reg22 = 0;
    settings.Reg32 = profile.reg32;
    settings.Reg35 = 0;
    settings.Reg37 = 0;
    settings.Reg42 = 0;
    settings.Reg46 = profile.reg46;
    settings.Reg52 = 0;
    settings.Reg58 = 100;
    if (!profile.speedFromControls || advanced.highSpeed) {
        settings.ReadoutSpeed = 1;
    } else {
        settings.ReadoutSpeed = profile.darkAndSlowest && advanced.slowest && profile.bin == 1 ? 2 : 0;
    }
    // Every routine writes the shutter, so a dark frame of one model never darkens the next
    // frame of another.
    settings.ShutterMode = 0;
    if (profile.darkAndSlowest && advanced.darkFrame) {
        settings.ShutterMode = 1;
        command([&] { return Shutter(id, 1); });
    }
    if (profile.fineTone != models::FineToneRule::Keep) {
        settings.FineTone = profile.fineTone == models::FineToneRule::Advanced ? advanced.fineTone : 0;
    }
    if (profile.clamp) {
        settings.Clamp = advanced.clamp ? 1 : 0;
    }
    if (profile.clearsReg57) {
        settings.Reg57 = 0;
    }
    if (profile.motorHeating && advanced.motorHeating) {
        settings.MotorHeating = *advanced.motorHeating;
    }
    if (profile.clearsReg53High) {
        settings.Reg53High = 0;
    }

    const models::FrameGeometry& geometry = profile.geometry;
    settings.HBin = geometry.hBin;
    settings.VBin = geometry.vBin;
    settings.LineSize = geometry.lineSize;
    settings.LineCount = geometry.lineCount;
    settings.SkipTop = geometry.skipTop;
    settings.SkipBottom = geometry.skipBottom;
    if (profile.lead) {
        settings.LeadPixels = *profile.lead;
    }
    state_.PacketSize = geometry.packetSize;
    state_.FrameWidth = geometry.frame.width;
    state_.FrameHeight = geometry.frame.height;
    if (profile.imageAreaFromSaveArea) {
        const Rect16& area = state_.SaveAreaTable[profile.bin - 1];
        const PixelRect saveArea = PixelRect{area.x, area.y, area.width, area.height}.ClippedTo(
            geometry.frame.width, geometry.frame.height);
        state_.SaveArea =
            Rect16{static_cast<uint16_t>(saveArea.x), static_cast<uint16_t>(saveArea.y),
                   static_cast<uint16_t>(saveArea.width), static_cast<uint16_t>(saveArea.height)};
    }

    capture::ApplyShortExposure(profile.shortExposure, state_.ShortExposureThreshold, settings);
    command([&] { return Send(profile, cameraId); });

    FrameHeaderValues values = OwnValues(setUp);
    if (profile.header == HeaderRule::Record) {
        state_.LastGain = settings.Gain;
        state_.LastOffset = settings.Offset;
        state_.ExposureMs = settings.Exposure;
        state_.BeginDateText = values.beginDateText;
        state_.BeginTimeText = values.beginTimeText;
        state_.BeginTempText = values.beginTempText;
        state_.PrecisionTimeText = values.precisionTimeText;
    }
    return Prepared{std::move(values), setUp};
}

FrameResult Road::TakeFrame(const FrameProfile& profile) {
    // Handlers that run during the waits cannot change what this frame is read from.
    const std::string cameraId = state_.CameraId;
    Prepared prepared = Prepare(profile, cameraId);
    return Expose(profile, cameraId, std::move(prepared.values), std::nullopt, prepared.setUp);
}

std::optional<DownloadOutcome> Road::ExposeAndRead(const FrameProfile& profile, const std::string& cameraId,
                                                   FrameHeaderValues& values,
                                                   std::optional<uint32_t> runStart) {
    const char* id = cameraId.c_str();
    const CcdSettings& settings = state_.CcdSettings;
    const uint32_t exposure = settings.Exposure;
    // With the clock of a whole run, Timer1 stays as the run set it.
    const bool timerPerFrame = !runStart.has_value();
    // What a healthy camera of the model that takes the frame is held to at a close.
    const uint32_t readoutNs = models::SlowestReadoutNs(values.cameraModel);

    if (profile.texts == StatusTexts::Zev37) {
        host_.SetStatus("Exposuring");
    }
    const uint32_t t0 = runStart.value_or(GetTickCount());
    if (profile.clearsAbort) {
        state_.AbortRequested = 0;
    }
    if (profile.texts == StatusTexts::Full) {
        host_.SetStatus("Exposuring...");
    }
    const uint32_t exposureStart = GetTickCount();
    if (beginVideo(id) == 0) {
        host_.SetStatus(kCameraCommandFailedText);
        return std::nullopt;
    }
    const uint32_t started = GetTickCount();
    host_.ExposingUntil(clock::NowMs() + exposure);
    if (timerPerFrame && capture::TimerOffAtStart(profile.timer, exposure)) {
        host_.SetTimer(false);
    }

    // When the close that waits out this exposure was first seen. Decided once, as the first pass
    // sees the close, so the answer cannot change as time runs.
    std::optional<uint64_t> closeWaitedOutAtMs;
    if (profile.timedWait) {
        host_.SetProgress(profile.exposureBar, 0);
        for (;;) {
            const uint32_t elapsed = GetTickCount() - t0;
            const CloseRule atClose = host_.AtClose(profile.mode);
            if (atClose == CloseRule::GiveUp) {
                return std::nullopt;
            }
            if (elapsed >= exposure || (profile.abortable && state_.AbortRequested != 0)) {
                break;
            }
            // At a close, an exposure that no Stop ends is waited out only for a plan's frame
            // that is ready within the close's bound; any other is given up at once.
            if (atClose != CloseRule::None && !closeWaitedOutAtMs) {
                const uint32_t exposed = GetTickCount() - started;
                const uint32_t left = exposed < exposure ? exposure - exposed : 0;
                if (atClose != CloseRule::ReadWhileAnswering ||
                    !capture::WaitsForExposureAtClose(left, profile.after, settings, readoutNs)) {
                    return std::nullopt;
                }
                closeWaitedOutAtMs = clock::NowMs();
            }
            host_.SetProgress(profile.exposureBar, Percent(elapsed, exposure));
            if (profile.texts) {
                host_.SetStatus(capture::ExposureProgressText(elapsed, exposure));
            }
            if (timerPerFrame && capture::TimerOffInPass(profile.timer, exposure, elapsed)) {
                host_.SetTimer(false);
            }
            host_.ProcessMessages();
            Sleep(kWaitPassMs);
        }
        host_.ExposingUntil(0);
        host_.SetProgress(profile.exposureBar, 100);
        if (profile.abortable && state_.AbortRequested != 0) {
            // The header tells how long the frame was exposed: until the Stop, when it came
            // before the exposure's end.
            const uint32_t exposed = state_.AbortTick - exposureStart;
            values.exposureMs = std::min(values.exposureMs, exposed);
        }
    }

    // Until the frame is in the camera's memory.
    if (timerPerFrame && profile.timer.policy == TimerPolicy::WhenWaitEnds) {
        host_.SetTimer(false);
    }
    if (profile.after == models::AfterExposure::Buffering) {
        host_.SetStatus("Buffering...");
        const uint32_t ts = GetTickCount();
        const uint32_t wait =
            capture::BufferingWaitMs(profile.bufferingMs, settings.ReadoutSpeed, profile.bin);
        host_.SetProgress(profile.transferBar, 0);
        for (;;) {
            if (GivenUpAtClose(profile)) {
                return std::nullopt;
            }
            const uint32_t elapsed = GetTickCount() - ts;
            if (elapsed >= wait) {
                break;
            }
            host_.SetProgress(profile.transferBar, Percent(elapsed, wait));
            host_.ProcessMessages();
            Sleep(kWaitPassMs);
        }
        host_.SetProgress(profile.transferBar, 100);
        if (profile.triggerCheck) {
            uint8_t trigger = 0;
            const bool read = getCameraStatu_Ex(kZev5CameraId, &trigger) != 0;
            // At a close, a plan's frame is read only while the camera answers.
            if (!read && host_.AtClose(profile.mode) != CloseRule::None) {
                return std::nullopt;
            }
            if (!read || trigger != 0) {
                Sleep(kTriggerHoldMs);
            }
        }
    } else if (profile.after == models::AfterExposure::StatusPoll) {
        host_.SetStatus("Reading");
        host_.SetProgress(profile.transferBar, 0);
        host_.SetProgress(profile.transferBar, 100);
        if (!PollStatus(profile, id, capture::NotReadyAtCloseMs(settings, readoutNs))) {
            return std::nullopt;
        }
    }
    if (GivenUpAtClose(profile)) {
        return std::nullopt;
    }

    DownloadRequest request;
    request.mode = profile.mode;
    if (profile.texts == StatusTexts::Full) {
        request.statusText = "Downloading...";
    } else if (profile.texts == StatusTexts::Zev37) {
        request.statusText = "Downloading";
    }
    // The camera may still be exposing: a focus frame is read as soon as it starts.
    const uint32_t exposed = GetTickCount() - started;
    if (!(profile.abortable && state_.AbortRequested != 0) && exposed < exposure) {
        request.remainingExposureMs = exposure - exposed;
    }
    if (profile.shortDownloadPolls) {
        request.passSleepMs = kShortPollMs;
        request.sleepFirst = true;
    }
    request.firstBlockMs = capture::FirstBlockMs(profile.after, settings, state_.PacketSize, readoutNs);
    if (closeWaitedOutAtMs) {
        request.firstBlockMs =
            capture::FirstBlockAfterCloseMs(request.firstBlockMs, clock::NowMs() - *closeWaitedOutAtMs);
    }
    request.blockGapMs = capture::BlockGapMs(state_.PacketSize);
    return host_.Download(request, profile.transferBar);
}

bool Road::GivenUpAtClose(const FrameProfile& profile) {
    return host_.AtClose(profile.mode) == CloseRule::GiveUp;
}

bool Road::PollStatus(const FrameProfile& profile, const char* id, uint32_t notReadyMs) {
    const uint64_t pollStart = clock::NowMs();
    CloseLimit closeLimit;
    // At a close, a plan's frame is waited for while it reads "not ready" only as long as a healthy
    // camera takes to read it out: one whose trigger never comes would hold the close a minute.
    auto notReadyTooLong = [&] {
        return host_.AtClose(profile.mode) == CloseRule::ReadWhileAnswering &&
               closeLimit.Passed(clock::NowMs(), pollStart, notReadyMs);
    };
    int failures = 0;
    // One read: whether the frame is ready, or nothing when it is given up for reads that failed,
    // a few in a row, or at a close the first. The byte of a read that was done is an answer.
    auto ask = [&]() -> std::optional<bool> {
        uint8_t status = kStatusUnread;
        const bool read = getCameraStatu_Ex(id, &status) != 0;
        failures = read ? 0 : failures + 1;
        if (failures >= kStatusReadFailures ||
            (failures > 0 && host_.AtClose(profile.mode) != CloseRule::None)) {
            host_.SetStatus(kCameraNotAnsweringText);
            return std::nullopt;
        }
        return read && status == 0;
    };
    // The first answer is set aside.
    if (!ask().has_value()) {
        return false;
    }
    for (int poll = 1;; ++poll) {
        const std::optional<bool> ready = ask();
        if (!ready) {
            return false;
        }
        // After the last poll the download's own limits still end a frame that never comes.
        if (*ready || poll >= kStatusPolls) {
            return true;
        }
        if (notReadyTooLong()) {
            host_.SetStatus(kCameraNotReadyText);
            return false;
        }
        const uint32_t start = GetTickCount();
        do {
            if (GivenUpAtClose(profile)) {
                return false;
            }
            // Asked once more at the limit: a frame ready just then is read.
            if (notReadyTooLong()) {
                break;
            }
            host_.ProcessMessages();
            Sleep(kWaitPassMs);
        } while (GetTickCount() - start < kStatusPollMs);
    }
}

FrameResult Road::Expose(const FrameProfile& profile, const std::string& cameraId, FrameHeaderValues values,
                         std::optional<uint32_t> runStart, bool setUp) {
    const uint16_t lead = state_.CcdSettings.LeadPixels;
    if (!setUp) {
        host_.SetStatus(kCameraCommandFailedText);
    }
    const std::optional<DownloadOutcome> read =
        setUp ? ExposeAndRead(profile, cameraId, values, runStart) : std::nullopt;
    host_.ExposingUntil(0);
    if (!runStart) {
        host_.SetTimer(true);
    }
    if (!read) {
        host_.AbandonFrame(cameraId);
    }
    // A frame that was not read is shown as one whose download failed at once: all zeros.
    const DownloadOutcome outcome = read.value_or(DownloadOutcome::Failed);

    const models::FrameSize frame = profile.geometry.frame;
    FrameBuffer& buffer = ModeBuffer(state_, profile.mode);
    bool converted = false;
    if (outcome != DownloadOutcome::Refused) {
        const uint64_t transferBytes = read ? uint64_t{state_.PacketSize} * state_.PacketCount : 0;
        converted = capture::ConvertFrame(profile.geometry.conversion, {buffer.Bytes(), buffer.Capacity()},
                                          frame, lead, transferBytes);
        if (!converted) {
            host_.ShowError("The frame of " + std::to_string(frame.width) + " x " +
                            std::to_string(frame.height) +
                            " pixels does not fit in its buffer and is not shown.");
        }
    }
    FrameRecord& record = buffer.Record();
    record.width = frame.width;
    record.height = frame.height;
    record.bin = profile.bin;
    record.imageArea =
        profile.imageAreaFromSaveArea
            ? PixelRect{state_.SaveArea.x, state_.SaveArea.y, state_.SaveArea.width, state_.SaveArea.height}
            : PixelRect{0, 0, frame.width, frame.height};
    record.header = values;
    // Zeros in place of what did not arrive convert without error: only the download's outcome
    // tells a whole frame.
    record.complete = converted && outcome == DownloadOutcome::Complete;
    record.broken = converted && !record.complete;

    host_.Show(profile.display, frame);
    if (profile.measuresCaptureOverscan) {
        OverscanLevel(buffer, state_.OverscanRect, state_.BackgroundLevel);
    }
    return FrameResult{outcome, converted};
}

void Road::Measure(const FrameProfile& profile) {
    switch (profile.mode) {
        case DownloadMode::Preview:
            PreviewOverscanLevel(state_.PreviewBuffer, state_.CameraModel, state_.BackgroundLevel);
            return;
        case DownloadMode::Focus:
            FocusOverscanLevel(state_.FocusBuffer, state_.CameraModel, state_.BackgroundLevel);
            return;
        case DownloadMode::Capture:
            OverscanLevel(state_.CaptureBuffer, state_.OverscanRect, state_.BackgroundLevel);
            return;
    }
}

bool Road::RunLive(const FrameProfile& profile, uint8_t& runFlag, bool timerOffForRun) {
    const std::string cameraId = state_.CameraId;
    Prepared prepared = Prepare(profile, cameraId);
    bool setUp = prepared.setUp;
    state_.RegistersChanged = 0;
    std::optional<uint32_t> runStart;
    if (timerOffForRun) {
        runStart = GetTickCount();
        host_.SetTimer(false);
    }
    bool taken = false;
    for (bool first = true; runFlag == 1; first = false) {
        // A cycle whose download was given up left its frame in the camera: while it may still
        // be there, no frame is read.
        const bool emptied = first || host_.ResetAbandonedFrame(cameraId);
        // The first frame's values went with its settings: one read of the board per frame.
        FrameHeaderValues values = first ? std::move(prepared.values) : OwnValues(setUp && emptied);
        const FrameResult result = Expose(profile, cameraId, std::move(values), runStart, setUp && emptied);
        taken = taken || result.Taken();
        if (result.outcome == DownloadOutcome::TimedOut) {
            // A camera that stopped sending ends the run; the status bar says why.
            runFlag = 0;
            break;
        }
        // A bar moved during the frame: the next frame is taken with its new value. Settings
        // the camera did not take are sent again.
        if (state_.RegistersChanged == 1 || !setUp) {
            const BarValues bars = ReadBars(profile);
            state_.CcdSettings.Gain = bars.gain;
            state_.CcdSettings.Offset = bars.offset;
            state_.CcdSettings.Exposure = bars.exposureMs;
            setUp = Send(profile, cameraId);
            state_.RegistersChanged = 0;
        }
        if (!timerOffForRun) {
            Measure(profile);
        }
        if (result.outcome != DownloadOutcome::Complete) {
            // A camera that fails every read at once must not keep the window from the press
            // that ends the run.
            host_.ProcessMessages();
            Sleep(kWaitPassMs);
        }
    }
    if (timerOffForRun) {
        host_.SetTimer(true);
        Measure(profile);
    }
    return taken;
}

}  // namespace celvix::acquisition
