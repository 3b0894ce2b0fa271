#pragma once

#include <cstdint>

// Our own conversion of the ZEV6 family's frames (and of the VRN4P family's 4 x 4 captures).
// Raw layout: `lead` samples, then the lines as sent, every sample 16 bits, most significant
// byte first. Each call leaves width x height little-endian pixels at the start of the buffer,
// drops the lead and writes nothing behind the samples it reads.
extern "C" {
// Each sent line of 2 x width samples carries two image lines in alternation: upper line
// pixel 0, lower line pixel 0, upper line pixel 1, ... and becomes rows 2r and 2r + 1.
// Reads width x height samples (an odd last row comes on its own, in image order).
void ConvertZEV6DataBIN11(uint8_t* buffer, int32_t width, int32_t height, int32_t lead);
// Each pixel is the clipped sum of 2 consecutive samples: reads 2 x width x height samples.
void ConvertZEV6DataBIN22(uint8_t* buffer, int32_t width, int32_t height, int32_t lead);
// Each pixel is the clipped sum of 4 consecutive samples: reads 4 x width x height samples.
void ConvertZEV6DataBIN44(uint8_t* buffer, int32_t width, int32_t height, int32_t lead);
}
