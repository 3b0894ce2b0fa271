#pragma once

// The 64-byte register block a camera receives with request 0xB5, decoded. Multi-byte values
// travel most significant byte first.

#include <array>
#include <cstdint>
#include <span>

#include "sim/camera/ProductProfiles.h"

namespace celvix::sim {

inline constexpr size_t kRegisterBlockSize = 64;

struct RegisterSettings {
    uint8_t gain = 0;
    uint8_t offset = 0;
    uint32_t exposureMs = 0;  // 24 bits on the wire
    uint8_t hBin = 0;
    uint8_t vBin = 0;  // 99: strip readout
    uint16_t lineSize = 0;
    uint16_t lineCount = 0;
    uint16_t skipTop = 0;
    uint16_t skipBottom = 0;
    uint16_t reg15 = 0;
    uint16_t packetPatch = 0;  // padding of the last packet, counted as the layout says
    uint16_t reg19 = 0;
    uint8_t reg22 = 0;
    uint16_t fineTone = 0;
    uint8_t reg32 = 0;
    uint8_t readoutSpeed = 0;  // 0 normal, 1 high, 2 slowest
    uint8_t reg35 = 0;
    uint8_t shortExposure = 0;
    uint8_t reg37 = 0;
    uint8_t clamp = 0;
    uint8_t reg42 = 0;
    uint8_t reg46 = 0;
    uint16_t leadPixels = 0;
    uint8_t shutterMode = 0;  // 1: shutter kept closed (dark frame)
    uint8_t reg52 = 0;
    uint8_t motorHeating = 0;  // 4 bits
    uint8_t reg53High = 0;     // 4 bits
    uint8_t reg57 = 0;
    uint8_t reg58 = 0;
    uint8_t reg63 = 0;

    static RegisterSettings Decode(std::span<const uint8_t, kRegisterBlockSize> block);
    // The block that decodes to these settings; bytes without a field are 0.
    std::array<uint8_t, kRegisterBlockSize> Encode() const;

    // Bytes of lead pixels and image, two per sample.
    uint64_t PayloadBytes() const;
    // Bytes the camera appends so the frame fills whole packets: the new layout counts the fill
    // in samples plus 16, the old one in bytes.
    uint64_t PaddingBytes(RegisterLayout layout) const;

    bool operator==(const RegisterSettings&) const = default;
};

}  // namespace celvix::sim
