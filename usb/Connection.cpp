// Finding a camera's device, opening and closing it in the product's slot.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "usb/ProductTable.h"
#include "usb/Slots.h"
#include "usb/ZevUsb.h"

namespace celvix::usb {
namespace {

// Opens, closes and checks come from the interface thread while a frame read may run on a worker
// thread, so the slots and the shared device path are only touched under this lock. Transfers
// take a copy of their slot's interface handle and run without it, so a close never waits for a
// read: it ends the read.
std::mutex slotMutex;
std::array<HANDLE, kSlotCount> DeviceFileHandles = [] {
    std::array<HANDLE, kSlotCount> handles;
    handles.fill(INVALID_HANDLE_VALUE);
    return handles;
}();
std::array<WINUSB_INTERFACE_HANDLE, kSlotCount> WinUsbHandles = [] {
    std::array<WINUSB_INTERFACE_HANDLE, kSlotCount> handles;
    handles.fill(INVALID_HANDLE_VALUE);
    return handles;
}();
constexpr size_t kDevicePathSize = 1024;
char DevicePath[kDevicePathSize] = {};

GUID ToGuid(const InterfaceClassId& id) {
    GUID guid{id.data1, id.data2, id.data3, {}};
    std::copy(id.data4.begin(), id.data4.end(), guid.Data4);
    return guid;
}

// Fills DevicePath with the path of the first present interface of the class; false (and the
// path left as it was) when there is none.
bool FindDevicePath(const GUID& interfaceClass) {
    HDEVINFO set =
        SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool found = false;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    // Only the first member: with two cameras of one product the first attached is taken.
    if (SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, 0, &data) != 0) {
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr);
        if (required > sizeof(DWORD)) {
            std::unique_ptr<char[]> buffer(new (std::nothrow) char[required]());
            if (buffer) {
                auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.get());
                detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
                if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, nullptr) != 0) {
                    const char* path = buffer.get() + sizeof(DWORD);
                    const size_t length =
                        strnlen(path, std::min<size_t>(required - sizeof(DWORD), kDevicePathSize - 1));
                    std::memcpy(DevicePath, path, length);
                    DevicePath[length] = '\0';
                    found = true;
                }
            }
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

uint8_t OpenDriverLocked(HANDLE* deviceHandle, const GUID& interfaceClass) {
    if (!FindDevicePath(interfaceClass)) {
        return 0;
    }
    *deviceHandle =
        CreateFileA(DevicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    return *deviceHandle != INVALID_HANDLE_VALUE ? 1 : 0;
}

// Releases the slot's interface and device file; running transfers on them fail at once.
void CloseSlotLocked(int slot) {
    const auto index = static_cast<size_t>(slot);
    if (WinUsbHandles[index] != INVALID_HANDLE_VALUE) {
        WinUsb_Free(WinUsbHandles[index]);
        WinUsbHandles[index] = INVALID_HANDLE_VALUE;
    }
    if (DeviceFileHandles[index] != INVALID_HANDLE_VALUE) {
        CloseHandle(DeviceFileHandles[index]);
        DeviceFileHandles[index] = INVALID_HANDLE_VALUE;
    }
}

uint8_t OpenSlot(const char* id) {
    const int slot = ProductSlot(id);
    if (slot < 0) {
        return 0;
    }
    const auto index = static_cast<size_t>(slot);
    std::lock_guard guard(slotMutex);
    CloseSlotLocked(slot);
    if (OpenDriverLocked(&DeviceFileHandles[index], ToGuid(InterfaceGuidOf(id))) == 0) {
        DeviceFileHandles[index] = INVALID_HANDLE_VALUE;
        return 0;
    }
    WINUSB_INTERFACE_HANDLE usb = INVALID_HANDLE_VALUE;
    if (WinUsb_Initialize(DeviceFileHandles[index], &usb) == 0) {
        // A file without an interface is of no use to any transfer: the slot stays closed.
        CloseSlotLocked(slot);
        return 0;
    }
    WinUsbHandles[index] = usb;
    const uint8_t pipes[] = {kInterruptOutPipe, kInterruptInPipe, BulkInEndpoint(id)};
    for (uint8_t pipe : pipes) {
        UCHAR on = 1;
        WinUsb_SetPipePolicy(usb, pipe, AUTO_CLEAR_STALL, sizeof on, &on);
    }
    return 1;
}

}  // namespace

WINUSB_INTERFACE_HANDLE InterfaceOf(const char* id) {
    const int slot = ProductSlot(id);
    if (slot < 0) {
        return nullptr;
    }
    std::lock_guard guard(slotMutex);
    WINUSB_INTERFACE_HANDLE usb = WinUsbHandles[static_cast<size_t>(slot)];
    return usb == INVALID_HANDLE_VALUE ? nullptr : usb;
}

}  // namespace celvix::usb

using namespace celvix::usb;

uint8_t ZEVUSB_Open(const char* id) {
    return Guarded([&] { return OpenSlot(id); });
}

uint8_t ZEVUSB_Check(const char* id) {
    return Guarded([&] { return OpenSlot(id); });
}

uint8_t ZEVUSB_Close(const char* id) {
    Guarded([&]() -> uint8_t {
        const int slot = ProductSlot(id);
        if (slot >= 0) {
            std::lock_guard guard(slotMutex);
            CloseSlotLocked(slot);
        }
        return 1;
    });
    return 1;
}

uint8_t ZEVUSB_DriverType() {
    return 1;
}

uint8_t bOpenDriver(HANDLE* deviceHandle, const GUID* interfaceClass) {
    if (deviceHandle == nullptr || interfaceClass == nullptr) {
        return 0;
    }
    return Guarded([&] {
        std::lock_guard guard(slotMutex);
        return OpenDriverLocked(deviceHandle, *interfaceClass);
    });
}
