#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/encoders/SampleImage.h"

// Readout of the ZEV52 and ZEV34 sensors. The camera builds a line image of 2R lines, W pixels
// wide, out of planes of the sensor image (some read bottom up), and sends it as R rows of W
// sample pairs (A, B) taken from lines 2r and 2r + 1:
//  - ZEV52: A_j from line 2r, B_j from line 2r + 1, both at column j;
//  - ZEV34: the two lines form one run of 2W pixels; B_j is run pixel j + 1 and A_j run pixel
//    W + j, except A_0, whose place B_(W-1) takes (so run pixel 0 is never sent).
// Line-image pixels that no plane covers carry the unread value. Each function writes the
// lead and the R rows and returns the number of samples written.
namespace celvix::sim {

enum class PairModel { Zev52, Zev34 };

struct PlacedPlane {
    size_t x = 0;
    size_t y = 0;
    bool bottomUp = false;
};

struct PairReadout {
    size_t lineWidth = 0;  // W
    bool shifted = false;  // the ZEV34 pairing
    struct Full {
        size_t rows = 0;
        size_t planeRows = 0;
        // Mosaic rows 2i / 2i + 1, even / odd columns.
        PlacedPlane evenRowEvenColumn, oddRowEvenColumn, evenRowOddColumn, oddRowOddColumn;
    } full;
    struct Binned {
        size_t rows = 0;
        size_t planeRows = 0;
        PlacedPlane evenColumns;  // read bottom up
        PlacedPlane oddColumns;
    } bin22, bin44;
};

const PairReadout& ReadoutOf(PairModel model);

// Full resolution: a W x 2N mosaic.
size_t EncodePairFull(PairModel model, const SampleImage& mosaic, const RawFill& fill,
                      std::span<uint8_t> out);

// Binned 1 x 2 (bin 2) or 1 x 4 (bin 4): a W x N image of binned rows; its even columns and its
// odd columns make two planes. The converter adds horizontal neighbours: 2 (bin 2) or 4 (bin 4).
size_t EncodePairBinned(PairModel model, int bin, const SampleImage& sensor, const RawFill& fill,
                        std::span<uint8_t> out);

// Focus strip: a W/2 x 2n image sent as n rows of W/2 pairs, row r carrying image rows 2r and
// 2r + 1 as its two lines.
size_t EncodePairFocus(PairModel model, const SampleImage& strip, const RawFill& fill,
                       std::span<uint8_t> out);

}  // namespace celvix::sim
