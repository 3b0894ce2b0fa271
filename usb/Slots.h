#pragma once

// The per-product slots of open devices, shared by the connection and transfer exports.

#include <cstdint>

#include "platform/winusb/WinUsb.h"

namespace celvix::usb {

// The WinUSB interface of the slot's open device; null when the id names no product or its slot
// is closed. The handle may be freed by another thread at any time (a close or a check): a
// transfer on it then fails, it never reaches another device.
WINUSB_INTERFACE_HANDLE InterfaceOf(const char* id);

// Runs an export's body; no exception leaves the library.
template <class Body>
uint8_t Guarded(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

}  // namespace celvix::usb
