#pragma once

// The program's own frame conversions for the models whose camera sends big-endian samples
// and that no conversion library serves: the buffer is rewritten in place into little-endian
// 16-bit pixels from its start.
//
// Each function checks that the samples it reads lie inside `buffer`; when they do not it
// returns false and leaves the buffer as it was. A width, height, count or row count of 0 or
// less is nothing to do: the buffer stays as it is and the result is true.

#include <cstdint>
#include <span>

namespace celvix {

// Bits 8 to 15 and bits 0 to 7 of `value`.
uint8_t HighByte(uint32_t value);
uint8_t LowByte(uint32_t value);

// Exchanges the two bytes of each of count x rows 16-bit words from the start of the buffer.
bool SwapBytes16(std::span<uint8_t> buffer, int32_t count, int32_t rows);

// The buffer holds `lead` samples, then width x height big-endian samples. Leaves those
// samples, byte-swapped, at the start: pixel k is sample lead + k.
bool SwapAndDropLead(std::span<uint8_t> buffer, int32_t width, int32_t height, uint16_t lead);

// The buffer holds `lead` samples, then 2 x width x height big-endian samples. Leaves
// width x height pixels at the start, each the mean (rounded down) of two neighbouring
// samples: pixel k is (s(lead + 2k) + s(lead + 2k + 1)) / 2.
bool SwapAndHalveWidth(std::span<uint8_t> buffer, int32_t width, int32_t height, uint16_t lead);

}  // namespace celvix
