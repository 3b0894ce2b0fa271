#pragma once

#include <cstddef>
#include <cstdint>

namespace celvix::conversion {

// Bilinear resizing by two of a (lineWidth / 2) x height image of little-endian 16-bit pixels,
// in place. Out: lineWidth x 2 height (the buffer must hold it). In: lineWidth / 4 x height / 2;
// nothing happens when that has no row.
void ZoomOutByTwo(uint16_t* pixels, size_t lineWidth, size_t height);
void ZoomInByTwo(uint16_t* pixels, size_t lineWidth, size_t height);

}  // namespace celvix::conversion
