#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace celvix::sim {

// Writes samples as the cameras send them, most significant byte first, into a transfer
// buffer; refuses to write past it.
class RawWriter {
  public:
    explicit RawWriter(std::span<uint8_t> bytes) : bytes_(bytes) {}

    size_t Capacity() const { return bytes_.size() / 2; }

    // Every encoder states the samples it writes first; Put then needs no check of its own.
    void Require(size_t samples) {
        if (samples > Capacity()) {
            throw std::length_error("raw frame does not fit the transfer buffer");
        }
        required_ = samples;
    }

    void Put(size_t index, uint16_t value) {
        assert(index < required_);
        bytes_[2 * index] = static_cast<uint8_t>(value >> 8);
        bytes_[2 * index + 1] = static_cast<uint8_t>(value & 0xFF);
    }

  private:
    std::span<uint8_t> bytes_;
    size_t required_ = 0;
};

}  // namespace celvix::sim
