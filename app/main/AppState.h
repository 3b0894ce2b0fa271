#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/view/BackgroundLevel.h"
#include "app/view/ColourMap.h"
#include "app/view/FitsWriter.h"
#include "app/view/FocusAssistant.h"
#include "app/view/FrameBuffer.h"
#include "app/view/Histogram.h"
#include "app/view/StretchTable.h"
#include "camctl/CcdSettings.h"

namespace celvix {

// The three acquisition modes, as indexes of per-mode state.
enum ModeIndex : int { kPreviewMode = 0, kFocusMode = 1, kCaptureMode = 2 };

// A mode's white and black point (16-bit pixel values).
struct ModeLevelPair {
    uint16_t White = 0;
    uint16_t Black = 0;
};

struct PointI {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PointI&) const = default;
};

struct Rect16 {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool operator==(const Rect16&) const = default;
};

// The font of text drawn into images, in the drawing library's terms (face 0 is Hershey simplex).
struct OverlayFontSpec {
    int32_t face = 0;
    double horizontalScale = 0.0;
    double verticalScale = 0.0;
    double shear = 0.0;
    int32_t thickness = 0;
    int32_t lineType = 0;
};

// The state shared by the capture program's windows and routines: one object for the
// program's life. Everything starts at zero or empty; the main window's creation gives the
// start values. Members keep the names the rest of the program uses for them.
struct AppState {
    AppState()
        : CaptureBuffer(kCaptureBufferBytes),
          PreviewBuffer(kPreviewBufferBytes),
          FocusBuffer(kFocusBufferBytes) {}
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Texts.
    std::string CameraModel;
    std::string CameraId;
    std::string ViewMode;
    std::string BeginDateText;
    std::string BeginTimeText;
    std::string BeginTempText;
    std::string PrecisionTimeText;

    // View.
    double ViewZoom = 0.0;
    uint8_t MagnifyNearest = 0;
    PointI FocusPoint;
    // The star's position in the 800 x 200 focus strip.
    PointI StarPos;
    uint16_t FrameWidth = 0;
    uint16_t FrameHeight = 0;
    Rect16 SaveArea;
    std::array<ModeLevelPair, 3> ModeLevels{};
    OverlayFontSpec OverlayFont;
    int32_t FocusPlotX = 0;
    // The star last measured by the focus assistant.
    celvix::StarInfo StarInfo{};
    // The table every pane renders through (all 0 until first built), the counts of the frame
    // last counted, the overscan level last measured and the navigator's thumbnail.
    StretchTable StretchLUT{};
    HistogramTable HistogramBins{};
    uint16_t BackgroundLevel = 0;
    cv::Mat ThumbImage;
    // The selected model's capture overscan rectangles, by bin mode.
    OverscanRectTable OverscanRect;
    // The colours of the enlarged star and of the density bar: grey ramps until a map is loaded.
    ColourMapTable ColorMapLUT = GreyRampColourMap();
    ColourMapTable ThermalLUT = GreyRampColourMap();

    // The selected camera model (CameraModel, CameraId above): its image areas by bin mode - 1
    // (its overscan rectangles are OverscanRect above), and its flags.
    std::array<Rect16, 4> SaveAreaTable{};
    uint8_t CoolerTKB4 = 0;
    uint8_t CoolerTKB7 = 0;
    uint8_t ShortExposureThreshold = 0;
    uint8_t CameraCodeFlag = 0;

    // Acquisition. BinMode is the binning of the last capture (1 to 4); the frame header values
    // (LastGain, LastOffset, ExposureMs and the Begin... texts above) describe the exposure last
    // started.
    uint8_t BinMode = 0;
    uint8_t LastGain = 0;
    uint8_t LastOffset = 0;
    uint32_t ExposureMs = 0;
    uint8_t AcquireBusy = 0;
    uint8_t AbortRequested = 0;
    // The tick at which Stop set AbortRequested: where a stopped exposure ended.
    uint32_t AbortTick = 0;
    uint8_t ImagePresent = 0;
    uint8_t RegistersChanged = 0;
    uint8_t LivePreviewOn = 0;
    uint8_t LiveFocusOn = 0;
    // The settings record every acquisition fills and sends whole; all zero at start.
    ::CcdSettings CcdSettings{};

    // Image files: the user's keyword rows that a FITS file of the capture frame carries, in the
    // FIT Header Editor's grid order. The editor supplies them; there are none until it does.
    std::function<std::vector<FitsKeywordRow>()> FitsHeaderRows;

    // Frame download: bytes per bulk read, reads per frame and the fill value of the register
    // block. DownloadDone is set by the download thread once the frame is in (release) and read
    // by the waiting routine (acquire). DownloadCount, the index of the packet read last, is
    // written by the frame read with atomic stores: read it with LoadDownloadCount.
    uint32_t PacketSize = 0;
    uint32_t PacketCount = 0;
    uint32_t PacketPatch = 0;
    std::atomic<uint8_t> DownloadDone{0};
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t DownloadCount = 0;

    // Filter wheel: the slot (0 to 4) last sent from the Color Wheel menu.
    uint8_t WheelSlot = 0;

    // Cooler and the one-second tick. TimerPhaseA is 1 on readout seconds and 0 on control
    // seconds; TimerPhaseB flips on control seconds, and the automatic step runs when it is 0.
    // TecPwm is the cooler power the board took (0 to 255, with fractions in automatic mode);
    // UnsentTecPwm an automatic power it did not take, sent again at every tick until it does.
    // SensorMilliVolts and CurrentTemperature are the last good reading, SensorReadingMs when it
    // was taken on the program clock (empty when the camera open now has given none),
    // SensorReadingFresh 1 until an automatic step has acted on it.
    uint8_t TimerPhaseA = 0;
    uint8_t TimerPhaseB = 0;
    double TecPwm = 0.0;
    std::optional<double> UnsentTecPwm;
    int32_t SensorMilliVolts = 0;
    uint8_t SensorReadingFresh = 0;
    double CurrentTemperature = 0.0;
    std::optional<uint64_t> SensorReadingMs;
    int32_t TempGraphX = 0;

    // The frame buffers, one per mode.
    FrameBuffer CaptureBuffer;
    FrameBuffer PreviewBuffer;
    FrameBuffer FocusBuffer;
};

// How long a sensor reading stands for the sensor's temperature.
inline constexpr uint64_t kSensorReadingLifetimeMs = 10'000;

// Whether the last sensor reading is of the camera open now and at most
// kSensorReadingLifetimeMs old at nowMs: only then is it shown, or stored with a frame.
inline bool SensorReadingCurrent(const AppState& state, uint64_t nowMs) {
    return state.SensorReadingMs && nowMs >= *state.SensorReadingMs &&
           nowMs - *state.SensorReadingMs <= kSensorReadingLifetimeMs;
}

// The Temperature of a frame started at nowMs: empty rather than another camera's or a stale one.
inline std::string HeaderTemperature(const AppState& state, uint64_t nowMs) {
    return SensorReadingCurrent(state, nowMs) ? FormatStat(state.CurrentTemperature) : std::string();
}

}  // namespace celvix
