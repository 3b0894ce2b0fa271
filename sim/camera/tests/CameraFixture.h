#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/SimulatedCamera.h"
#include "sim/camera/UsbHost.h"

namespace celvix::sim::testing {

// Packets of a frame as the program computes them: whole packets, the last one padded; the
// fill value counts the shortfall in samples plus 16 (new layout) or in bytes (old layout).
struct Packets {
    uint32_t count = 0;
    uint32_t patch = 0;
};

inline Packets PacketsFor(const RegisterSettings& r, uint32_t packetSize, RegisterLayout layout) {
    uint32_t total = 2u * r.lineSize * r.lineCount + 2u * r.leadPixels;
    Packets p;
    p.count = total / packetSize + (total % packetSize != 0 ? 1 : 0);
    uint32_t shortfall = p.count * packetSize - total;
    p.patch = layout == RegisterLayout::New ? shortfall / 2 + 16 : shortfall;
    return p;
}

// A camera in virtual time, plugged in and opened by a host.
class CameraTest : public ::testing::Test {
  protected:
    void Open(const char* productId) {
        const ProductProfile* profile = FindProfile(productId);
        ASSERT_TRUE(profile);
        Open(*profile);
    }

    // A camera of this profile, which must outlive it.
    void Open(const ProductProfile& profile) {
        camera = SimulatedCamera::Create(profile);
        ASSERT_TRUE(camera);
        ASSERT_NE(camera->Attach(), winusb::kNoDevice);
        host = std::make_unique<UsbHost>(camera->Profile().interfaceClass, 0,
                                         std::vector<uint8_t>{0x01, 0x81, camera->Profile().bulkInPipe});
        ASSERT_TRUE(host->IsOpen());
    }

    void TearDown() override {
        host.reset();
        winusb::DetachAll();
    }

    uint8_t BulkPipe() const { return camera->Profile().bulkInPipe; }

    // Sends the block for these settings with the fill value of `packetSize`; returns the count.
    uint32_t SendRegisters(RegisterSettings r, uint32_t packetSize) {
        Packets packets = PacketsFor(r, packetSize, camera->Profile().layout);
        r.packetPatch = static_cast<uint16_t>(packets.patch);
        auto block = r.Encode();
        EXPECT_TRUE(host->VendorOut(kRequestRegisterBlock, block));
        return packets.count;
    }

    bool StartExposure() {
        const uint8_t start[] = {kExposureStartByte};
        return host->VendorOut(kRequestExposureStart, start);
    }

    bool Command(std::vector<uint8_t> bytes) { return host->InterruptOut(bytes); }

    // `count` reads of `packetSize` bytes; every read must bring a whole packet.
    std::vector<uint8_t> ReadPackets(uint32_t packetSize, uint32_t count) {
        std::vector<uint8_t> frame(static_cast<size_t>(packetSize) * count);
        for (uint32_t i = 0; i < count; ++i) {
            ULONG done = 0;
            std::span<uint8_t> packet(frame.data() + static_cast<size_t>(i) * packetSize, packetSize);
            EXPECT_TRUE(host->BulkIn(BulkPipe(), packet, &done))
                << "packet " << i << ", error " << GetLastError();
            EXPECT_EQ(done, packetSize) << "packet " << i;
        }
        return frame;
    }

    // True when a read with a short time-out finds nothing more to read.
    bool NothingLeftToRead() {
        host->SetTimeout(BulkPipe(), 1000);
        std::vector<uint8_t> probe(512);
        ULONG done = 0;
        bool read = host->BulkIn(BulkPipe(), probe, &done);
        DWORD error = GetLastError();
        host->SetTimeout(BulkPipe(), 0);
        return !read && error == ERROR_SEM_TIMEOUT && done == 0;
    }

    clock::VirtualTimeScope time{1'000'000};
    std::shared_ptr<SimulatedCamera> camera;
    std::unique_ptr<UsbHost> host;
};

}  // namespace celvix::sim::testing
