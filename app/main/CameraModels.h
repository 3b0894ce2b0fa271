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

struct ModelProfile {
    std::string_view name;           // CameraModel; also the item's caption after a scan
    std::string_view menuItem;       // object name of its Camera menu item
    std::string_view designCaption;  // the item's caption until the first scan
    std::string_view cameraId;       // CameraId: product id and "-0"
    std::string_view scanCaption;    // the item's caption, and the window caption's, when a scan finds it
    // The capture frame (FrameWidth x FrameHeight) by bin mode - 1, for the bins the model captures.
    std::array<std::optional<FrameSize>, kBinModes> captureFrame{};
    SelectionColumns selection{};
};

// All rows, in the order of the Camera menu.
std::span<const ModelProfile> ModelProfiles();

// Model names match as whole names without regard to case ("zev6l" is "ZEV6L"; "ZEV5" is not
// "ZEV5L").
bool ModelNameIs(std::string_view cameraModel, std::string_view name);
// True when cameraModel is one of the names.
bool ModelNameIn(std::string_view cameraModel, std::span<const std::string_view> names);

// The row of a model name, or null (the placeholder and the empty name have none).
const ModelProfile* FindModel(std::string_view cameraModel);
// The position of a row in ModelProfiles().
int ModelIndex(const ModelProfile& profile);

// The order in which a scan asks for the cameras.
std::span<const std::string_view> ScanOrder();

}  // namespace celvix::models
