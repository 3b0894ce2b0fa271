#pragma once

// Simulated cameras plugged into the device registry, and the transport talking to them in
// virtual time. Every test ends with all slots closed and checks that nothing leaked.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/SimulatedCamera.h"
#include "usb/ProductTable.h"
#include "usb/ZevUsb.h"

namespace celvix::usb::testing {

// A simulated camera seen through a tap that can fail a chosen bulk read and tells the test
// about each one before it reaches the camera.
class TappedCamera : public winusb::Device {
  public:
    explicit TappedCamera(std::shared_ptr<sim::SimulatedCamera> camera) : camera_(std::move(camera)) {}

    // Called before bulk read number `index` (from 0); a status other than Ok ends that read
    // with it, without the camera seeing the read. Set before the camera is used.
    std::function<winusb::TransferStatus(uint32_t index)> beforeBulkRead;
    // While set, the interface cannot be claimed, as when another program holds it.
    std::atomic<bool> refuseClaim{false};

    GUID InterfaceClass() const override { return camera_->InterfaceClass(); }
    std::string Name() const override { return camera_->Name(); }
    winusb::EndpointType Endpoint(uint8_t address) const override { return camera_->Endpoint(address); }
    winusb::TransferResult Control(const WINUSB_SETUP_PACKET& setup, std::span<uint8_t> data,
                                   const winusb::TransferContext& context) override {
        return camera_->Control(setup, data, context);
    }
    winusb::TransferResult Write(uint8_t pipe, std::span<const uint8_t> data,
                                 const winusb::TransferContext& context) override {
        return camera_->Write(pipe, data, context);
    }
    winusb::TransferResult Read(uint8_t pipe, std::span<uint8_t> data,
                                const winusb::TransferContext& context) override {
        if (pipe == camera_->Profile().bulkInPipe && beforeBulkRead) {
            winusb::TransferStatus status = beforeBulkRead(bulkReads_++);
            if (status != winusb::TransferStatus::Ok) {
                return {status, 0};
            }
        }
        return camera_->Read(pipe, data, context);
    }
    void WakeWaiters() override { camera_->WakeWaiters(); }
    bool Claimable() const override { return !refuseClaim; }
    void OnAttached(winusb::DeviceId id) override { camera_->OnAttached(id); }
    void OnDetached() override { camera_->OnDetached(); }

  private:
    std::shared_ptr<sim::SimulatedCamera> camera_;
    uint32_t bulkReads_ = 0;
};

// Puts a frame in the camera's memory, as if an exposure had just been read out.
inline void PutFrame(sim::SimulatedCamera& camera, std::vector<uint8_t> bytes) {
    camera.WithState([&](sim::CameraState& state) {
        state.frame = sim::BufferedFrame{0, std::move(bytes), 0};
        return 0;
    });
}

// Bytes that differ from block to block and from frame to frame.
inline std::vector<uint8_t> Numbered(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

class TransportTest : public ::testing::Test {
  protected:
    // A camera of the product, plugged in after every camera plugged in before.
    std::shared_ptr<sim::SimulatedCamera> Plug(const char* productId) {
        auto camera = sim::SimulatedCamera::Create(productId);
        EXPECT_TRUE(camera) << productId;
        if (camera) {
            EXPECT_NE(camera->Attach(), winusb::kNoDevice);
        }
        return camera;
    }

    // A camera behind a tap; camera->Detach() pulls the tapped device out.
    std::shared_ptr<sim::SimulatedCamera> PlugTapped(const char* productId,
                                                     std::shared_ptr<TappedCamera>& tap) {
        auto camera = sim::SimulatedCamera::Create(productId);
        EXPECT_TRUE(camera) << productId;
        if (camera) {
            tap = std::make_shared<TappedCamera>(camera);
            EXPECT_NE(winusb::Attach(tap), winusb::kNoDevice);
        }
        return camera;
    }

    // Log entries of one pipe.
    static std::vector<sim::TransferRecord> OnPipe(const sim::SimulatedCamera& camera, uint8_t pipe) {
        std::vector<sim::TransferRecord> records;
        for (const auto& record : camera.Log()) {
            if (record.pipe == pipe) {
                records.push_back(record);
            }
        }
        return records;
    }

    void TearDown() override {
        for (const Product& product : kProductTable) {
            ZEVUSB_Close(product.id);
        }
        EXPECT_EQ(winusb::OpenFileCount(), 0u) << "device files left open";
        EXPECT_EQ(winusb::ClaimedInterfaceCount(), 0u) << "interfaces not freed";
        EXPECT_EQ(winusb::DeviceInfoListCount(), 0u) << "lookup lists not destroyed";
        winusb::DetachAll();
    }

    clock::VirtualTimeScope time{1'000'000};
};

}  // namespace celvix::usb::testing
