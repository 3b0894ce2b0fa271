#pragma once

// A stand-in for the USB transport in the download tests: a shared library with the transport's
// exports whose frame read delivers packets on the program clock as a script says, waits for
// ever for packets the camera never sends, and ends at once (zeros for the rest, result 0)
// when the device is closed. Tests point "ZEVUSB.dll" at it.

#include <cstdint>
#include <string>
#include <vector>

#define SCRIPTED_TRANSPORT_API __attribute__((visibility("default")))

namespace celvix::scripted {

inline constexpr uint32_t kAllPackets = UINT32_MAX;

// When the camera sends each packet of a frame, counted from the start of the read.
struct FrameScript {
    uint64_t firstPacketMs = 0;
    uint64_t packetIntervalMs = 0;
    // The camera sends this many packets, then nothing more.
    uint32_t packetsSent = kAllPackets;
    // After the last packet sent, the read fails at once instead of waiting.
    bool failWhenStopped = false;
};

struct FrameRead {
    std::string id;
    uint32_t packetSize = 0;
    uint32_t packetCount = 0;
    const uint8_t* buffer = nullptr;
    uint64_t startMs = 0;
    uint64_t endMs = 0;  // 0 while the read runs
    uint8_t result = 0;
};

// Open, close, check and interrupt writes, in order.
struct DeviceCall {
    std::string function;
    std::string id;
    std::vector<uint8_t> bytes;
    uint64_t atMs = 0;
};

SCRIPTED_TRANSPORT_API void Reset();
SCRIPTED_TRANSPORT_API void SetFrameScript(const FrameScript& script);
SCRIPTED_TRANSPORT_API std::vector<FrameRead> Reads();
SCRIPTED_TRANSPORT_API std::vector<DeviceCall> Calls();
// Byte `offset` of packet `packet` as the camera sends it (never 0).
SCRIPTED_TRANSPORT_API uint8_t PacketByte(uint32_t packet, uint32_t offset);
// The absolute path of the library, for celvix::library::SetOverride.
SCRIPTED_TRANSPORT_API std::string LibraryPath();

}  // namespace celvix::scripted
