#pragma once

// ZEVUSB: the USB transport of the cameras. A camera is named by its identification string, of
// which the first five characters select the product; each product has one slot holding at most
// one open device. Every export returns a result byte: 1 done, 0 failed.

#include <cstdint>

#include "platform/win/Export.h"
#include "platform/winusb/WinUsb.h"

// Opens the first present camera of the product, closing the slot's old device first.
CELVIX_EXPORT uint8_t ZEVUSB_Open(const char* id);
// The same steps as ZEVUSB_Open: 1 while the camera is there (it is reopened), else 0.
CELVIX_EXPORT uint8_t ZEVUSB_Check(const char* id);
// Closes the slot's device; always 1.
CELVIX_EXPORT uint8_t ZEVUSB_Close(const char* id);
// Always 1.
CELVIX_EXPORT uint8_t ZEVUSB_DriverType();
// Opens the device file of the first present device of an interface class into *deviceHandle.
// The caller owns the handle.
CELVIX_EXPORT uint8_t bOpenDriver(HANDLE* deviceHandle, const GUID* interfaceClass);

// Vendor control requests: host to device (TXD) and device to host (RXD), length bytes of data.
// A read (RXD, iRXD) that brings fewer than length bytes has failed: the caller's report is not whole.
CELVIX_EXPORT uint8_t ZEVUSB_vTXD(const char* id, uint8_t request, uint8_t length, uint8_t* buffer);
CELVIX_EXPORT uint8_t ZEVUSB_vRXD(const char* id, uint8_t request, uint8_t length, uint8_t* buffer);
CELVIX_EXPORT uint8_t ZEVUSB_vTXD_Ex(const char* id, uint8_t request, uint8_t length, uint16_t index,
                                     uint16_t value, uint8_t* buffer);
CELVIX_EXPORT uint8_t ZEVUSB_vRXD_Ex(const char* id, uint8_t request, uint8_t length, uint16_t index,
                                     uint16_t value, uint8_t* buffer);
// One write to the interrupt OUT pipe, one read from the interrupt IN pipe.
CELVIX_EXPORT uint8_t ZEVUSB_iTXD(const char* id, uint8_t length, uint8_t* buffer);
CELVIX_EXPORT uint8_t ZEVUSB_iRXD(const char* id, uint8_t length, uint8_t* buffer);

// One bulk read of blockSize x blockCount bytes; a product that does not fit 32 bits is refused.
CELVIX_EXPORT uint8_t ZEVUSB_readUSB2(const char* id, uint32_t blockSize, uint32_t blockCount,
                                      uint8_t* buffer);
CELVIX_EXPORT uint8_t ZEVUSB_readUSB2_OnePackage3(const char* id, uint32_t size, uint8_t* buffer);
// A frame read as blockCount bulk reads of blockSize bytes, block i at buffer + i x blockSize.
// After each block stored, its index goes to *progress (an atomic store: it is polled from
// another thread). The first block waits as long as the camera needs; a later block that brings
// nothing for kLaterBlockTimeoutMs fails. A failed or short block ends the read: the rest of
// the frame is zeroed and the result is 0.
CELVIX_EXPORT uint8_t ZEVUSB_readUSB2B(const char* id, uint32_t blockSize, uint32_t blockCount,
                                       uint8_t* buffer, int32_t* progress);

namespace celvix::usb {
inline constexpr uint32_t kLaterBlockTimeoutMs = 10'000;
}  // namespace celvix::usb
