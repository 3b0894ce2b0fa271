#include "models/core/PairFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "models/core/Kernels.h"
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

// Reads `count` pixels from column x of one line of the split image, given the sent row that
// holds the line (`pairs` pairs), or null for a line past the sent rows (all zero).
void ReadSplitLine(const uint8_t* row, PairSplit split, size_t pairs, bool second, size_t x, size_t count,
                   uint16_t* out) {
    if (row == nullptr) {
        std::memset(out, 0, 2 * count);
        return;
    }
    if (split == PairSplit::Shifted && x == 0 && count > 0) {
        // Column 0 holds no A or B of its own column: a zero, or the row's last B.
        *out++ = second ? LoadBigEndian(row, 2 * pairs - 1) : uint16_t{0};
        ++x;
        --count;
    }
    // Sample of column j: A_j / B_j (alternate), B_(j-1) / A_j (shifted).
    size_t first = 2 * x;
    if (split == PairSplit::Alternate) {
        first += second ? 1 : 0;
    } else if (!second) {
        first -= 1;
    }
    SwapEveryOther(row + 2 * first, out, count);
}

// The sent rows of a frame converted in place, step by step: step s writes its output right
// behind the output of step s - 1, from the start of the frame. A row that a step is about to
// overwrite while later steps still read it is first moved aside; the others are read where
// they lie. So the output needs no frame-sized buffer, only room for the rows moved aside.
class SentRows {
  public:
    SentRows(uint8_t* frame, size_t lead, size_t rows, size_t rowSamples)
        : frame_(frame), lead_(lead), rowSamples_(rowSamples), lastRead_(rows, kNever), where_(rows) {
        for (size_t r = 0; r < rows; ++r) {
            where_[r] = frame + 2 * (lead + r * rowSamples);
        }
    }

    size_t Rows() const { return where_.size(); }

    // Declares a read of row r at step s; all reads are declared before Plan.
    void ReadAt(size_t r, size_t step) {
        if (r < Rows() && (lastRead_[r] == kNever || step > lastRead_[r])) {
            lastRead_[r] = step;
        }
    }

    // Output of outputSamples per step: finds the rows to move aside and takes room for them.
    void Plan(size_t outputSamples) {
        outputSamples_ = outputSamples;
        for (size_t r = 0; r < Rows(); ++r) {
            // The first step whose output reaches into row r.
            const size_t firstOverwrite = (lead_ + r * rowSamples_) / outputSamples;
            if (lastRead_[r] != kNever && lastRead_[r] > firstOverwrite) {
                moves_.push_back({firstOverwrite, r});
            }
        }
        std::sort(moves_.begin(), moves_.end());
        aside_ = std::make_unique<TempBuffer>(moves_.size() * rowSamples_);
    }

    // Before step s writes: moves aside the rows its output will cover and later steps read.
    void BeforeWriting(size_t step) {
        for (; nextMove_ < moves_.size() && moves_[nextMove_].step == step; ++nextMove_) {
            uint8_t* slot = reinterpret_cast<uint8_t*>(aside_->Data() + nextMove_ * rowSamples_);
            std::memcpy(slot, where_[moves_[nextMove_].row], 2 * rowSamples_);
            where_[moves_[nextMove_].row] = slot;
        }
    }

    const uint8_t* Row(size_t r) const { return r < Rows() ? where_[r] : nullptr; }
    uint8_t* Output(size_t step) const { return frame_ + 2 * step * outputSamples_; }

  private:
    static constexpr size_t kNever = SIZE_MAX;
    struct Move {
        size_t step;
        size_t row;
        bool operator<(const Move& other) const { return step < other.step; }
    };

    uint8_t* frame_;
    size_t lead_;
    size_t rowSamples_;
    size_t outputSamples_ = 1;
    std::vector<size_t> lastRead_;
    std::vector<const uint8_t*> where_;
    std::vector<Move> moves_;
    size_t nextMove_ = 0;
    std::unique_ptr<TempBuffer> aside_;
};

// One plane of the split image, row i read upside down when flipped.
struct Plane {
    PlaneOrigin origin;
    bool flipped;

    size_t Line(size_t i, size_t planeRows) const { return origin.y + (flipped ? planeRows - 1 - i : i); }
};

// Converts plane row after plane row: step i reads row i of every plane, then `combine` writes
// the step's output.
template <size_t kPlanes, class Combine>
void ConvertPlanes(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry, size_t rows,
                   size_t planeRows, const Plane (&planes)[kPlanes], size_t outputSamples, Combine combine) {
    const size_t width = geometry.lineWidth;
    const size_t half = geometry.Half();
    SentRows sent(frame, lead, rows, 2 * width);
    for (size_t i = 0; i < planeRows; ++i) {
        for (const Plane& plane : planes) {
            sent.ReadAt(plane.Line(i, planeRows) / 2, i);
        }
    }
    sent.Plan(outputSamples);
    std::vector<uint16_t> scratch(kPlanes * half);
    uint16_t* planeRow[kPlanes];
    for (size_t p = 0; p < kPlanes; ++p) {
        planeRow[p] = scratch.data() + p * half;
    }
    for (size_t i = 0; i < planeRows; ++i) {
        for (size_t p = 0; p < kPlanes; ++p) {
            const size_t line = planes[p].Line(i, planeRows);
            ReadSplitLine(sent.Row(line / 2), geometry.split, width, line % 2 == 1, planes[p].origin.x, half,
                          planeRow[p]);
        }
        sent.BeforeWriting(i);
        combine(planeRow, sent.Output(i));
    }
}

}  // namespace

void ConvertPairFrameBin44(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry) {
    const BinnedPlanes& b = geometry.bin44;
    const size_t quarter = geometry.lineWidth / 4;
    const Plane planes[] = {{b.flipped, true}, {b.upright, false}};
    ConvertPlanes(
        frame, lead, geometry, b.rows, b.planeRows, planes, quarter,
        [quarter](uint16_t* const* row, uint8_t* out) { AddPairsClipped(row[0], row[1], out, quarter); });
}

void ConvertPairFrameBin22(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry) {
    const BinnedPlanes& b = geometry.bin22;
    const size_t half = geometry.Half();
    const Plane planes[] = {{b.flipped, true}, {b.upright, false}};
    ConvertPlanes(frame, lead, geometry, b.rows, b.planeRows, planes, half,
                  [half](uint16_t* const* row, uint8_t* out) { AddClipped(row[0], row[1], out, half); });
}

void ConvertPairFrameBin11(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry) {
    const FullPlanes& f = geometry.bin11;
    const size_t width = geometry.lineWidth;
    const size_t half = geometry.Half();
    const Plane planes[] = {{f.evenRowsEvenColumns, false},
                            {f.oddRowsEvenColumns, true},
                            {f.evenRowsOddColumns, true},
                            {f.oddRowsOddColumns, false}};
    // A step writes two mosaic rows: P1 and P3 woven, then P2 and P4.
    ConvertPlanes(frame, lead, geometry, f.rows, f.planeRows, planes, 2 * width,
                  [half, width](uint16_t* const* row, uint8_t* out) {
                      Interleave(row[0], row[2], out, half);
                      Interleave(row[1], row[3], out + 2 * width, half);
                  });
}

void ConvertPairFrameFocus(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry) {
    const uint8_t* input = frame + 2 * lead;
    const size_t width = geometry.lineWidth;
    const size_t half = geometry.Half();
    // Row r is split aside before it is written: it starts only lead samples behind its output.
    std::vector<uint16_t> a(half), b(half);
    for (size_t r = 0; r < geometry.focusRows; ++r) {
        SwapPairs(input + 2 * r * width, a.data(), b.data(), half);
        uint8_t* line = frame + 2 * r * width;
        if (geometry.split == PairSplit::Alternate) {
            std::memcpy(line, a.data(), 2 * half);
            std::memcpy(line + 2 * half, b.data(), 2 * half);
        } else {
            // 0, B_0 ... B_(W/2-2) | B_(W/2-1), A_1 ... A_(W/2-1)
            StoreSample(line, 0, 0);
            std::memcpy(line + 2, b.data(), 2 * (half - 1));
            StoreSample(line, half, b[half - 1]);
            std::memcpy(line + 2 * (half + 1), a.data() + 1, 2 * (half - 1));
        }
    }
}

}  // namespace celvix::conversion
