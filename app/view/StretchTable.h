#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace celvix {

// One display level per 16-bit pixel value: every pane renders through it.
inline constexpr size_t kStretchTableSize = 65536;
using StretchTable = std::array<uint8_t, kStretchTableSize>;

// Rebuilds the table from a white and a black point: black and below show 0, then one level
// per (white - black) / 256 values, saturating at 255. An inverted pair (white <= black)
// leaves the table as it is.
void BuildStretchLUT(StretchTable& table, uint16_t white, uint16_t black);

}  // namespace celvix
