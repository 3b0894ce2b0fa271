#pragma once

#include <cstdint>

// Frame conversion of the cameras that send two interlaced fields of big-endian samples.
// Each turns the frame in place into width x height little-endian pixels at its start; skip
// is the number of lead samples the camera sent ahead of the image.
extern "C" {
// Two fields (even lines, then odd lines), width x height samples.
void ConvertZEV6LDataBIN11(uint8_t* buffer, int32_t width, int32_t height, int32_t skip);
// width x height samples in image order.
void ConvertZEV6LDataBIN22(uint8_t* buffer, int32_t width, int32_t height, int32_t skip);
// 2 x width x height samples; each pixel is the clipped sum of two neighbouring samples.
void ConvertZEV6LDataBIN44(uint8_t* buffer, int32_t width, int32_t height, int32_t skip);
}
