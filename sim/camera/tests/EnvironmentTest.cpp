// Runs without linking the simulator: the registry must load it by itself.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/winusb/DeviceRegistry.h"
#include "usb/ProductTable.h"

namespace {

using namespace celvix::winusb;

// Builds the Windows GUID of a product's interface class from its product-table entry. The brace
// initializer leaves Data4 empty, so its eight bytes are copied in afterwards.
GUID ClassOf(const char* productId) {
    const auto& product =
        celvix::usb::kProductTable[static_cast<size_t>(celvix::usb::ProductSlot(productId))];
    GUID guid{product.interfaceClass.data1, product.interfaceClass.data2, product.interfaceClass.data3, {}};
    std::copy(product.interfaceClass.data4.begin(), product.interfaceClass.data4.end(), guid.Data4);
    return guid;
}

// Counts present interfaces of the class by asking for index 0, 1, 2 and so on until the
// enumeration call returns zero. The last index asked for therefore equals the count.
size_t PresentCount(const GUID& interfaceClass) {
    HDEVINFO set =
        SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    size_t count = 0;
    while (SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, static_cast<DWORD>(count), &data) !=
           0) {
        ++count;
    }
    SetupDiDestroyDeviceInfoList(set);
    return count;
}

TEST(SimulatedCamerasFromTheEnvironment, AttachOneCameraPerListedProductAtFirstLookup) {
    // The list has surrounding spaces, a lower-case id, an unknown id, an empty entry and a
    // repeat. The expectations below call for two ZEV5S cameras, one ZEV52 camera and nothing for
    // the unknown or empty entries, which makes three in all.
    ASSERT_EQ(setenv(kSimulatedCamerasVariable, " ZEV5S, zev52,NOPE5,,ZEV5S", 1), 0);
    // Setting the variable attaches nothing by itself. The cameras appear only at the first device
    // lookup.
    EXPECT_EQ(AttachedCount(), 0u);
    EXPECT_EQ(PresentCount(ClassOf("ZEV5S")), 2u);
    EXPECT_EQ(PresentCount(ClassOf("ZEV52")), 1u);
    EXPECT_EQ(PresentCount(ClassOf("ZEV37")), 0u);
    EXPECT_EQ(AttachedCount(), 3u);

    // Only once per process.
    EXPECT_EQ(PresentCount(ClassOf("ZEV5S")), 2u);
    // A second lookup attaches no further cameras.
    EXPECT_EQ(AttachedCount(), 3u);
}

}  // namespace
