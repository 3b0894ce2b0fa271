#pragma once

#include <cstddef>
#include <functional>

namespace celvix {

// Frame-sized work is split into bands of consecutive items (rows or pixels) that OpenCV's worker
// threads run at once. Each band writes only its own part of the result, so the result does not
// depend on how many threads ran or in which order the bands finished.

// A band holds at least this much input, so small pictures stay on the calling thread.
inline constexpr size_t kMinBandBytes = 256 * 1024;
// Several bands per core, so a core that another program holds up delays little of the work.
inline constexpr int kMaxBands = 64;

// The number of bands for `items` items of `bytesPerItem` input bytes each: 1 to kMaxBands, and
// never more than there are items.
int BandCount(size_t items, size_t bytesPerItem);

// Runs body(band, begin, end) once for each of `bands` bands over [0, items): band k covers
// items x k / bands up to items x (k + 1) / bands. Returns when every band is done.
void ForEachBand(size_t items, int bands,
                 const std::function<void(int band, size_t begin, size_t end)>& body);

// Runs body(begin row, end row) over [0, rows) in BandCount(rows, bytesPerRow) bands.
void ForEachRowBand(int rows, size_t bytesPerRow, const std::function<void(int begin, int end)>& body);

}  // namespace celvix
