/*
 * Maps the 64-byte register block to named fields at fixed offsets, big-endian for multi-byte
 * values, and back again. Decode and Encode use the same offsets, so encoding decoded settings
 * gives the original block with the unmapped bytes zeroed. The size helpers turn the decoded
 * geometry into the byte counts of the frame a camera sends.
 */
#include "sim/camera/RegisterSettings.h"

namespace celvix::sim {
namespace {

uint16_t Read16(std::span<const uint8_t, kRegisterBlockSize> block, size_t at) {
    // The shift promotes to int before the OR, so the high byte is kept.
    return static_cast<uint16_t>(block[at] << 8 | block[at + 1]);
}

void Write16(std::array<uint8_t, kRegisterBlockSize>& block, size_t at, uint16_t value) {
    block[at] = static_cast<uint8_t>(value >> 8);
    block[at + 1] = static_cast<uint8_t>(value);
}

}  // namespace

RegisterSettings RegisterSettings::Decode(std::span<const uint8_t, kRegisterBlockSize> block) {
    RegisterSettings r;
    r.gain = block[0];
    r.offset = block[1];
    // Three bytes give at most 16,777,215 ms; Encode keeps only these 24 bits of exposureMs.
    r.exposureMs = static_cast<uint32_t>(block[2]) << 16 | static_cast<uint32_t>(block[3]) << 8 | block[4];
    r.hBin = block[5];
    r.vBin = block[6];
    r.lineSize = Read16(block, 7);
    r.lineCount = Read16(block, 9);
    r.skipTop = Read16(block, 11);
    r.skipBottom = Read16(block, 13);
    r.reg15 = Read16(block, 15);
    r.packetPatch = Read16(block, 17);
    r.reg19 = Read16(block, 19);
    r.reg22 = block[22];
    r.fineTone = Read16(block, 29);
    r.reg32 = block[32];
    r.readoutSpeed = block[33];
    r.reg35 = block[35];
    r.shortExposure = block[36];
    r.reg37 = block[37];
    r.clamp = block[38];
    r.reg42 = block[42];
    r.reg46 = block[46];
    r.leadPixels = Read16(block, 47);
    r.shutterMode = block[51];
    r.reg52 = block[52];
    // Byte 53 holds two 4-bit fields; Encode masks each back to 4 bits.
    r.reg53High = block[53] >> 4;
    r.motorHeating = block[53] & 0x0F;
    r.reg57 = block[57];
    r.reg58 = block[58];
    r.reg63 = block[63];
    return r;
}

std::array<uint8_t, kRegisterBlockSize> RegisterSettings::Encode() const {
    std::array<uint8_t, kRegisterBlockSize> block{};
    block[0] = gain;
    block[1] = offset;
    block[2] = static_cast<uint8_t>(exposureMs >> 16);
    block[3] = static_cast<uint8_t>(exposureMs >> 8);
    block[4] = static_cast<uint8_t>(exposureMs);
    block[5] = hBin;
    block[6] = vBin;
    Write16(block, 7, lineSize);
    Write16(block, 9, lineCount);
    Write16(block, 11, skipTop);
    Write16(block, 13, skipBottom);
    Write16(block, 15, reg15);
    Write16(block, 17, packetPatch);
    Write16(block, 19, reg19);
    block[22] = reg22;
    Write16(block, 29, fineTone);
    block[32] = reg32;
    block[33] = readoutSpeed;
    block[35] = reg35;
    block[36] = shortExposure;
    block[37] = reg37;
    block[38] = clamp;
    block[42] = reg42;
    block[46] = reg46;
    Write16(block, 47, leadPixels);
    block[51] = shutterMode;
    block[52] = reg52;
    block[53] = static_cast<uint8_t>((reg53High & 0x0F) << 4 | (motorHeating & 0x0F));
    block[57] = reg57;
    block[58] = reg58;
    block[63] = reg63;
    return block;
}

uint64_t RegisterSettings::PayloadBytes() const {
    // 64-bit arithmetic keeps 65535 x 65535 samples from overflowing; 8 lead pixels and 100 x 50
    // lines give 10,016 bytes.
    return 2 * (static_cast<uint64_t>(leadPixels) + static_cast<uint64_t>(lineSize) * lineCount);
}

uint64_t RegisterSettings::PaddingBytes(RegisterLayout layout) const {
    if (layout == RegisterLayout::Old) {
        return packetPatch;
    }
    // In the new layout a patch of 20 gives 2 * 4 = 8 bytes, and 16 or less gives none.
    return packetPatch > 16 ? 2 * static_cast<uint64_t>(packetPatch - 16) : 0;
}

}  // namespace celvix::sim
