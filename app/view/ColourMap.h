#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

namespace celvix {

// One entry of a 256-entry false-colour table, in the order of the display images.
struct ColourMapEntry {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    bool operator==(const ColourMapEntry&) const = default;
};

using ColourMapTable = std::array<ColourMapEntry, 256>;

// Entry i is the grey (i, i, i): the colours of a table before any map is loaded.
ColourMapTable GreyRampColourMap();

// Colours an 8-bit image through the table into a three-channel image of the same size.
// A one-channel source takes the entry's colour; a three-channel source maps each channel
// through its own column of the table. Source and target may be the same image.
// The enlarged star is coloured with ColorMapLUT this way.
void ApplyColorMap(const cv::Mat& source, cv::Mat& target, const ColourMapTable& table);

// The density bar's colouring: the same, through ThermalLUT.
inline void ApplyThermalMap(const cv::Mat& source, cv::Mat& target, const ColourMapTable& thermal) {
    ApplyColorMap(source, target, thermal);
}

}  // namespace celvix
