/*
 * Checks the product profiles against the written bulk-pipe and register-layout rules, and checks
 * that a camera created from each profile exposes the right endpoints. The second test checks that
 * a device path looked up by index follows the order in which same-product cameras were attached,
 * and that the order closes up after a detach.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/SimulatedCamera.h"
#include "sim/camera/UsbHost.h"
#include "usb/ProductTable.h"

namespace {

using namespace celvix::sim;

TEST(Profiles, EveryProductHasACameraOnItsOwnPipes) {
    // The bulk pipe by the written rule: 0x86 for ZEV5S, ZEV5T, ZEV37, ZEV58, ZEV63 and every VRN
    // product but VRN5A, VRN5B, VRN9P, VRN4P and VRN4Q.
    const std::set<std::string> onPipe82{"VRN5A", "VRN5B", "VRN9P", "VRN4P", "VRN4Q"};
    // Only these four products are expected to use RegisterLayout::New, and every other profile
    // must use another layout.
    const std::set<std::string> newLayout{"ZEV5S", "ZEV37", "ZEV58", "ZEV63"};
    // Pinning the count stops the loop from passing over a shorter profile list.
    ASSERT_EQ(AllProfiles().size(), 49u);
    for (const ProductProfile& profile : AllProfiles()) {
        std::string id(profile.productId);
        SCOPED_TRACE(id);
        bool on86 = id == "ZEV5S" || id == "ZEV5T" || id == "ZEV37" || id == "ZEV58" || id == "ZEV63" ||
                    (id.starts_with("VRN") && !onPipe82.contains(id));
        EXPECT_EQ(profile.bulkInPipe, on86 ? 0x86 : 0x82);
        EXPECT_EQ(profile.layout == RegisterLayout::New, newLayout.contains(id));

        auto camera = SimulatedCamera::Create(id + "-0");
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->Endpoint(profile.bulkInPipe), celvix::winusb::EndpointType::Bulk);
        // XOR with 0x04 turns 0x86 into 0x82 and 0x82 into 0x86, so the pipe the camera does not
        // use must not exist at all.
        EXPECT_EQ(camera->Endpoint(profile.bulkInPipe ^ 0x04), celvix::winusb::EndpointType::None);
        EXPECT_EQ(camera->Endpoint(0x01), celvix::winusb::EndpointType::Interrupt);
        EXPECT_EQ(camera->Endpoint(0x81), celvix::winusb::EndpointType::Interrupt);
    }
    // Lookups need the exact id. A prefix such as "ZEV5" or an unlisted id yields null, and Create
    // fails for an unlisted product.
    EXPECT_EQ(FindProfile("ZEV5"), nullptr);
    EXPECT_EQ(FindProfile("ZEV4S"), nullptr);
    EXPECT_EQ(SimulatedCamera::Create("ZEVR9-0"), nullptr);
}

TEST(Profiles, TwoCamerasOfOneProductAreFoundInAttachOrder) {
    auto first = SimulatedCamera::Create("ZEV52");
    auto second = SimulatedCamera::Create("ZEV52");
    first->Attach();
    second->Attach();
    EXPECT_EQ(FindDevicePath(first->Profile().interfaceClass, 0), celvix::winusb::DevicePathOf(first->Id()));
    EXPECT_EQ(FindDevicePath(first->Profile().interfaceClass, 1), celvix::winusb::DevicePathOf(second->Id()));
    first->Detach();
    // With the first camera detached, index 0 now finds the second one.
    EXPECT_EQ(FindDevicePath(first->Profile().interfaceClass, 0), celvix::winusb::DevicePathOf(second->Id()));
    // Empties the registry so that cameras attached here do not show up in later tests.
    celvix::winusb::DetachAll();
}

}  // namespace
