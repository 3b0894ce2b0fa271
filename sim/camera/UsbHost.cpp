/*
 * Opens a device of an interface class through the platform/winusb calls and wraps its file and
 * interface handles, for tests that act as the host. FindDevicePath looks the device up by class
 * and index. The constructor opens it, initialises the interface and sets stall clearing on the
 * given pipes. Each transfer method then makes one call on the interface handle, so a transfer on
 * a host whose IsOpen() is false passes a null handle. Close, which the destructor also runs,
 * releases the interface before the file and can be called again.
 */
#include "sim/camera/UsbHost.h"

namespace celvix::sim {

std::string FindDevicePath(const GUID& interfaceClass, DWORD index) {
    HDEVINFO set =
        SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string path;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    DWORD required = 0;
    if (SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data) != 0) {
        // Called with no buffer only to learn the size of the detail record in `required`; its
        // result is ignored.
        SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr);
        // The zero fill and the extra byte leave a terminating zero after the path.
        std::vector<char> buffer(required + 1, '\0');
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        // cbSize holds the size of the fixed record, not the size of the buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, nullptr) != 0) {
            // The path begins right after the record's leading DWORD size field.
            path = buffer.data() + sizeof(DWORD);
        }
    }
    // Runs on every path once the set exists, whether a device was found or not.
    SetupDiDestroyDeviceInfoList(set);
    return path;
}

UsbHost::UsbHost(const GUID& interfaceClass, DWORD index, std::vector<uint8_t> pipes) {
    std::string path = FindDevicePath(interfaceClass, index);
    // No device: both handles stay at their sentinels, so IsOpen() is false.
    if (path.empty()) {
        return;
    }
    file_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        return;
    }
    // On failure usb_ is reset so that IsOpen() stays false and Close() releases only the file.
    if (WinUsb_Initialize(file_, &usb_) == 0) {
        usb_ = nullptr;
        Close();
        return;
    }
    for (uint8_t pipe : pipes) {
        UCHAR on = 1;
        WinUsb_SetPipePolicy(usb_, pipe, AUTO_CLEAR_STALL, sizeof on, &on);
    }
}

UsbHost::~UsbHost() {
    Close();
}

// Each handle goes back to its sentinel once released, so a second Close, or the destructor after
// an explicit Close, does nothing.
void UsbHost::Close() {
    if (usb_ != nullptr) {
        WinUsb_Free(usb_);
        usb_ = nullptr;
    }
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
}

bool UsbHost::VendorOut(uint8_t request, std::span<const uint8_t> data, uint16_t value, uint16_t index) {
    // The copy gives the call a writable buffer made from the const span.
    std::vector<uint8_t> copy(data.begin(), data.end());
    // 0x40 is a host-to-device vendor request to the device; the length field is the data size cut
    // to 16 bits.
    WINUSB_SETUP_PACKET setup{0x40, request, value, index, static_cast<USHORT>(copy.size())};
    ULONG done = 0;
    return WinUsb_ControlTransfer(usb_, setup, copy.empty() ? nullptr : copy.data(),
                                  static_cast<ULONG>(copy.size()), &done, nullptr) != 0;
}

bool UsbHost::VendorIn(uint8_t request, std::span<uint8_t> data, ULONG* transferred) {
    // 0xC0 is the device-to-host vendor request; value and index are always zero here.
    WINUSB_SETUP_PACKET setup{0xC0, request, 0, 0, static_cast<USHORT>(data.size())};
    ULONG done = 0;
    return WinUsb_ControlTransfer(usb_, setup, data.data(), static_cast<ULONG>(data.size()),
                                  transferred ? transferred : &done, nullptr) != 0;
}

bool UsbHost::InterruptOut(std::span<const uint8_t> data) {
    std::vector<uint8_t> copy(data.begin(), data.end());
    ULONG done = 0;
    return WinUsb_WritePipe(usb_, 0x01, copy.data(), static_cast<ULONG>(copy.size()), &done, nullptr) != 0;
}

bool UsbHost::InterruptIn(std::span<uint8_t> data, ULONG* transferred) {
    ULONG done = 0;
    // Pipe 0x81 is IN endpoint 1; when `transferred` is null the count goes to a local instead.
    return WinUsb_ReadPipe(usb_, 0x81, data.data(), static_cast<ULONG>(data.size()),
                           transferred ? transferred : &done, nullptr) != 0;
}

bool UsbHost::BulkIn(uint8_t pipe, std::span<uint8_t> data, ULONG* transferred) {
    ULONG done = 0;
    return WinUsb_ReadPipe(usb_, pipe, data.data(), static_cast<ULONG>(data.size()),
                           transferred ? transferred : &done, nullptr) != 0;
}

bool UsbHost::SetTimeout(uint8_t pipe, ULONG milliseconds) {
    return WinUsb_SetPipePolicy(usb_, pipe, PIPE_TRANSFER_TIMEOUT, sizeof milliseconds, &milliseconds) != 0;
}

}  // namespace celvix::sim
