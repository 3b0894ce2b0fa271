#pragma once

// Device-interface lookup, device files and WinUSB-style transfers, served by the device
// registry of this process (DeviceRegistry.h). The calls keep the names, arguments and results
// the transport was written against; the types are our own.

#include <cstdint>

#include "platform/win/Export.h"

using BOOL = int;  // non-zero on success
using DWORD = uint32_t;
using ULONG = uint32_t;
using USHORT = uint16_t;
using UCHAR = uint8_t;
using HANDLE = void*;
using HDEVINFO = void*;
using HWND = void*;
using WINUSB_INTERFACE_HANDLE = void*;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t{0});

// A 128-bit interface class identifier, fields as printed {Data1-Data2-Data3-Data4}.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

// One interface found by SetupDiEnumDeviceInterfaces. cbSize must be sizeof the record.
struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    uintptr_t Reserved;
};

// The detail record: a size field, then the device path as a C string. cbSize must be set to
// sizeof the record (5: the field and one character); the buffer holding it is larger.
#pragma pack(push, 1)
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;
    char DevicePath[1];
};
#pragma pack(pop)

// The setup packet of a control transfer. Length is the size of the data stage.
struct WINUSB_SETUP_PACKET {
    UCHAR RequestType;
    UCHAR Request;
    USHORT Value;
    USHORT Index;
    USHORT Length;
};

// Transfers here are synchronous; an overlapped record is refused.
struct OVERLAPPED;

// Lookup flags.
inline constexpr DWORD DIGCF_PRESENT = 0x02;
inline constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;
inline constexpr DWORD SPINT_ACTIVE = 0x01;

// Device file access.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x01;
inline constexpr DWORD FILE_SHARE_WRITE = 0x02;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;

// Pipe policies. AUTO_CLEAR_STALL takes a one-byte value; PIPE_TRANSFER_TIMEOUT a four-byte
// time in milliseconds, 0 for none. Control and interrupt transfers never wait longer than
// 5 s (celvix::winusb::kControlTimeoutMs), whatever the policy says.
inline constexpr ULONG AUTO_CLEAR_STALL = 0x02;
inline constexpr ULONG PIPE_TRANSFER_TIMEOUT = 0x03;

// Error codes left for GetLastError.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_BUSY = 170;  // the interface is claimed elsewhere
inline constexpr DWORD ERROR_GEN_FAILURE = 31;  // the device stalled the pipe
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_SEM_TIMEOUT = 121;  // the transfer timed out
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_OPERATION_ABORTED = 995;  // aborted, or its handle was closed
inline constexpr DWORD ERROR_IO_DEVICE = 1117;         // the transfer failed on the bus
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

// The error of the last failed call on this thread.
CELVIX_PLATFORM_API DWORD GetLastError();

// A snapshot of the present devices of one interface class, in the order they were attached.
// Returns INVALID_HANDLE_VALUE on failure. Needs DIGCF_DEVICEINTERFACE and a class.
CELVIX_PLATFORM_API HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, const char* enumerator, HWND parent,
                                                  DWORD flags);
CELVIX_PLATFORM_API BOOL SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, void* deviceInfoData,
                                                     const GUID* interfaceClassGuid, DWORD memberIndex,
                                                     SP_DEVICE_INTERFACE_DATA* deviceInterfaceData);
// Without a detail buffer it fails with ERROR_INSUFFICIENT_BUFFER and reports the size needed.
CELVIX_PLATFORM_API BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO deviceInfoSet,
                                                          SP_DEVICE_INTERFACE_DATA* deviceInterfaceData,
                                                          SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail,
                                                          DWORD detailSize, DWORD* requiredSize,
                                                          void* deviceInfoData);
CELVIX_PLATFORM_API BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet);

// Opens the device file of a device path found by the lookup (OPEN_EXISTING only). Returns
// INVALID_HANDLE_VALUE when no attached device has that path.
CELVIX_PLATFORM_API HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                                       void* securityAttributes, DWORD creationDisposition,
                                       DWORD flagsAndAttributes, HANDLE templateFile);
// Closes a device file; transfers still running on its interfaces fail at once.
CELVIX_PLATFORM_API BOOL CloseHandle(HANDLE object);

CELVIX_PLATFORM_API BOOL WinUsb_Initialize(HANDLE deviceHandle, WINUSB_INTERFACE_HANDLE* interfaceHandle);
// Releases an interface; transfers still running on it fail at once.
CELVIX_PLATFORM_API BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE interfaceHandle);
CELVIX_PLATFORM_API BOOL WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE interfaceHandle,
                                                WINUSB_SETUP_PACKET setupPacket, UCHAR* buffer,
                                                ULONG bufferLength, ULONG* lengthTransferred,
                                                OVERLAPPED* overlapped);
CELVIX_PLATFORM_API BOOL WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId,
                                          UCHAR* buffer, ULONG bufferLength, ULONG* lengthTransferred,
                                          OVERLAPPED* overlapped);
// A bulk read waits for the device up to the pipe's PIPE_TRANSFER_TIMEOUT (none by default);
// it fails at once when the device is detached, the handle closed or the pipe aborted.
CELVIX_PLATFORM_API BOOL WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, UCHAR* buffer,
                                         ULONG bufferLength, ULONG* lengthTransferred,
                                         OVERLAPPED* overlapped);
CELVIX_PLATFORM_API BOOL WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId,
                                              ULONG policyType, ULONG valueLength, void* value);
// Ends every transfer running on the pipe of this interface with ERROR_OPERATION_ABORTED.
CELVIX_PLATFORM_API BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId);
