#pragma once

#include <cstdint>

// Our own conversion of the ZEV7 family's frames. Raw layout: the image in row order with no
// lead, every sample most significant byte first; the conversion turns the byte order only.
extern "C" {
// 800 x 596 pixels (1 x 1).
void ConvertZEV7PRODataBIN11(uint8_t* buffer);
// 400 x 298 pixels (2 x 2).
void ConvertZEV7PRODataBIN22(uint8_t* buffer);
}
