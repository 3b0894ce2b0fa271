#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace celvix::conversion {

// Frames are byte buffers of 16-bit samples with no alignment promise, so every access goes
// through memcpy (one plain load or store once compiled).
inline uint16_t LoadSample(const uint8_t* bytes, size_t index) {
    uint16_t value;
    std::memcpy(&value, bytes + 2 * index, sizeof value);
    return value;
}

inline void StoreSample(uint8_t* bytes, size_t index, uint16_t value) {
    std::memcpy(bytes + 2 * index, &value, sizeof value);
}

// The camera sends each sample most significant byte first; the image is stored least
// significant byte first.
inline uint16_t SwapBytes(uint16_t value) {
    return static_cast<uint16_t>(value << 8 | value >> 8);
}

inline uint16_t LoadBigEndian(const uint8_t* bytes, size_t index) {
    return SwapBytes(LoadSample(bytes, index));
}

// Sums of 16-bit samples are made in 32 bits and clipped to the largest pixel value.
inline uint16_t Saturate(uint32_t sum) {
    return sum > 0xFFFFu ? uint16_t{0xFFFF} : static_cast<uint16_t>(sum);
}

}  // namespace celvix::conversion
