#pragma once

// The camera models the program knows: one row per model with the per-model facts the program
// acts on. Selecting a model applies its row; the acquisition routines read their own columns of
// the same row. The routines that choose by model (capture, preview, focus, live loops, stop, the
// tick) each keep their own explicit list of model names and compare with ModelNameIs.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/main/AppState.h"
#include "app/view/ModelName.h"

namespace celvix::models {

inline constexpr int kModelCount = 23;
inline constexpr int kBinModes = 4;

// The placeholders a deselection leaves in CameraModel and CameraId.
inline constexpr std::string_view kNoModel = "ZEV000";
inline constexpr std::string_view kNoCameraId = "ZEV00-0";

struct FrameSize {
    uint16_t width = 0;
    uint16_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

// What a selection does with CameraCodeFlag.
enum class CameraCodeRule : uint8_t {
    Keep,            // leaves it as it is
    ReadFromCamera,  // 1 when byte 7 of the camera code is non-zero
    SetToOne,
};

// What a selection re-reads of the advanced settings from the settings file.
enum class AdvancedReread : uint8_t {
    None,
    PhasesAndOptions,              // the fine-tone phases and the clamp, slowest and protect boxes
    PhasesOptionsAndMotorHeating,  // and the shutter motor heating
};

// What unchecking the model's item does.
enum class DeselectRule : uint8_t {
    CloseCameraAndReset,  // closeCamera, the placeholders, the mode groups closed
    ResetOnly,            // the same without closeCamera
    Nothing,
};

// The row's columns that selecting and deselecting the model use.
struct SelectionColumns {
    // Binning radio buttons 1x1, 2x2, 3x3, 4x4 enabled.
    std::array<bool, kBinModes> bins{};
    FrameSize previewBitmap{};
    // SaveAreaTable entries by bin mode - 1; an empty entry is not written (keeps what an earlier
    // selection wrote). A model without an image area of its own has the whole frame.
    std::array<std::optional<Rect16>, kBinModes> imageArea{};
    // OverscanRect entries by bin mode - 1 (x, y, width, height); empty entries are not written.
    std::array<std::optional<Rect16>, kBinModes> overscan{};
    uint8_t coolerTkb4 = 0;
    uint8_t coolerTkb7 = 0;
    // Group boxes of the advanced settings window enabled.
    bool fineToneGroup = false;
    bool motorHeatingGroup = false;
    // "Color Camera": checked, and whether the user may change it.
    bool colourChecked = false;
    bool colourEnabled = false;
    CameraCodeRule cameraCode = CameraCodeRule::Keep;
    bool enablesLivePreview = false;
    // Only one model sets the threshold of the short-exposure rule; the others leave it.
    std::optional<uint8_t> shortExposureThreshold{};
    AdvancedReread advancedReread = AdvancedReread::None;
    // The caption names the memory variant from CameraCodeFlag.
    bool captionFromCodeFlag = false;
    bool enablesModeGroups = true;
    // Capture and Focus are closed again after the groups are enabled.
    bool closesCaptureAndFocus = false;
    bool opensCamera = true;
    // The TKB4 board is set up right after the camera is opened.
    bool setsUpTkb4 = false;
    DeselectRule deselect = DeselectRule::CloseCameraAndReset;
};

// --- Capture columns ---

// The capture routines; several models share one.
enum class CaptureRoutine : uint8_t {
    Zev4,
    Zev6L,
    Zev7,
    Zev58,
    Zev52,
    Zev63,
    Zev34,
    Zev5,
    Zev2,
    Zev5L,
    Zev6,
    Zev37,
    Zev71,
    Vrn4p,
    Zev76,
    Zev83,
    Zev89,
    Zevr9k,
};
inline constexpr int kCaptureRoutineCount = 18;

// Which register function sends the settings: sendRegisterZEVTECOld or sendRegisterZEVTECNew.
enum class RegisterLayout : uint8_t { Old, New };

enum class ShortExposureRule : uint8_t {
    None,       // ShortExposure 0
    Threshold,  // below ShortExposureThreshold: 1; otherwise 0 and the threshold taken off
    Above300,   // above 300 ms: 0 and 300 ms taken off; otherwise 1
    Above30,    // above 30 ms: 0 and 30 ms taken off; otherwise 1
};

// When Timer1 goes off during a capture (it comes back on after the download).
enum class TimerPolicy : uint8_t {
    Thresholds,    // off at once below A ms, else during the last B ms of the exposure wait
    AtOnce,        // off right after the exposure starts
    WhenWaitEnds,  // left on through the exposure wait
};

struct TimerRule {
    TimerPolicy policy = TimerPolicy::WhenWaitEnds;
    uint32_t a = 0;
    bool aInclusive = false;  // off at once also at exactly A ms
    uint32_t b = 0;
};

enum class AfterExposure : uint8_t {
    Download,    // the frame is read at once
    Buffering,   // a timed wait while the camera stores the frame, by readout speed and bin
    StatusPoll,  // the camera's status is asked until the frame is ready
};

enum class StatusTexts : uint8_t {
    Full,          // "Exposuring...", the progress, "Buffering..." where buffered, "Downloading..."
    ProgressOnly,  // the exposure progress alone
    Zev37,         // "Exposuring", the progress, "Reading", "Downloading"
};

// How a capture frame turns into little-endian pixels after its download.
enum class Conversion : uint8_t {
    None,
    Zev6lBin11,
    Zev6lBin22,
    Zev6lBin44,
    Zev52Bin11,
    Zev52Bin22,
    Zev52Bin44,
    Zev52Strip,
    Zev34Bin11,
    Zev34Bin22,
    Zev34Bin44,
    Zev34Strip,
    Zev6Bin11,
    Zev6Bin22,
    Zev6Bin44,
    Zev7Bin11,
    Zev7Bin22,
    SwapBytes,
    DropLead,
    HalveWidth,
};

// The shape of a frame: a bin branch of a capture routine, or the frame of a preview or focus
// routine.
struct FrameGeometry {
    uint8_t hBin = 1;
    uint8_t vBin = 1;
    uint16_t lineSize = 0;   // pixels per transferred line
    uint16_t lineCount = 0;  // transferred lines
    uint16_t skipTop = 0;
    uint16_t skipBottom = 0;
    uint32_t packetSize = 0;
    // LeadPixels; empty keeps the 0 written ahead of the branch. With the camera's code flag
    // set, leadWithCodeFlag is sent in its place where it is given.
    std::optional<uint16_t> lead{};
    std::optional<uint16_t> leadWithCodeFlag{};
    FrameSize frame{};  // FrameWidth x FrameHeight after the conversion
    Conversion conversion = Conversion::None;
    // Reg46 of this bin where it differs from the routine's.
    std::optional<uint8_t> reg46{};
};
using CaptureGeometry = FrameGeometry;

// The frame size (FrameWidth x FrameHeight) that opening a mode group sets for the model; an
// empty cell keeps the size in force. The capture size is taken by the checked binning, by bin
// mode - 1. These are the view's sizes: a frame is always drawn at the size its buffer records.
struct ViewFrames {
    std::optional<FrameSize> preview{};
    std::optional<FrameSize> focus{};
    std::array<std::optional<FrameSize>, kBinModes> capture{};
};

// The capture routine a model runs, and everything in which it differs from the others.
struct CaptureColumns {
    CaptureRoutine routine = CaptureRoutine::Zev5;
    std::string_view name;  // the routine's own name, "ZEV5_CAP"
    RegisterLayout layout = RegisterLayout::Old;
    bool trigger = false;           // sets the trigger input from the advanced settings first
    bool darkAndSlowest = false;    // slowest readout at 1 x 1 and the planner's dark frame
    bool fineTone = false;          // FineTone from the advanced settings, else 0
    bool clamp = false;             // Clamp from the advanced settings, else left as it is
    bool motorHeating = false;      // MotorHeating from the advanced settings
    bool writesReg57 = false;       // Reg57 0
    bool leadInBranchOnly = false;  // LeadPixels is not cleared ahead of the bin branch
    uint16_t reg19 = 0;
    uint8_t reg46 = 0;
    ShortExposureRule shortExposure = ShortExposureRule::None;
    TimerRule timer{};
    AfterExposure after = AfterExposure::Download;
    // The buffering wait at bin 1 by readout speed (normal, high, slowest).
    std::array<uint32_t, 3> bufferingMs{};
    // After buffering, a pulled trigger input holds the download back a second.
    bool triggerCheck = false;
    StatusTexts texts = StatusTexts::Full;
    // Measures the background of its frame itself, before the button does.
    bool measuresBackground = false;
    // The bin branches, by bin mode - 1; a bin without one is not captured.
    std::array<std::optional<CaptureGeometry>, kBinModes> bins{};
};

// The columns of a capture routine.
const CaptureColumns& CaptureColumnsOf(CaptureRoutine routine);

// --- Preview columns ---

// The preview routines; several models share one.
enum class PreviewRoutine : uint8_t {
    Zev4,
    Zev7,
    Zev34,
    Zev2,
    Zev6,
    Zev6L,
    Zev5,
    Zev5L,
    Zev37,
    Zev52,
    Vrn4p,
    Zev58,
    Zev63,
    Zev76,
    Zev83,
    Zev89,
};
inline constexpr int kPreviewRoutineCount = 16;

// What a model's live preview does differently from its single preview. Every live cycle also
// sends no short-exposure rule and leaves the shared header values alone.
struct LivePreviewColumns {
    std::string_view name;  // "ZEV5_LivePreview"
    std::optional<uint8_t> reg46{};
    std::optional<uint16_t> reg15{};
    std::optional<uint32_t> packetSize{};
    // Timer1 off, the exposure clock started and the background measured once for the whole run,
    // not per frame.
    bool timerOffForRun = false;
};

// The preview routine a model runs. The old layout switches Timer1 off before the exposure
// starts and applies the short-exposure threshold; the new layout leaves the timer on through
// the exposure wait and sends the exposure as it stands.
struct PreviewColumns {
    PreviewRoutine routine = PreviewRoutine::Zev5;
    std::string_view name;  // "ZEV5_Preview"
    RegisterLayout layout = RegisterLayout::Old;
    FrameGeometry geometry{};  // lead and conversion included; frame is FrameWidth x FrameHeight
    uint8_t reg46 = 100;
    bool recordsHeader = true;  // sets the shared frame header values
    bool clamp = false;         // Clamp from the advanced settings, else left as it is
    // FineTone and MotorHeating from the advanced settings and Reg53High 0 (else FineTone 0).
    bool fineToneAndMotorHeating = false;
    // The download wait sleeps 1 ms before it processes messages, not 10 ms after.
    bool shortDownloadPolls = false;
    LivePreviewColumns live{};
};

const PreviewColumns& PreviewColumnsOf(PreviewRoutine routine);

// --- Focus columns ---

// The focus routines; several models share one.
enum class FocusRoutine : uint8_t {
    Zev4,
    Zev7,
    Zev2,
    Zev6,
    Zev6L,
    Zev5,
    Zev5L,
    Zev34,
    Zev37,
    Zev52,
    Zev58,
    Zev63,
    Vrn4p,
    Zev76,
    Zev83,
    Zev89,
};
inline constexpr int kFocusRoutineCount = 16;

// The rows a focus frame reads, from the focus point's y on the preview picture: k readout lines
// per preview row, the window starting a lines above line k·y and ending b − k·y lines above the
// sensor's bottom; below a the low clamp, above the high threshold the high clamp.
struct FocusWindow {
    uint8_t k = 1;
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t lowSkipBottom = 0;  // SkipTop 0
    uint16_t highThreshold = 0;
    uint16_t highSkipTop = 0;  // SkipBottom 0
};

enum class FineToneRule : uint8_t {
    Zero,      // FineTone 0
    Advanced,  // from the advanced settings
    Keep,      // left as the last routine wrote it
};

// How the focus assistant cuts its 800 x 200 window out of the frame.
enum class FocusDisplay : uint8_t {
    Strip,     // grey, across the strip by the focus point's x
    Vertical,  // grey, down the whole frame by the focus point's y
    Colour,    // a colour mosaic, across the strip
};

// What a model's live focus does differently from its single focus frame. Every live cycle also
// sends no short-exposure rule and leaves the shared header values alone.
struct LiveFocusColumns {
    std::string_view name;  // "ZEV5_LiveFocus"
    std::optional<uint16_t> reg15{};
    std::optional<uint8_t> reg46{};
    std::optional<uint16_t> lowSkipBottom{};
    std::optional<uint16_t> highThreshold{};
};

// The focus routine a model runs. A focus frame has no timed wait: the frame is read as soon
// as the exposure starts, with Timer1 off from the start until the frame is in.
struct FocusColumns {
    FocusRoutine routine = FocusRoutine::Zev5;
    std::string_view name;  // "ZEV5_Focus"
    RegisterLayout layout = RegisterLayout::Old;
    FrameGeometry geometry{};
    uint8_t reg46 = 0;
    uint16_t reg15 = 0;
    uint16_t reg19 = 0;
    uint8_t reg32 = 0;
    ShortExposureRule shortExposure = ShortExposureRule::None;
    FineToneRule fineTone = FineToneRule::Zero;
    bool clamp = false;         // Clamp from the advanced settings, else left as it is
    bool motorHeating = false;  // MotorHeating from the advanced settings
    bool recordsHeader = true;
    // The window around the focus point; none: the whole frame.
    std::optional<FocusWindow> window{};
    // The focus bar's exposure counts in the capture group's unit.
    bool exposureInCaptureUnit = false;
    bool clearsAbort = true;
    FocusDisplay display = FocusDisplay::Strip;
    // The live focus of the routine's models; none for a routine without one.
    std::optional<LiveFocusColumns> live{};
};

const FocusColumns& FocusColumnsOf(FocusRoutine routine);

struct ModelProfile {
    std::string_view name;           // CameraModel; also the item's caption after a scan
    std::string_view menuItem;       // object name of its Camera menu item
    std::string_view designCaption;  // the item's caption until the first scan
    std::string_view cameraId;       // CameraId: product id and "-0"
    std::string_view scanCaption;    // the item's caption, and the window caption's, when a scan finds it
    // The capture frame (FrameWidth x FrameHeight) by bin mode - 1, for the bins the model captures.
    std::array<std::optional<FrameSize>, kBinModes> captureFrame{};
    SelectionColumns selection{};
    ViewFrames view{};
    // The capture routine the model runs.
    const CaptureColumns* capture = nullptr;
    // Its preview (with the live preview) and focus routines; null where the model has none.
    const PreviewColumns* preview = nullptr;
    const FocusColumns* focus = nullptr;
    // Its live focus; null where the model has none, also when its focus routine has one.
    const LiveFocusColumns* liveFocus = nullptr;
    // The slowest a healthy camera of the model reads its sensor out, in nanoseconds a sample, by
    // readout speed (normal, high, slowest).
    std::array<uint32_t, 3> readoutNsPerSample{};
};

// All rows, in the order of the Camera menu.
std::span<const ModelProfile> ModelProfiles();

using celvix::ModelNameIs;
// True when cameraModel is one of the names.
bool ModelNameIn(std::string_view cameraModel, std::span<const std::string_view> names);

// The row of a model name, or null (the placeholder and the empty name have none).
const ModelProfile* FindModel(std::string_view cameraModel);
// The position of a row in ModelProfiles().
int ModelIndex(const ModelProfile& profile);

// The slowest readout pace of the model at any readout speed, in nanoseconds a sample: a frame
// read at another speed than it was sent, or by a camera that keeps its own, never outlasts it.
// A name without a row takes the slowest of all rows.
uint32_t SlowestReadoutNs(std::string_view cameraModel);

// The order in which a scan asks for the cameras.
std::span<const std::string_view> ScanOrder();

}  // namespace celvix::models
