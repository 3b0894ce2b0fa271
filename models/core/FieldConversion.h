#pragma once

#include <cstddef>
#include <cstdint>

// Conversions of frames whose samples arrive in image order or as two fields. Each takes the
// caller's frame (`lead` big-endian samples, then the data) and leaves little-endian pixels
// from the start of it; nothing behind the output is written, nothing behind the input read.
namespace celvix::conversion {

// width x height samples sent as two fields: lines 0, 2, 4, ... first, then lines 1, 3, ...
// The first field holds (height + 1) / 2 lines, so an odd height loses no line.
void DeinterlaceTwoFields(uint8_t* frame, size_t width, size_t height, size_t lead);

// The same line order for pixels of any size, kept byte for byte (no change of byte order):
// `height` lines of lineBytes bytes behind leadBytes bytes of lead.
void DeinterlaceTwoFieldsAsSent(uint8_t* frame, size_t lineBytes, size_t height, size_t leadBytes);

// count samples in image order: the lead is dropped and the byte order turned.
void DropLeadAndSwap(uint8_t* frame, size_t count, size_t lead);

// outputCount pixels, each the clipped sum of `run` consecutive samples.
void SumSampleRuns(uint8_t* frame, size_t outputCount, size_t lead, size_t run);

// Each sent line carries the samples of two image lines in alternation (upper, lower,
// upper, ...): line r of 2 x width samples becomes rows 2r and 2r + 1. An odd last row
// arrives on its own in image order.
void UnfoldLinePairs(uint8_t* frame, size_t width, size_t height, size_t lead);

}  // namespace celvix::conversion
