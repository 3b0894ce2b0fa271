#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/encoders/SampleImage.h"

// Readout orders of sensors sent line by line. Each writes the lead, then the image, into
// `out` (big-endian samples) and returns the number of samples written; throws
// std::length_error when `out` is too small.
namespace celvix::sim {

// Rows top to bottom, each left to right.
size_t EncodeImageOrder(const SampleImage& image, const RawFill& fill, std::span<uint8_t> out);

// An interlaced sensor read as two fields: lines 0, 2, 4, ... then lines 1, 3, 5, ...
size_t EncodeTwoFields(const SampleImage& image, const RawFill& fill, std::span<uint8_t> out);

// A sensor whose two outputs read two neighbouring lines at once: each sent line holds lines
// 2r and 2r + 1 with their samples alternating, upper first. An odd last line comes alone.
size_t EncodeLinePairs(const SampleImage& image, const RawFill& fill, std::span<uint8_t> out);

}  // namespace celvix::sim
