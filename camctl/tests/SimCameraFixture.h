#pragma once

// ZEVCAM end to end: the library reaches the real transport by name, and the transport reaches
// simulated cameras plugged into the device registry, all in virtual time. Every test ends with
// every slot closed and checks that no device file was left open.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camctl/ZevCam.h"
#include "platform/win/Clock.h"
#include "platform/win/Library.h"
#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/SimulatedCamera.h"
#include "usb/ProductTable.h"

namespace celvix::camctl::testing {

// No product has a TKB5 board; a camera of this profile (a ZEV52 otherwise) has one.
inline const sim::ProductProfile& Tkb5Profile() {
    static const sim::ProductProfile profile = [] {
        sim::ProductProfile p = *sim::FindProfile("ZEV52");
        p.cooler = sim::CoolerBoardKind::Tkb5;
        return p;
    }();
    return profile;
}

// The identification string the program passes for a product.
inline std::string IdOf(const sim::ProductProfile& profile) {
    return std::string(profile.productId) + "-0";
}

class SimCameraTest : public ::testing::Test {
  protected:
    void SetUp() override { library::ClearOverrides(); }

    void TearDown() override {
        for (const usb::Product& product : usb::kProductTable) {
            closeCamera(product.id);
        }
        EXPECT_EQ(winusb::OpenFileCount(), 0u) << "device files left open";
        winusb::DetachAll();
    }

    // A camera of the profile (which must outlive it), plugged in and opened through ZEVCAM, with
    // an empty log.
    std::shared_ptr<sim::SimulatedCamera> Plug(const sim::ProductProfile& profile) {
        auto camera = sim::SimulatedCamera::Create(profile);
        EXPECT_NE(camera->Attach(), winusb::kNoDevice);
        EXPECT_EQ(openCamera(IdOf(profile).c_str()), 1) << profile.productId;
        camera->ClearLog();
        return camera;
    }
    std::shared_ptr<sim::SimulatedCamera> Plug(const char* productId) {
        const sim::ProductProfile* profile = sim::FindProfile(productId);
        EXPECT_NE(profile, nullptr) << productId;
        return profile != nullptr ? Plug(*profile) : nullptr;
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

    clock::VirtualTimeScope time{1'000'000};
};

}  // namespace celvix::camctl::testing
