/*
 * Maps a camera model to the filter-wheel command format it takes, and sends a slot move with that
 * command. ColorWheelCommandFor checks the old-format list before the new one. SendColorWheel
 * turns the driver call's byte result into Sent or Failed, and returns NoWheel without calling the
 * driver for any other model.
 */
#include "app/tools/ColorWheel.h"

#include <array>
#include <span>

#include "app/view/ModelName.h"
#include "camctl/ZevCam.h"

namespace celvix {

namespace {

constexpr std::array<std::string_view, 1> kOldWheelModels = {"ZEV5"};
constexpr std::array<std::string_view, 10> kNewWheelModels = {"ZEV37", "ZEV58", "ZEV63", "ZEV4E", "ZEV5L",
                                                              "ZEV2",  "ZEV76", "ZEV83", "ZEV89", "ZEV71"};

// Matches with ModelNameIs rather than ==, so any name that function accepts as the same model
// counts; the first match ends the search.
bool In(std::string_view cameraModel, std::span<const std::string_view> names) {
    for (std::string_view name : names) {
        if (ModelNameIs(cameraModel, name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

ColorWheelCommand ColorWheelCommandFor(std::string_view cameraModel) {
    if (In(cameraModel, kOldWheelModels)) {
        return ColorWheelCommand::Old;
    }
    if (In(cameraModel, kNewWheelModels)) {
        return ColorWheelCommand::New;
    }
    return ColorWheelCommand::None;
}

ColorWheelSend SendColorWheel(std::string_view cameraModel, const std::string& cameraId, uint8_t slot) {
    uint8_t done = 0;
    switch (ColorWheelCommandFor(cameraModel)) {
        case ColorWheelCommand::Old:
            done = setColorWheel(cameraId.c_str(), slot);
            break;
        case ColorWheelCommand::New:
            done = setColorWheelNEW(cameraId.c_str(), slot);
            break;
        case ColorWheelCommand::None:
            return ColorWheelSend::NoWheel;
    }
    // Any nonzero byte from either driver call counts as sent; only zero is a failure.
    return done != 0 ? ColorWheelSend::Sent : ColorWheelSend::Failed;
}

}  // namespace celvix
