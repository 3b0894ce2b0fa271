#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace celvix::conversion {

// A temporary image of 16-bit samples that lives for one conversion. Large ones are mapped
// with huge pages where the system allows, so a frame-sized buffer does not cost thousands
// of page faults on every call. Throws std::bad_alloc when the memory cannot be had.
class TempBuffer {
  public:
    explicit TempBuffer(size_t samples);
    ~TempBuffer();
    TempBuffer(const TempBuffer&) = delete;
    TempBuffer& operator=(const TempBuffer&) = delete;

    uint16_t* Data() { return data_; }
    const uint16_t* Data() const { return data_; }
    size_t Size() const { return samples_; }

  private:
    std::unique_ptr<uint16_t[]> heap_;  // small buffers
    void* mapping_ = nullptr;           // large buffers
    size_t mappedBytes_ = 0;
    uint16_t* data_ = nullptr;
    size_t samples_ = 0;
};

}  // namespace celvix::conversion
