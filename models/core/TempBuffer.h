#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace celvix::conversion {

// A temporary image of 16-bit samples that lives for one conversion, from the ordinary heap: the
// allocator keeps a freed frame-sized block for the next call, so converting frame after frame
// does not fault fresh pages in every time. Throws std::bad_alloc when the memory cannot be had.
class TempBuffer {
  public:
    explicit TempBuffer(size_t samples);

    uint16_t* Data() { return data_.get(); }
    const uint16_t* Data() const { return data_.get(); }
    size_t Size() const { return samples_; }

  private:
    std::unique_ptr<uint16_t[]> data_;
    size_t samples_ = 0;
};

}  // namespace celvix::conversion
