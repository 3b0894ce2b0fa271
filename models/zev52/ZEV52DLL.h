#pragma once

#include <cstdint>

// Frame conversion of the ZEV52: sent rows of sample pairs, lines 3328 pixels wide. Each
// converter turns the frame in place into little-endian pixels at its start; skip is the
// number of lead samples the camera sent ahead of the image.
extern "C" {
// Pixels left at the start of the buffer: 1 x 1 3328 x 4640, 2 x 2 1664 x 2320, 4 x 4 832 x 1160; the strip
// readout 3328 x 1170 lines, whose halves are the rows of an image half as wide.
void ConvertZEV52DataBIN11(uint8_t* buffer, int32_t skip);
void ConvertZEV52DataBIN22(uint8_t* buffer, int32_t skip);
void ConvertZEV52DataBIN44(uint8_t* buffer, int32_t skip);
void ConvertZEV52DataFocus(uint8_t* buffer, int32_t skip);

// Resizing by two of a 1664 x height image in place. The second argument is not used.
// ZoomOut2X: out 3328 x 2 height (the buffer must hold it); ZoomIn2X: out 832 x height / 2.
// Both this library and the other pair-frame library export these names: load the one meant.
void ZoomOut2X(uint16_t* buffer, int32_t unused, int32_t height);
void ZoomIn2X(uint16_t* buffer, int32_t unused, int32_t height);
}
