// Vendor control requests, interrupt exchanges and bulk frame reads on a slot's open device.

#include <atomic>
#include <cstring>
#include <limits>

#include "usb/ProductTable.h"
#include "usb/Slots.h"
#include "usb/ZevUsb.h"

namespace celvix::usb {
namespace {

constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;

// The platform ends a control transfer that the device does not answer, so this cannot hang. A
// reply shorter than the report asked for is no report: the read fails.
bool SendControlRequest(WINUSB_INTERFACE_HANDLE usb, uint8_t requestType, uint8_t request, uint8_t* buffer,
                        uint8_t length, uint16_t index, uint16_t value) {
    if (usb == nullptr) {
        return false;
    }
    WINUSB_SETUP_PACKET setup{requestType, request, value, index, length};
    ULONG transferred = 0;
    if (WinUsb_ControlTransfer(usb, setup, buffer, length, &transferred, nullptr) == 0) {
        return false;
    }
    return requestType != kVendorIn || transferred == length;
}

uint8_t Control(const char* id, uint8_t requestType, uint8_t request, uint8_t length, uint16_t index,
                uint16_t value, uint8_t* buffer) {
    return Guarded([&]() -> uint8_t {
        return SendControlRequest(InterfaceOf(id), requestType, request, buffer, length, index, value) ? 1
                                                                                                       : 0;
    });
}

uint8_t Interrupt(const char* id, bool in, uint8_t length, uint8_t* buffer) {
    return Guarded([&]() -> uint8_t {
        WINUSB_INTERFACE_HANDLE usb = InterfaceOf(id);
        if (usb == nullptr) {
            return 0;
        }
        ULONG transferred = 0;
        if (!in) {
            const BOOL written =
                WinUsb_WritePipe(usb, kInterruptOutPipe, buffer, length, &transferred, nullptr);
            return written != 0 ? 1 : 0;
        }
        // A report cut short is a failed read, not a short report.
        const BOOL read = WinUsb_ReadPipe(usb, kInterruptInPipe, buffer, length, &transferred, nullptr);
        return read != 0 && transferred == length ? 1 : 0;
    });
}

// One bulk read of `size` bytes straight into the caller's buffer. A short transfer counts as done.
uint8_t SingleRead(const char* id, uint64_t size, uint8_t* buffer) {
    return Guarded([&]() -> uint8_t {
        if (size > std::numeric_limits<ULONG>::max() || (size > 0 && buffer == nullptr)) {
            return 0;
        }
        WINUSB_INTERFACE_HANDLE usb = InterfaceOf(id);
        if (usb == nullptr) {
            return 0;
        }
        ULONG transferred = 0;
        return WinUsb_ReadPipe(usb, BulkInEndpoint(id), buffer, static_cast<ULONG>(size), &transferred,
                               nullptr) != 0
                   ? 1
                   : 0;
    });
}

void SetReadTimeout(WINUSB_INTERFACE_HANDLE usb, uint8_t pipe, ULONG milliseconds) {
    WinUsb_SetPipePolicy(usb, pipe, PIPE_TRANSFER_TIMEOUT, sizeof milliseconds, &milliseconds);
}

uint8_t ReadFrame(const char* id, uint32_t blockSize, uint32_t blockCount, uint8_t* buffer,
                  int32_t* progress) {
    if (blockCount == 0) {
        return 1;  // nothing to read; the progress keeps the previous frame's value
    }
    const uint64_t frameBytes = uint64_t{blockSize} * blockCount;
    if (buffer == nullptr && frameBytes > 0) {
        return 0;
    }
    // The handle is taken once: if the slot is closed or reopened during the read, the rest of
    // this frame fails instead of coming from a new device.
    WINUSB_INTERFACE_HANDLE usb = InterfaceOf(id);
    const uint8_t pipe = BulkInEndpoint(id);
    uint64_t stored = 0;  // bytes of the blocks really stored
    bool complete = usb != nullptr;
    if (complete) {
        // The first block comes when the camera has the frame, however long that takes (a focus
        // read starts before the exposure ends); once the frame flows, a silent camera fails.
        SetReadTimeout(usb, pipe, 0);
        for (uint32_t i = 0; i < blockCount; ++i) {
            if (i == 1) {
                SetReadTimeout(usb, pipe, kLaterBlockTimeoutMs);
            }
            ULONG transferred = 0;
            if (WinUsb_ReadPipe(usb, pipe, buffer + stored, blockSize, &transferred, nullptr) == 0 ||
                transferred < blockSize) {
                complete = false;
                break;
            }
            stored += blockSize;
            if (progress != nullptr) {
                std::atomic_ref<int32_t>(*progress).store(static_cast<int32_t>(i), std::memory_order_release);
            }
        }
        SetReadTimeout(usb, pipe, 0);
    }
    if (!complete) {
        // No bytes of a failed block or of an earlier frame may pass for this frame's.
        if (frameBytes > stored) {
            std::memset(buffer + stored, 0, frameBytes - stored);
        }
        return 0;
    }
    return 1;
}

}  // namespace
}  // namespace celvix::usb

using namespace celvix::usb;

uint8_t ZEVUSB_vTXD(const char* id, uint8_t request, uint8_t length, uint8_t* buffer) {
    return Control(id, kVendorOut, request, length, 0, 0, buffer);
}

uint8_t ZEVUSB_vRXD(const char* id, uint8_t request, uint8_t length, uint8_t* buffer) {
    return Control(id, kVendorIn, request, length, 0, 0, buffer);
}

uint8_t ZEVUSB_vTXD_Ex(const char* id, uint8_t request, uint8_t length, uint16_t index, uint16_t value,
                       uint8_t* buffer) {
    return Control(id, kVendorOut, request, length, index, value, buffer);
}

uint8_t ZEVUSB_vRXD_Ex(const char* id, uint8_t request, uint8_t length, uint16_t index, uint16_t value,
                       uint8_t* buffer) {
    return Control(id, kVendorIn, request, length, index, value, buffer);
}

uint8_t ZEVUSB_iTXD(const char* id, uint8_t length, uint8_t* buffer) {
    return Interrupt(id, false, length, buffer);
}

uint8_t ZEVUSB_iRXD(const char* id, uint8_t length, uint8_t* buffer) {
    return Interrupt(id, true, length, buffer);
}

uint8_t ZEVUSB_readUSB2(const char* id, uint32_t blockSize, uint32_t blockCount, uint8_t* buffer) {
    return SingleRead(id, uint64_t{blockSize} * blockCount, buffer);
}

uint8_t ZEVUSB_readUSB2_OnePackage3(const char* id, uint32_t size, uint8_t* buffer) {
    return SingleRead(id, size, buffer);
}

uint8_t ZEVUSB_readUSB2B(const char* id, uint32_t blockSize, uint32_t blockCount, uint8_t* buffer,
                         int32_t* progress) {
    return Guarded([&] { return ReadFrame(id, blockSize, blockCount, buffer, progress); });
}
