#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace celvix {

inline constexpr int kColorWheelSlots = 5;

// The filter-wheel command a camera model takes: the old format (setColorWheel: 0x5A and the
// slot), the new one (setColorWheelNEW: the slot alone), or none for a model without a wheel.
enum class ColorWheelCommand { None, Old, New };

ColorWheelCommand ColorWheelCommandFor(std::string_view cameraModel);

enum class ColorWheelSend {
    NoWheel,  // the model has no wheel: nothing was sent
    Failed,   // the command did not get through: the wheel stays where it was
    Sent,
};

// Turns the selected camera's wheel to `slot` (0 to 4) with its model's command. The Color Wheel
// menu and the plan runner both move the wheel through here.
ColorWheelSend SendColorWheel(std::string_view cameraModel, const std::string& cameraId, uint8_t slot);

}  // namespace celvix
