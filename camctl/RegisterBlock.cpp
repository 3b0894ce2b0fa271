// The 64-byte register block that sets up the camera's next exposure and frame readout.

#include <algorithm>
#include <array>
#include <cstdint>

#include "camctl/ZevCam.h"

namespace {

constexpr uint8_t kRequestRegisterBlock = 0xB5;
constexpr size_t kRegisterBlockSize = 64;
constexpr uint64_t kLargestTransfer = UINT32_MAX;
constexpr uint64_t kLargestPatch = UINT16_MAX;  // the fill value travels in 16 bits

// The two layouts differ only in how the fill of the last packet is counted: the new one in
// 16-bit pixels plus 16, the old one in bytes.
enum class Layout { New, Old };

struct PacketPlan {
    uint32_t count = 0;
    uint32_t patch = 0;
};

// Packets of the frame: lead pixels and image, two bytes per pixel, padded to whole packets.
// A plan that the 32-bit transfer size or the 16-bit fill field cannot carry is refused.
bool PlanPackets(const CcdSettings& settings, uint32_t packetSize, Layout layout, PacketPlan& plan) {
    if (packetSize == 0) {
        return false;
    }
    const uint64_t total =
        2 * uint64_t{settings.LineSize} * settings.LineCount + 2 * uint64_t{settings.LeadPixels};
    const uint64_t count = total / packetSize + (total % packetSize != 0 ? 1 : 0);
    const uint64_t padded = count * packetSize;
    if (padded > kLargestTransfer) {
        return false;
    }
    const uint64_t shortfall = padded - total;
    const uint64_t patch = layout == Layout::New ? shortfall / 2 + 16 : shortfall;
    if (patch > kLargestPatch) {
        return false;
    }
    plan.count = static_cast<uint32_t>(count);
    plan.patch = static_cast<uint32_t>(patch);
    return true;
}

void Put16(std::array<uint8_t, kRegisterBlockSize>& block, size_t at, uint32_t value) {
    block[at] = static_cast<uint8_t>(value >> 8);
    block[at + 1] = static_cast<uint8_t>(value);
}

std::array<uint8_t, kRegisterBlockSize> PackBlock(const CcdSettings& settings, uint32_t packetPatch) {
    std::array<uint8_t, kRegisterBlockSize> block{};  // bytes without a field stay zero
    const uint32_t exposure = std::min(settings.Exposure, kLargestExposureMs);
    block[0] = settings.Gain;
    block[1] = settings.Offset;
    block[2] = static_cast<uint8_t>(exposure >> 16);
    block[3] = static_cast<uint8_t>(exposure >> 8);
    block[4] = static_cast<uint8_t>(exposure);
    block[5] = settings.HBin;
    block[6] = settings.VBin;
    Put16(block, 7, settings.LineSize);
    Put16(block, 9, settings.LineCount);
    Put16(block, 11, settings.SkipTop);
    Put16(block, 13, settings.SkipBottom);
    Put16(block, 15, settings.Reg15);
    Put16(block, 17, packetPatch);
    Put16(block, 19, settings.Reg19);
    block[22] = settings.Reg22;
    Put16(block, 29, settings.FineTone);
    block[32] = settings.Reg32;
    block[33] = settings.ReadoutSpeed;
    block[35] = settings.Reg35;
    block[36] = settings.ShortExposure;
    block[37] = settings.Reg37;
    block[38] = settings.Clamp;
    block[42] = settings.Reg42;
    block[46] = settings.Reg46;
    Put16(block, 47, settings.LeadPixels);
    block[51] = settings.ShutterMode;
    block[52] = settings.Reg52;
    block[53] = static_cast<uint8_t>(((settings.Reg53High & 0x0F) << 4) | (settings.MotorHeating & 0x0F));
    block[57] = settings.Reg57;
    block[58] = settings.Reg58;
    block[63] = settings.Reg63;
    return block;
}

uint8_t SendRegisterBlock(const char* id, const CcdSettings& settings, uint32_t packetSize,
                          uint32_t* packetCount, uint32_t* packetPatch, Layout layout) {
    PacketPlan plan;
    const bool planned = PlanPackets(settings, packetSize, layout, plan);
    if (packetCount != nullptr) {
        *packetCount = plan.count;
    }
    if (packetPatch != nullptr) {
        *packetPatch = plan.patch;
    }
    if (!planned) {
        return 0;
    }
    std::array<uint8_t, kRegisterBlockSize> block = PackBlock(settings, plan.patch);
    return vendTXD(id, kRequestRegisterBlock, static_cast<uint8_t>(block.size()), block.data());
}

}  // namespace

uint8_t sendRegisterZEVTECNew(const char* id, CcdSettings settings, uint32_t packetSize,
                              uint32_t* packetCount, uint32_t* packetPatch) {
    return SendRegisterBlock(id, settings, packetSize, packetCount, packetPatch, Layout::New);
}

uint8_t sendRegisterZEVTECOld(const char* id, CcdSettings settings, uint32_t packetSize,
                              uint32_t* packetCount, uint32_t* packetPatch) {
    return SendRegisterBlock(id, settings, packetSize, packetCount, packetPatch, Layout::Old);
}
