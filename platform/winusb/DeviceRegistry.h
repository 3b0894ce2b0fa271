#pragma once

// The device registry behind WinUsb.h: one per process. Back ends (the simulated cameras, later
// perhaps real ones) attach devices here; the lookup and transfer calls reach them through it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/win/Clock.h"
#include "platform/winusb/WinUsb.h"

namespace celvix::winusb {

// Control and interrupt transfers fail after this long instead of waiting for ever.
inline constexpr uint64_t kControlTimeoutMs = 5000;

inline constexpr uint8_t kControlPipe = 0x00;

inline bool IsInPipe(uint8_t pipe) {
    return (pipe & 0x80) != 0;
}

enum class EndpointType { None, Interrupt, Bulk };

enum class TransferStatus {
    Ok,
    Stall,      // the device refused the transfer
    Failed,     // the transfer broke down on the bus
    Timeout,    // the deadline passed
    Cancelled,  // aborted, handle closed or device detached
};

struct TransferResult {
    TransferStatus status = TransferStatus::Ok;
    uint32_t transferred = 0;
};

// Why the registry ended a transfer early.
enum class CancelReason : int { None = 0, Aborted, Closed, Detached };

// What a device needs to know about the transfer it serves. A device that waits must wait with
// celvix::clock::WaitUntil no later than `deadlineMs` and must stop waiting when Cancelled()
// becomes true; the registry calls Device::WakeWaiters after cancelling.
struct TransferContext {
    uint64_t deadlineMs = clock::kForever;
    const std::atomic<int>* cancel = nullptr;

    bool Cancelled() const { return cancel != nullptr && cancel->load() != 0; }
};

// A USB device as the registry sees it. Implementations must be safe to call from several
// threads at once (transfers on different pipes run concurrently) and must never call into the
// registry while holding a lock that WakeWaiters takes.
class CELVIX_PLATFORM_API Device {
  public:
    virtual ~Device();

    // The interface class it registers under, and a short name used in its device path.
    virtual GUID InterfaceClass() const = 0;
    virtual std::string Name() const = 0;
    // The kind of an endpoint address other than the control pipe (bit 7 set for IN); None
    // for an address the device does not have. Must not block.
    virtual EndpointType Endpoint(uint8_t address) const = 0;

    // `data` is the data stage (setup.Length bytes), written for an IN request.
    virtual TransferResult Control(const WINUSB_SETUP_PACKET& setup, std::span<uint8_t> data,
                                   const TransferContext& context) = 0;
    virtual TransferResult Write(uint8_t pipe, std::span<const uint8_t> data,
                                 const TransferContext& context) = 0;
    virtual TransferResult Read(uint8_t pipe, std::span<uint8_t> data, const TransferContext& context) = 0;

    // Wakes every transfer waiting inside the device so that it sees its cancellation.
    virtual void WakeWaiters() = 0;

    // False while the interface cannot be claimed (another program or driver holds it);
    // WinUsb_Initialize then fails. Must not block.
    virtual bool Claimable() const { return true; }

    // Attachment changes, called without any registry lock held.
    virtual void OnAttached(uint64_t /*deviceId*/) {}
    virtual void OnDetached() {}
};

using DeviceId = uint64_t;
inline constexpr DeviceId kNoDevice = 0;

// Attaches a device; it is found by the lookup after every device attached before it. Returns
// kNoDevice when the device is null or already attached.
CELVIX_PLATFORM_API DeviceId Attach(std::shared_ptr<Device> device);
// Detaches a device: running transfers on it fail at once, its handles stay open (and counted)
// until closed, but every further transfer through them fails. False when it was not attached.
CELVIX_PLATFORM_API bool Detach(DeviceId id);
CELVIX_PLATFORM_API void DetachAll();
CELVIX_PLATFORM_API bool IsAttached(DeviceId id);
CELVIX_PLATFORM_API size_t AttachedCount();
// The path CreateFileA opens for this device; empty when it is not attached.
CELVIX_PLATFORM_API std::string DevicePathOf(DeviceId id);

// Leak counters: device files not closed, interfaces not freed, lookup lists not destroyed,
// in total or for one device.
CELVIX_PLATFORM_API size_t OpenFileCount();
CELVIX_PLATFORM_API size_t OpenFileCount(DeviceId id);
CELVIX_PLATFORM_API size_t ClaimedInterfaceCount();
CELVIX_PLATFORM_API size_t ClaimedInterfaceCount(DeviceId id);
CELVIX_PLATFORM_API size_t DeviceInfoListCount();
// Transfers inside a device right now (tests wait for a read to be under way).
CELVIX_PLATFORM_API size_t RunningTransferCount();

// Loads the simulated cameras' library and attaches one camera per product id of the
// comma-separated list. Returns how many were attached. The lookup and CreateFileA do this once
// by themselves, from the environment variable CELVIX_SIM_CAMERAS, at their first use.
CELVIX_PLATFORM_API int AttachSimulatedCameras(const std::string& productIds);

// Library and entry point the simulated back end is loaded from.
inline constexpr const char* kSimulatorLibrary = "celvix_sim.dll";
inline constexpr const char* kSimulatorAttachExport = "CelvixSimAttachCameras";
inline constexpr const char* kSimulatedCamerasVariable = "CELVIX_SIM_CAMERAS";
using SimulatorAttachFunction = int (*)(const char* productIds);

}  // namespace celvix::winusb
