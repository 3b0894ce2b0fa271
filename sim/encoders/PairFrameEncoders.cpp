/*
 * Encodes frames of two paired-readout sensor models from their fixed readout tables. An encoder
 * first cuts its input image into planes: four planes by row and column parity for full frames,
 * two column-parity planes for binned frames, or the strip as it stands for focus frames.
 * LineImage then places each plane at the position and direction the table gives, and every sample
 * left unplaced keeps the unread value. SendPairs finally writes the lead and sends the lines in
 * interleaved pairs. Inputs whose size does not match the table throw std::invalid_argument.
 */
#include "sim/encoders/PairFrameEncoders.h"

#include <stdexcept>
#include <vector>

#include "sim/encoders/RawWriter.h"

namespace celvix::sim {

namespace {

// For full frames the mosaic is lineWidth wide and 2 × planeRows tall, and each plane takes half
// the line width. The line image holds 2 × rows lines, so for this model 2,320 plane rows are
// placed into 4,680 lines.
const PairReadout kZev52{
    .lineWidth = 3328,
    .shifted = false,
    .full = {.rows = 2340,
             .planeRows = 2320,
             .evenRowEvenColumn = {1664, 14, false},
             .oddRowEvenColumn = {0, 8, true},
             .evenRowOddColumn = {1, 2348, true},
             .oddRowOddColumn = {1664, 2354, false}},
    .bin22 = {.rows = 1170, .planeRows = 2320, .evenColumns = {0, 14, true}, .oddColumns = {1664, 8, false}},
    .bin44 = {.rows = 585, .planeRows = 1160, .evenColumns = {0, 9, true}, .oddColumns = {1664, 4, false}},
};

const PairReadout kZev34{
    .lineWidth = 2816,
    .shifted = true,
    .full = {.rows = 1982,
             .planeRows = 1970,
             .evenRowEvenColumn = {1408, 4, false},
             .oddRowEvenColumn = {0, 12, true},
             .evenRowOddColumn = {1, 1994, true},
             .oddRowOddColumn = {1408, 1986, false}},
    .bin22 = {.rows = 991, .planeRows = 1970, .evenColumns = {0, 12, true}, .oddColumns = {1408, 4, false}},
    // The even-column plane reaches one line past the 990 sent: its bottom row is never sent.
    .bin44 = {.rows = 495, .planeRows = 985, .evenColumns = {0, 6, true}, .oddColumns = {1408, 4, false}},
};

// A grid of width × lines samples, prefilled with the unread value, that Place writes into and
// Line reads a row from.
class LineImage {
  public:
    LineImage(size_t width, size_t lines, uint16_t unread)
        : width_(width), lines_(lines), pixels_(width * lines, unread) {}

    // Puts plane row i, column c (value(i, c)) at its place; rows beyond the sent lines are lost.
    template <class Value>
    void Place(const PlacedPlane& plane, size_t planeRows, size_t planeWidth, Value value) {
        for (size_t i = 0; i < planeRows; ++i) {
            const size_t line = plane.y + (plane.bottomUp ? planeRows - 1 - i : i);
            if (line >= lines_) {
                continue;
            }
            for (size_t c = 0; c < planeWidth; ++c) {
                pixels_[line * width_ + plane.x + c] = value(i, c);
            }
        }
    }

    const uint16_t* Line(size_t line) const { return pixels_.data() + line * width_; }

  private:
    size_t width_;
    size_t lines_;
    std::vector<uint16_t> pixels_;
};

// Sends lines 2r and 2r + 1 of the line image as row r of pairs.
size_t SendPairs(const LineImage& lines, size_t width, size_t rows, bool shifted, const RawFill& fill,
                 std::span<uint8_t> out) {
    RawWriter writer(out);
    // The total is the lead plus rows × 2 × width samples. For a full Zev52 frame that is lead +
    // 2,340 × 2 × 3,328.
    const size_t total = fill.lead + rows * 2 * width;
    writer.Require(total);
    for (size_t i = 0; i < fill.lead; ++i) {
        writer.Put(i, fill.leadValue);
    }
    std::vector<uint16_t> run(2 * width);
    for (size_t r = 0; r < rows; ++r) {
        std::copy(lines.Line(2 * r), lines.Line(2 * r) + width, run.begin());
        std::copy(lines.Line(2 * r + 1), lines.Line(2 * r + 1) + width, run.begin() + width);
        const size_t rowStart = fill.lead + r * 2 * width;
        // Unshifted, pair j is the upper line's sample j followed by the lower line's sample j.
        // Shifted, the pair takes the lower line's sample j (the unread value at j = 0) and then
        // the upper line's sample j + 1.
        for (size_t j = 0; j < width; ++j) {
            uint16_t a = run[j];
            uint16_t b = run[width + j];
            if (shifted) {
                a = j == 0 ? fill.unreadValue : run[width + j];
                b = run[j + 1];
            }
            writer.Put(rowStart + 2 * j, a);
            writer.Put(rowStart + 2 * j + 1, b);
        }
    }
    return total;
}

void RequireSize(const SampleImage& image, size_t width, size_t height) {
    if (image.width != width || image.height != height) {
        throw std::invalid_argument("sensor image does not match the readout");
    }
}

}  // namespace

const PairReadout& ReadoutOf(PairModel model) {
    // Any model other than Zev52 gets the Zev34 table.
    return model == PairModel::Zev52 ? kZev52 : kZev34;
}

size_t EncodePairFull(PairModel model, const SampleImage& mosaic, const RawFill& fill,
                      std::span<uint8_t> out) {
    const PairReadout& readout = ReadoutOf(model);
    const auto& full = readout.full;
    const size_t width = readout.lineWidth;
    const size_t half = width / 2;
    // For Zev52 the mosaic must be 3,328 × 4,640, which gives four planes of 2,320 rows of 1,664
    // samples each.
    RequireSize(mosaic, width, 2 * full.planeRows);
    LineImage lines(width, 2 * full.rows, fill.unreadValue);
    const size_t n = full.planeRows;
    // Plane sample (i, c) is the mosaic pixel at column 2c plus the column parity and row 2i plus
    // the row parity.
    lines.Place(full.evenRowEvenColumn, n, half, [&](size_t i, size_t c) { return mosaic.At(2 * c, 2 * i); });
    lines.Place(full.oddRowEvenColumn, n, half,
                [&](size_t i, size_t c) { return mosaic.At(2 * c, 2 * i + 1); });
    lines.Place(full.evenRowOddColumn, n, half,
                [&](size_t i, size_t c) { return mosaic.At(2 * c + 1, 2 * i); });
    lines.Place(full.oddRowOddColumn, n, half,
                [&](size_t i, size_t c) { return mosaic.At(2 * c + 1, 2 * i + 1); });
    return SendPairs(lines, width, full.rows, readout.shifted, fill, out);
}

size_t EncodePairBinned(PairModel model, int bin, const SampleImage& sensor, const RawFill& fill,
                        std::span<uint8_t> out) {
    if (bin != 2 && bin != 4) {
        throw std::invalid_argument("pair frames are binned by 2 or 4");
    }
    const PairReadout& readout = ReadoutOf(model);
    const auto& binned = bin == 2 ? readout.bin22 : readout.bin44;
    const size_t width = readout.lineWidth;
    // The binned sensor image is lineWidth wide and planeRows tall. Its even and odd columns form
    // two planes of half width.
    RequireSize(sensor, width, binned.planeRows);
    LineImage lines(width, 2 * binned.rows, fill.unreadValue);
    lines.Place(binned.evenColumns, binned.planeRows, width / 2,
                [&](size_t i, size_t c) { return sensor.At(2 * c, i); });
    lines.Place(binned.oddColumns, binned.planeRows, width / 2,
                [&](size_t i, size_t c) { return sensor.At(2 * c + 1, i); });
    return SendPairs(lines, width, binned.rows, readout.shifted, fill, out);
}

size_t EncodePairFocus(PairModel model, const SampleImage& strip, const RawFill& fill,
                       std::span<uint8_t> out) {
    const PairReadout& readout = ReadoutOf(model);
    const size_t half = readout.lineWidth / 2;
    // The strip must be half a line wide and an even number of rows tall, because its rows are
    // sent two at a time.
    if (strip.width != half || strip.height % 2 != 0) {
        throw std::invalid_argument("focus strip does not match the readout");
    }
    // The strip's rows are the line image: a focus row is one line pair of half width.
    LineImage lines(half, strip.height, fill.unreadValue);
    lines.Place(PlacedPlane{}, strip.height, half, [&](size_t i, size_t c) { return strip.At(c, i); });
    // A strip of height h goes out as h / 2 pair rows of half width. For Zev52 a 40-row strip
    // gives 20 rows of 2 × 1,664 samples.
    return SendPairs(lines, half, strip.height / 2, readout.shifted, fill, out);
}

}  // namespace celvix::sim
