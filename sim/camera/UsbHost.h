#pragma once

// The host side of a USB connection through platform/winusb, for tests that talk to a device
// directly: lookup, open, vendor requests, interrupt and bulk transfers, close.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/winusb/WinUsb.h"

namespace celvix::sim {

class UsbHost {
  public:
    // Opens member `index` of the interface class, as the transport does, and sets
    // AUTO_CLEAR_STALL on `pipes`. IsOpen() tells whether it worked.
    explicit UsbHost(const GUID& interfaceClass, DWORD index = 0, std::vector<uint8_t> pipes = {0x01, 0x81});
    ~UsbHost();
    UsbHost(const UsbHost&) = delete;
    UsbHost& operator=(const UsbHost&) = delete;

    bool IsOpen() const { return usb_ != nullptr; }
    void Close();

    // Each returns the transfer's result; GetLastError tells why it failed.
    bool VendorOut(uint8_t request, std::span<const uint8_t> data, uint16_t value = 0, uint16_t index = 0);
    bool VendorIn(uint8_t request, std::span<uint8_t> data, ULONG* transferred = nullptr);
    bool InterruptOut(std::span<const uint8_t> data);
    bool InterruptIn(std::span<uint8_t> data, ULONG* transferred = nullptr);
    bool BulkIn(uint8_t pipe, std::span<uint8_t> data, ULONG* transferred = nullptr);
    // 0: no time-out.
    bool SetTimeout(uint8_t pipe, ULONG milliseconds);

    HANDLE File() const { return file_; }
    WINUSB_INTERFACE_HANDLE Interface() const { return usb_; }

  private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    WINUSB_INTERFACE_HANDLE usb_ = nullptr;
};

// The device path of member `index` of an interface class; empty when there is none.
std::string FindDevicePath(const GUID& interfaceClass, DWORD index = 0);

}  // namespace celvix::sim
