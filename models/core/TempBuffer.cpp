#include "models/core/TempBuffer.h"

#include <new>

namespace celvix::conversion {

namespace {
// Far above any frame (the capture buffer holds 35 MB): a larger request comes from a geometry
// no buffer can hold, and is refused rather than tried.
constexpr size_t kMaxSamples = size_t{1} << 29;
}  // namespace

TempBuffer::TempBuffer(size_t samples) : samples_(samples) {
    if (samples > kMaxSamples) {
        throw std::bad_alloc();
    }
    data_ = std::make_unique_for_overwrite<uint16_t[]>(samples == 0 ? 1 : samples);
}

}  // namespace celvix::conversion
