/*
 * Tests the connection exports and the product lookup against simulated cameras. Each
 * TransportTest case plugs simulated devices with Plug or PlugTapped, then drives ZEVUSB_Open,
 * Check and Close by identification string. It then counts the open files and claimed interfaces
 * that the winusb simulation reports, to prove that a slot holds at most one device and releases
 * it when it should. The static_asserts pin the export signatures at compile time, and the library
 * test loads the DLL by its file name. The lookup tests check each product table row against the
 * pipe rule and the five-character prefix rule, while transfers serve only to show whether a slot
 * is open.
 */
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/win/Library.h"
#include "usb/tests/TransportFixture.h"

namespace {

using namespace celvix;
using namespace celvix::usb;
using celvix::usb::testing::Numbered;
using celvix::usb::testing::PutFrame;
using celvix::usb::testing::TransportTest;

// The transport's exports exactly as ZEVCAM calls them.
static_assert(std::is_same_v<decltype(&ZEVUSB_Check), uint8_t (*)(const char*)>);
static_assert(std::is_same_v<decltype(&ZEVUSB_vTXD), uint8_t (*)(const char*, uint8_t, uint8_t, uint8_t*)>);
static_assert(std::is_same_v<decltype(&ZEVUSB_vRXD_Ex),
                             uint8_t (*)(const char*, uint8_t, uint8_t, uint16_t, uint16_t, uint8_t*)>);
static_assert(std::is_same_v<decltype(&ZEVUSB_iTXD), uint8_t (*)(const char*, uint8_t, uint8_t*)>);
static_assert(
    std::is_same_v<decltype(&ZEVUSB_readUSB2), uint8_t (*)(const char*, uint32_t, uint32_t, uint8_t*)>);
static_assert(std::is_same_v<decltype(&ZEVUSB_readUSB2B),
                             uint8_t (*)(const char*, uint32_t, uint32_t, uint8_t*, int32_t*)>);

TEST(ZevUsbLibrary, IsFoundByItsProgramNameWithAllItsExports) {
    // LoadLibraryA finds the module by file name. Each name in the list below must then resolve
    // through GetProcAddress, and the streamed name tags any failure with the missing export.
    HMODULE module = LoadLibraryA("ZEVUSB.dll");
    ASSERT_NE(module, nullptr);
    for (const char* name :
         {"ZEVUSB_Open", "ZEVUSB_Check", "ZEVUSB_Close", "ZEVUSB_DriverType", "bOpenDriver", "ZEVUSB_vTXD",
          "ZEVUSB_vRXD", "ZEVUSB_vTXD_Ex", "ZEVUSB_vRXD_Ex", "ZEVUSB_iTXD", "ZEVUSB_iRXD", "ZEVUSB_readUSB2",
          "ZEVUSB_readUSB2_OnePackage3", "ZEVUSB_readUSB2B"}) {
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    }
    // Nothing but the exports is visible.
    EXPECT_EQ(GetProcAddress(module, "FindDevicePath"), nullptr);
    // The header documents ZEVUSB_DriverType as returning 1 in every case.
    EXPECT_EQ(ZEVUSB_DriverType(), 1);
}

// The products whose frames come on pipe 0x86, as the product description words it.
bool TakesPipe86(std::string_view id) {
    static const std::set<std::string_view> named{"ZEV5S", "ZEV5T", "ZEV37", "ZEV58", "ZEV63"};
    static const std::set<std::string_view> exceptions{"VRN5A", "VRN5B", "VRN9P", "VRN4P", "VRN4Q"};
    // A product takes 0x86 if the first set names it, or if its id starts with VRN and is not one
    // of the five exceptions; every other product is expected on 0x82. For example, VRN5S starts
    // with VRN and is no exception, so it takes 0x86, while VRN5A is an exception and takes 0x82.
    return named.count(id) != 0 || (id.starts_with("VRN") && exceptions.count(id) == 0);
}

TEST(ProductLookup, BulkPipeFollowsTheRuleForEveryProduct) {
    int wide = 0;
    for (const Product& product : kProductTable) {
        const bool expected = TakesPipe86(product.id);
        wide += expected ? 1 : 0;
        EXPECT_EQ(BulkInEndpoint(product.id), expected ? 0x86 : 0x82) << product.id;
        // ProductSlot must return the row's own index in kProductTable, found by pointer
        // difference from the table's start, so a slot number is a table position.
        EXPECT_EQ(ProductSlot(product.id), &product - kProductTable.data()) << product.id;
        // A refused id gets a default InterfaceClassId (see the next test), so each listed product
        // must have a different one.
        EXPECT_NE(InterfaceGuidOf(product.id), InterfaceClassId{}) << product.id;
    }
    // Counts the rows that took 0x86 by the rule; any product added or moved between pipes must be
    // reflected in this number.
    EXPECT_EQ(wide, 22);
}

// An id and the slot ProductSlot must give it, or -1 when no product is selected.
struct LookupCase {
    const char* id;
    int slot;  // -1: refused
};

TEST_F(TransportTest, OnlyTheFirstFiveCharactersSelectTheProduct) {
    auto camera = Plug("ZEV5S");
    // ZEV5S sits at slot 12, and anything after the first five characters is ignored. A shorter
    // id, an unknown prefix, the empty string and null are all refused.
    const LookupCase cases[] = {
        {"ZEV5S-0", 12}, {"ZEV5S", 12},   {"ZEV5Sxyz", 12}, {"ZEV5", -1},
        {"ZEV4S-0", -1}, {"ZEVR9-0", -1}, {"", -1},         {nullptr, -1},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.id == nullptr ? "null" : c.id);
        EXPECT_EQ(ProductSlot(c.id), c.slot);
        // A refused id has no interface class either.
        if (c.slot < 0) {
            EXPECT_EQ(InterfaceGuidOf(c.id), InterfaceClassId{});
            continue;
        }
        // Each accepted form opens the one plugged ZEV5S. The file count stays at 1 after three
        // opens, which shows that each open closes the previous device first.
        EXPECT_EQ(BulkInEndpoint(c.id), 0x86);
        ASSERT_EQ(ZEVUSB_Open(c.id), 1);
        EXPECT_EQ(winusb::OpenFileCount(camera->Id()), 1u);
    }

    // A refused id opens, checks and closes nothing: the camera's slot stays open and in use.
    ASSERT_EQ(ZEVUSB_Open("ZEV5S-0"), 1);
    // Only the refused ids are exercised here.
    for (const LookupCase& c : cases) {
        if (c.slot >= 0) {
            continue;
        }
        SCOPED_TRACE(c.id == nullptr ? "null" : c.id);
        EXPECT_EQ(ZEVUSB_Open(c.id), 0);
        EXPECT_EQ(ZEVUSB_Check(c.id), 0);
        // Close answers 1 even for a refused id, but the open ZEV5S slot must stay untouched.
        EXPECT_EQ(ZEVUSB_Close(c.id), 1);
        uint8_t report[4] = {};
        EXPECT_EQ(ZEVUSB_iRXD(c.id, 4, report), 0);
        EXPECT_EQ(ZEVUSB_readUSB2(c.id, 16, 1, report), 0);
    }
    // The ZEV5S device is still the single open file and the single claimed interface, and it
    // still answers an interrupt read.
    EXPECT_EQ(winusb::OpenFileCount(), 1u);
    EXPECT_EQ(winusb::ClaimedInterfaceCount(), 1u);
    uint8_t report[4] = {};
    EXPECT_EQ(ZEVUSB_iRXD("ZEV5S-0", 4, report), 1);
}

TEST_F(TransportTest, EveryProductReachesItsOwnCameraOnItsOwnPipes) {
    std::vector<std::shared_ptr<sim::SimulatedCamera>> cameras;
    for (const Product& product : kProductTable) {
        // One simulated camera per table row, so the loop's slot index is also the kProductTable
        // index.
        cameras.push_back(Plug(product.id));
    }
    for (size_t slot = 0; slot < cameras.size(); ++slot) {
        sim::SimulatedCamera& camera = *cameras[slot];
        // The "-0" suffix is past the five selecting characters.
        const std::string id = std::string(kProductTable[slot].id) + "-0";
        SCOPED_TRACE(id);
        ASSERT_EQ(ZEVUSB_Open(id.c_str()), 1);
        EXPECT_EQ(winusb::OpenFileCount(camera.Id()), 1u);
        EXPECT_EQ(winusb::ClaimedInterfaceCount(camera.Id()), 1u);

        // Each camera gets exactly one exchange per transfer kind: an interrupt write, a vendor
        // control read and a frame of two bulk reads. That makes four log entries.
        uint8_t forceStop[1] = {sim::kCommandForceStop};
        EXPECT_EQ(ZEVUSB_iTXD(id.c_str(), 1, forceStop), 1);
        uint8_t code[10] = {};
        EXPECT_EQ(ZEVUSB_vRXD(id.c_str(), sim::kRequestCameraCode, 10, code), 1);
        const auto frame = Numbered(64, static_cast<uint8_t>(slot));
        PutFrame(camera, frame);
        std::vector<uint8_t> read(64);
        int32_t progress = -1;
        // Two blocks of 32 bytes each, so progress ends at the last block's index, 1.
        EXPECT_EQ(ZEVUSB_readUSB2B(id.c_str(), 32, 2, read.data(), &progress), 1);
        EXPECT_EQ(read, frame);
        EXPECT_EQ(progress, 1);
        // The frame must come on the pipe the table gives the product, so a wrong pipe rule shows
        // up here as a count of 0.
        EXPECT_EQ(OnPipe(camera, kProductTable[slot].bulkInPipe).size(), 2u);
        EXPECT_EQ(OnPipe(camera, kInterruptOutPipe).size(), 1u);
        EXPECT_EQ(OnPipe(camera, winusb::kControlPipe).size(), 1u);
        EXPECT_EQ(camera.Log().size(), 4u);
        EXPECT_EQ(ZEVUSB_Close(id.c_str()), 1);
    }
    // No camera saw another's traffic.
    for (const auto& camera : cameras) {
        EXPECT_EQ(camera->Log().size(), 4u) << camera->Name();
    }
}

TEST_F(TransportTest, OpeningAgainLeavesOneOpenDevice) {
    auto camera = Plug("ZEV52");
    ASSERT_EQ(ZEVUSB_Open("ZEV52-0"), 1);
    // The second open closes the first handle before opening again, so both counts stay at one and
    // the slot still works.
    ASSERT_EQ(ZEVUSB_Open("ZEV52-0"), 1);
    EXPECT_EQ(winusb::OpenFileCount(camera->Id()), 1u);
    EXPECT_EQ(winusb::ClaimedInterfaceCount(camera->Id()), 1u);
    uint8_t report[4] = {};
    EXPECT_EQ(ZEVUSB_iRXD("ZEV52-0", 4, report), 1);
}

TEST_F(TransportTest, ChecksEveryTickDoNotLeakHandles) {
    auto camera = Plug("ZEV63");
    ASSERT_EQ(ZEVUSB_Open("ZEV63-0"), 1);
    // Check reopens the camera on every call, so a thousand checks would pile up files, interfaces
    // or device information lists if any step leaked one.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(ZEVUSB_Check("ZEV63-0"), 1) << "check " << i;
    }
    EXPECT_EQ(winusb::OpenFileCount(), 1u);
    EXPECT_EQ(winusb::ClaimedInterfaceCount(), 1u);
    // No device information list may outlive a check.
    EXPECT_EQ(winusb::DeviceInfoListCount(), 0u);
    uint8_t report[4] = {};
    EXPECT_EQ(ZEVUSB_iRXD("ZEV63-0", 4, report), 1);
}

TEST_F(TransportTest, CheckFollowsTheCameraBeingUnpluggedAndPluggedBackIn) {
    auto camera = Plug("ZEV58");
    ASSERT_EQ(ZEVUSB_Check("ZEV58-0"), 1);

    ASSERT_TRUE(camera->Detach());
    // With the camera detached, the check finds no device and returns 0.
    EXPECT_EQ(ZEVUSB_Check("ZEV58-0"), 0);
    // The handles of the camera that went away are released, and the slot is closed.
    EXPECT_EQ(winusb::OpenFileCount(), 0u);
    EXPECT_EQ(winusb::ClaimedInterfaceCount(), 0u);

    // Attach must give a device id other than kNoDevice.
    ASSERT_NE(camera->Attach(), winusb::kNoDevice);
    uint8_t report[4] = {};
    EXPECT_EQ(ZEVUSB_iRXD("ZEV58-0", 4, report), 0) << "the slot stayed closed until the next check";
    // Only a check reopens the slot. The camera's file count of 1 shows it was found again under
    // its own id.
    EXPECT_EQ(ZEVUSB_Check("ZEV58-0"), 1);
    EXPECT_EQ(ZEVUSB_iRXD("ZEV58-0", 4, report), 1);
    EXPECT_EQ(winusb::OpenFileCount(camera->Id()), 1u);
}

TEST_F(TransportTest, OfTwoCamerasOfOneProductTheFirstPluggedInIsOpened) {
    auto first = Plug("ZEV37");
    auto second = Plug("ZEV37");
    // Both cameras match the product; the first one plugged in is opened, and only it sees the
    // interrupt write.
    ASSERT_EQ(ZEVUSB_Open("ZEV37-0"), 1);
    EXPECT_EQ(winusb::OpenFileCount(first->Id()), 1u);
    EXPECT_EQ(winusb::OpenFileCount(second->Id()), 0u);
    uint8_t stop[1] = {sim::kCommandForceStop};
    EXPECT_EQ(ZEVUSB_iTXD("ZEV37-0", 1, stop), 1);
    EXPECT_EQ(OnPipe(*first, kInterruptOutPipe).size(), 1u);
    EXPECT_TRUE(second->Log().empty());

    // With the first gone, a check finds the second.
    ASSERT_TRUE(first->Detach());
    EXPECT_EQ(ZEVUSB_Check("ZEV37-0"), 1);
    EXPECT_EQ(winusb::OpenFileCount(second->Id()), 1u);
    // The second camera is now the only open file, so the first one's handle was released.
    EXPECT_EQ(winusb::OpenFileCount(), 1u);
}

TEST_F(TransportTest, CloseReleasesTheDeviceAndEndsItsTransfers) {
    auto camera = Plug("VRN5S");
    EXPECT_EQ(ZEVUSB_Close("VRN5S-0"), 1) << "a slot never opened";
    EXPECT_EQ(winusb::OpenFileCount(), 0u);

    ASSERT_EQ(ZEVUSB_Open("VRN5S-0"), 1);
    // After a close, InterfaceOf gives null for the slot, so every transfer on it fails.
    EXPECT_EQ(ZEVUSB_Close("VRN5S-0"), 1);
    EXPECT_EQ(winusb::OpenFileCount(), 0u);
    EXPECT_EQ(winusb::ClaimedInterfaceCount(), 0u);
    uint8_t report[4] = {};
    EXPECT_EQ(ZEVUSB_iRXD("VRN5S-0", 4, report), 0);
    EXPECT_EQ(ZEVUSB_vRXD("VRN5S-0", sim::kRequestCameraCode, 4, report), 0);
    EXPECT_EQ(ZEVUSB_Close("VRN5S-0"), 1) << "closing twice";
}

TEST_F(TransportTest, AnInterfaceThatCannotBeClaimedLeavesTheSlotClosed) {
    std::shared_ptr<celvix::usb::testing::TappedCamera> tap;
    // PlugTapped hands back a tap that steers the simulated device's answers.
    auto camera = PlugTapped("ZEV5S", tap);
    ASSERT_EQ(ZEVUSB_Open("ZEV5S-0"), 1);

    // Reopening while another program holds the interface: the old device is closed, the new
    // file is closed again, and the slot stays closed.
    tap->refuseClaim = true;
    EXPECT_EQ(ZEVUSB_Open("ZEV5S-0"), 0);
    EXPECT_EQ(ZEVUSB_Check("ZEV5S-0"), 0);
    EXPECT_EQ(winusb::OpenFileCount(), 0u);
    EXPECT_EQ(winusb::ClaimedInterfaceCount(), 0u);
    uint8_t report[4] = {};
    EXPECT_EQ(ZEVUSB_iRXD("ZEV5S-0", 4, report), 0);
    // The failed iRXD never reached the camera.
    EXPECT_TRUE(OnPipe(*camera, kInterruptInPipe).empty());

    tap->refuseClaim = false;
    // Once the claim is allowed again, a check alone reopens the slot.
    EXPECT_EQ(ZEVUSB_Check("ZEV5S-0"), 1);
    EXPECT_EQ(ZEVUSB_iRXD("ZEV5S-0", 4, report), 1);
    EXPECT_EQ(winusb::OpenFileCount(), 1u);
}

TEST_F(TransportTest, NoCameraNoDevice) {
    // With no camera plugged in, open and check fail without opening a file.
    EXPECT_EQ(ZEVUSB_Open("ZEV6L-0"), 0);
    EXPECT_EQ(ZEVUSB_Check("ZEV6L-0"), 0);
    Plug("ZEV6P");  // another product's camera is not taken for it
    EXPECT_EQ(ZEVUSB_Open("ZEV6L-0"), 0);
    EXPECT_EQ(winusb::OpenFileCount(), 0u);
}

TEST_F(TransportTest, OpenDriverGivesTheCallerTheFirstPresentDevice) {
    const GUID zev34 = sim::FindProfile("ZEV34")->interfaceClass;
    // A sentinel handle value shows whether bOpenDriver writes through the pointer when it fails.
    HANDLE file = reinterpret_cast<HANDLE>(uintptr_t{0x1234});
    EXPECT_EQ(bOpenDriver(&file, &zev34), 0);
    EXPECT_EQ(file, reinterpret_cast<HANDLE>(uintptr_t{0x1234})) << "left unchanged when nothing is found";
    // A null handle pointer or a null interface class is refused.
    EXPECT_EQ(bOpenDriver(nullptr, &zev34), 0);
    EXPECT_EQ(bOpenDriver(&file, nullptr), 0);

    auto camera = Plug("ZEV34");
    // The returned file counts as one open file of the camera. The caller owns it, so the test
    // must close it itself.
    ASSERT_EQ(bOpenDriver(&file, &zev34), 1);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(winusb::OpenFileCount(camera->Id()), 1u);
    EXPECT_NE(CloseHandle(file), 0);
}

}  // namespace
