#include "models/core/PairFrame.h"

#include <cstring>
#include <vector>

#include "models/core/Samples.h"
#include "models/core/TempBuffer.h"

namespace celvix::conversion {

namespace {

constexpr bool PlaneFits(const PlaneOrigin& origin, size_t planeRows, size_t splitLines, size_t lineWidth) {
    return origin.x + lineWidth / 2 <= lineWidth && origin.y + planeRows <= splitLines;
}

constexpr bool Fits(const BinnedPlanes& planes, size_t lineWidth) {
    return planes.splitLines >= 2 * planes.rows &&
           PlaneFits(planes.flipped, planes.planeRows, planes.splitLines, lineWidth) &&
           PlaneFits(planes.upright, planes.planeRows, planes.splitLines, lineWidth);
}

constexpr bool Fits(const PairFrameGeometry& g) {
    const FullPlanes& f = g.bin11;
    return g.lineWidth % 4 == 0 && Fits(g.bin44, g.lineWidth) && Fits(g.bin22, g.lineWidth) &&
           f.splitLines >= 2 * f.rows &&
           PlaneFits(f.evenRowsEvenColumns, f.planeRows, f.splitLines, g.lineWidth) &&
           PlaneFits(f.oddRowsEvenColumns, f.planeRows, f.splitLines, g.lineWidth) &&
           PlaneFits(f.evenRowsOddColumns, f.planeRows, f.splitLines, g.lineWidth) &&
           PlaneFits(f.oddRowsOddColumns, f.planeRows, f.splitLines, g.lineWidth);
}

static_assert(Fits(kZev52Geometry));
static_assert(Fits(kZev34Geometry));

// Reads `count` pixels from column x of one line of the split image that `rows` sent rows of
// `pairs` pairs make (lines of `pairs` pixels), without building that image.
void ReadSplitLine(const uint8_t* input, PairSplit split, size_t pairs, size_t rows, size_t line, size_t x,
                   size_t count, uint16_t* out) {
    if (line >= 2 * rows) {
        std::memset(out, 0, 2 * count);
        return;
    }
    const size_t rowStart = (line / 2) * 2 * pairs;
    const bool second = line % 2 == 1;
    if (split == PairSplit::Shifted && x == 0 && count > 0) {
        // Column 0 holds no A or B of its own column: a zero, or the row's last B.
        *out++ = second ? LoadBigEndian(input, rowStart + 2 * pairs - 1) : uint16_t{0};
        ++x;
        --count;
    }
    // Sample of column j: A_j / B_j (alternate), B_(j-1) / A_j (shifted).
    size_t first = rowStart + 2 * x;
    if (split == PairSplit::Alternate) {
        first += second ? 1 : 0;
    } else if (!second) {
        first -= 1;
    }
    for (size_t c = 0; c < count; ++c) {
        out[c] = LoadBigEndian(input, first + 2 * c);
    }
}

struct PlaneReader {
    const uint8_t* input;
    const PairFrameGeometry& geometry;
    size_t rows;

    // Row i of a plane of planeRows rows at origin, read upside down when flipped.
    void Row(const PlaneOrigin& origin, size_t planeRows, bool flipped, size_t i, uint16_t* out) const {
        const size_t line = origin.y + (flipped ? planeRows - 1 - i : i);
        ReadSplitLine(input, geometry.split, geometry.lineWidth, rows, line, origin.x, geometry.Half(), out);
    }
};

template <class Combine>
void ConvertBinned(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry, const BinnedPlanes& planes,
                   size_t outputWidth, Combine combine) {
    const PlaneReader reader{frame + 2 * lead, geometry, planes.rows};
    const size_t half = geometry.Half();
    // The flipped plane is read from the top of the frame while the output grows from it.
    TempBuffer output(outputWidth * planes.planeRows);
    std::vector<uint16_t> f(half), g(half);
    for (size_t i = 0; i < planes.planeRows; ++i) {
        reader.Row(planes.flipped, planes.planeRows, true, i, f.data());
        reader.Row(planes.upright, planes.planeRows, false, i, g.data());
        combine(f.data(), g.data(), output.Data() + i * outputWidth);
    }
    std::memcpy(frame, output.Data(), 2 * output.Size());
}

}  // namespace

size_t Bin44InputSamples(const PairFrameGeometry& g) {
    return g.bin44.rows * 2 * g.lineWidth;
}
size_t Bin22InputSamples(const PairFrameGeometry& g) {
    return g.bin22.rows * 2 * g.lineWidth;
}
size_t Bin11InputSamples(const PairFrameGeometry& g) {
    return g.bin11.rows * 2 * g.lineWidth;
}
size_t FocusInputSamples(const PairFrameGeometry& g) {
    return g.focusRows * g.lineWidth;
}
size_t Bin44OutputPixels(const PairFrameGeometry& g) {
    return g.lineWidth / 4 * g.bin44.planeRows;
}
size_t Bin22OutputPixels(const PairFrameGeometry& g) {
    return g.Half() * g.bin22.planeRows;
}
size_t Bin11OutputPixels(const PairFrameGeometry& g) {
    return g.lineWidth * 2 * g.bin11.planeRows;
}
size_t FocusOutputPixels(const PairFrameGeometry& g) {
    return g.lineWidth * g.focusRows;
}

void ConvertPairFrameBin44(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry) {
    const size_t quarter = geometry.lineWidth / 4;
    ConvertBinned(frame, lead, geometry, geometry.bin44, quarter,
                  [quarter](const uint16_t* f, const uint16_t* g, uint16_t* out) {
                      for (size_t k = 0; k < quarter; ++k) {
                          const uint16_t left = Saturate(uint32_t{f[2 * k]} + g[2 * k]);
                          const uint16_t right = Saturate(uint32_t{f[2 * k + 1]} + g[2 * k + 1]);
                          out[k] = Saturate(uint32_t{left} + right);
                      }
                  });
}

void ConvertPairFrameBin22(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry) {
    const size_t half = geometry.Half();
    ConvertBinned(frame, lead, geometry, geometry.bin22, half,
                  [half](const uint16_t* f, const uint16_t* g, uint16_t* out) {
                      for (size_t c = 0; c < half; ++c) {
                          out[c] = Saturate(uint32_t{f[c]} + g[c]);
                      }
                  });
}

void ConvertPairFrameBin11(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry) {
    const FullPlanes& planes = geometry.bin11;
    const PlaneReader reader{frame + 2 * lead, geometry, planes.rows};
    const size_t width = geometry.lineWidth;
    const size_t half = geometry.Half();
    const size_t n = planes.planeRows;
    TempBuffer output(width * 2 * n);
    std::vector<uint16_t> p1(half), p2(half), p3(half), p4(half);
    for (size_t i = 0; i < n; ++i) {
        reader.Row(planes.evenRowsEvenColumns, n, false, i, p1.data());
        reader.Row(planes.oddRowsEvenColumns, n, true, i, p2.data());
        reader.Row(planes.evenRowsOddColumns, n, true, i, p3.data());
        reader.Row(planes.oddRowsOddColumns, n, false, i, p4.data());
        uint16_t* even = output.Data() + 2 * i * width;
        uint16_t* odd = even + width;
        for (size_t c = 0; c < half; ++c) {
            even[2 * c] = p1[c];
            even[2 * c + 1] = p3[c];
            odd[2 * c] = p2[c];
            odd[2 * c + 1] = p4[c];
        }
    }
    std::memcpy(frame, output.Data(), 2 * output.Size());
}

void ConvertPairFrameFocus(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry) {
    const uint8_t* input = frame + 2 * lead;
    const size_t width = geometry.lineWidth;
    const size_t half = geometry.Half();
    // Row r is read whole before it is written: it starts lead samples ahead of its output.
    std::vector<uint16_t> line(width);
    for (size_t r = 0; r < geometry.focusRows; ++r) {
        ReadSplitLine(input, geometry.split, half, geometry.focusRows, 2 * r, 0, half, line.data());
        ReadSplitLine(input, geometry.split, half, geometry.focusRows, 2 * r + 1, 0, half,
                      line.data() + half);
        std::memcpy(frame + 2 * r * width, line.data(), 2 * width);
    }
}

}  // namespace celvix::conversion
