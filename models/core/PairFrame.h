#pragma once

#include <cstddef>
#include <cstdint>

// Frames whose sent rows carry pairs of samples (A, B): the pairs are split into lines, the
// lines cut into planes of half the line width, some planes turned upside down, and the planes
// combined into the image. One geometry record per camera model drives every step.
namespace celvix::conversion {

enum class PairSplit : uint8_t {
    // line 2r pixel j = A_j, line 2r + 1 pixel j = B_j
    Alternate,
    // B_j goes to position j + 1 and A_j to position W + j of the run of both lines, in order
    // of j: line 2r starts with a zero, and line 2r + 1 starts with B_(W-1), written over A_0.
    Shifted,
};

struct PlaneOrigin {
    size_t x = 0;
    size_t y = 0;
};

// 4 x 4 and 2 x 2 binning: planes F (turned upside down) and G, added.
struct BinnedPlanes {
    size_t rows = 0;        // sent rows R, each of W pairs
    size_t splitLines = 0;  // lines of the split image; those from 2R on are zero
    size_t planeRows = 0;   // N
    PlaneOrigin flipped;    // F
    PlaneOrigin upright;    // G
};

// Full resolution: four planes woven into a mosaic of W x 2N.
struct FullPlanes {
    size_t rows = 0;
    size_t splitLines = 0;
    size_t planeRows = 0;
    PlaneOrigin evenRowsEvenColumns;  // P1
    PlaneOrigin oddRowsEvenColumns;   // P2, upside down
    PlaneOrigin evenRowsOddColumns;   // P3, upside down
    PlaneOrigin oddRowsOddColumns;    // P4
};

struct PairFrameGeometry {
    size_t lineWidth = 0;  // W
    PairSplit split = PairSplit::Alternate;
    BinnedPlanes bin44;
    BinnedPlanes bin22;
    FullPlanes bin11;
    size_t focusRows = 0;  // sent rows of the focus strip, each of W / 2 pairs

    size_t Half() const { return lineWidth / 2; }
};

inline constexpr PairFrameGeometry kZev52Geometry{
    .lineWidth = 3328,
    .split = PairSplit::Alternate,
    .bin44 = {.rows = 585, .splitLines = 1170, .planeRows = 1160, .flipped = {0, 9}, .upright = {1664, 4}},
    .bin22 = {.rows = 1170, .splitLines = 2340, .planeRows = 2320, .flipped = {0, 14}, .upright = {1664, 8}},
    .bin11 = {.rows = 2340,
              .splitLines = 4680,
              .planeRows = 2320,
              .evenRowsEvenColumns = {1664, 14},
              .oddRowsEvenColumns = {0, 8},
              .evenRowsOddColumns = {1, 2348},
              .oddRowsOddColumns = {1664, 2354}},
    .focusRows = 1170,
};

inline constexpr PairFrameGeometry kZev34Geometry{
    .lineWidth = 2816,
    .split = PairSplit::Shifted,
    // One line more than the rows give: the flipped plane's first row is that zero line.
    .bin44 = {.rows = 495, .splitLines = 991, .planeRows = 985, .flipped = {0, 6}, .upright = {1408, 4}},
    .bin22 = {.rows = 991, .splitLines = 1982, .planeRows = 1970, .flipped = {0, 12}, .upright = {1408, 4}},
    .bin11 = {.rows = 1982,
              .splitLines = 3964,
              .planeRows = 1970,
              .evenRowsEvenColumns = {1408, 4},
              .oddRowsEvenColumns = {0, 12},
              .evenRowsOddColumns = {1, 1994},
              .oddRowsOddColumns = {1408, 1986}},
    .focusRows = 991,
};

// 4 x 4: W/4 x N pixels, each the clipped sum of two neighbouring pixels of F + G.
void ConvertPairFrameBin44(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry);
// 2 x 2: F + G, W/2 x N pixels.
void ConvertPairFrameBin22(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry);
// 1 x 1: row 2i = P1 and P3 alternating, row 2i + 1 = P2 and P4; W x 2N pixels.
void ConvertPairFrameBin11(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry);
// Focus strip: each sent row of W/2 pairs becomes one line of W pixels, split as above with
// the line's halves in place of the two lines.
void ConvertPairFrameFocus(uint8_t* frame, size_t lead, const PairFrameGeometry& geometry);

}  // namespace celvix::conversion
