#pragma once

#include <cstdint>

// Frame conversion of the ZEV34: sent rows of sample pairs, lines 2816 pixels wide. Each
// converter turns the frame in place into little-endian pixels at its start; skip is the
// number of lead samples the camera sent ahead of the image.
extern "C" {
// Pixels left at the start of the buffer: 1 x 1 2816 x 3940, 2 x 2 1408 x 1970, 4 x 4 704 x 985; the strip
// readout 2816 x 991 lines, whose halves are the rows of an image half as wide.
void ConvertZEV34DataBIN11(uint8_t* buffer, int32_t skip);
void ConvertZEV34DataBIN22(uint8_t* buffer, int32_t skip);
void ConvertZEV34DataBIN44(uint8_t* buffer, int32_t skip);
void ConvertZEV34DataFocus(uint8_t* buffer, int32_t skip);

// Resizing by two of a 1408 x height image in place. The second argument is not used.
// ZoomOut2X: out 2816 x 2 height (the buffer must hold it); ZoomIn2X: out 704 x height / 2.
// Both this library and the other pair-frame library export these names: load the one meant.
void ZoomOut2X(uint16_t* buffer, int32_t unused, int32_t height);
void ZoomIn2X(uint16_t* buffer, int32_t unused, int32_t height);
}
