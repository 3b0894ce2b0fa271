#include "models/core/TempBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <new>

namespace celvix::conversion {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

TempBuffer::TempBuffer(size_t samples) : samples_(samples) {
    if (samples > (std::numeric_limits<size_t>::max() - 2 * kHugePage) / 2) {
        throw std::bad_alloc();
    }
    const size_t bytes = samples * 2;
    if (bytes < kHugePage) {
        heap_ = std::make_unique_for_overwrite<uint16_t[]>(samples == 0 ? 1 : samples);
        data_ = heap_.get();
        return;
    }
    // One spare huge page, so the buffer can start on a huge-page boundary.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    mappedBytes_ = rounded + kHugePage;
    mapping_ = mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapping_);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);  // a hint: works without it
    data_ = reinterpret_cast<uint16_t*>(aligned);
}

TempBuffer::~TempBuffer() {
    if (mapping_ != nullptr) {
        munmap(mapping_, mappedBytes_);
    }
}

}  // namespace celvix::conversion
