/*
 * Simulates the SetupDi and WinUSB calls over an in-process registry of attached Device objects.
 * Attaching gives a device an id and a path. SetupDiGetClassDevsA snapshots the devices of one
 * class into a list whose paths the detail call hands out; CreateFileA opens such a path and
 * WinUsb_Initialize claims an interface on that file. Each transfer registers itself in a list, so
 * detach, close, free and abort can set its cancel reason, and then calls the Device without
 * holding the lock. Errors go to a thread-local value that GetLastError returns.
 */
#include "platform/winusb/DeviceRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/Library.h"

namespace celvix::winusb {

Device::~Device() = default;

namespace {

// Thread-local, so each thread reads only the error left by its own last call.
thread_local DWORD lastError = ERROR_SUCCESS;

// Returns 0 (FALSE), so callers can write `return Fail(code)`.
BOOL Fail(DWORD error) {
    lastError = error;
    return 0;
}

// Resets the error, so a stale code from an earlier failure is not read after a success.
BOOL Succeed() {
    lastError = ERROR_SUCCESS;
    return 1;
}

// Shared by the registry, info lists, files and interfaces. It therefore outlives Detach for any
// handle still holding it, and those handles see attached turn false.
struct DeviceEntry {
    DeviceId id = kNoDevice;
    std::shared_ptr<Device> device;
    GUID interfaceClass{};
    std::string path;
    bool attached = true;
};

// The object behind a CreateFileA handle. It keeps its entry after detach, so Initialize on it can
// still answer ERROR_DEVICE_NOT_CONNECTED.
struct FileObject {
    std::shared_ptr<DeviceEntry> entry;
};

// One per pipe of an interface object, created with these defaults the first time the pipe is
// looked up in the map.
struct PipePolicy {
    bool autoClearStall = false;
    uint32_t timeoutMs = 0;  // 0: none
    // In this code only turning AUTO_CLEAR_STALL on clears halted. While it is set, every transfer
    // on the pipe fails with ERROR_GEN_FAILURE before reaching the device.
    bool halted = false;     // stalled without AUTO_CLEAR_STALL
};

// file is the handle value of the file this interface was claimed on. CloseFile sets fileOpen to
// false and leaves the object in the map until WinUsb_Free, so later calls get
// ERROR_INVALID_HANDLE.
struct InterfaceObject {
    std::shared_ptr<DeviceEntry> entry;
    uintptr_t file = 0;
    bool fileOpen = true;
    std::map<uint8_t, PipePolicy> policies;
};

// A snapshot taken when the list is made. Devices attached later are missing from it, and detached
// ones stay in it with their paths.
struct InfoList {
    std::vector<std::shared_ptr<DeviceEntry>> devices;
};

// A transfer inside a device; the registry cancels it through `cancel`.
struct RunningTransfer {
    // Holds 0 or a CancelReason. CancelLocked writes it only from 0, so the first reason set is
    // the one kept.
    std::atomic<int> cancel{0};
    // Only compared by address when choosing which transfers to cancel.
    const DeviceEntry* entry = nullptr;
    const InterfaceObject* interfaceObject = nullptr;
    uint8_t pipe = 0;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Braced 8-4-4-4-12 lowercase hex of 38 characters plus the terminator, which fits the 40-byte
// buffer.
std::string GuidText(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1,
                  guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                  guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// Process-wide singleton. One mutex guards devices, handles and running transfers, and calls into
// a Device (OnAttached, OnDetached, WakeWaiters, transfers) happen after it is released.
class Registry {
  public:
    static Registry& Instance() {
        static Registry registry;
        return registry;
    }

    DeviceId Attach(std::shared_ptr<Device> device) {
        if (!device) {
            return kNoDevice;
        }
        auto entry = std::make_shared<DeviceEntry>();
        entry->interfaceClass = device->InterfaceClass();
        std::string name = Lower(device->Name());
        entry->device = device;
        {
            std::lock_guard guard(mutex_);
            for (const auto& present : devices_) {
                if (present->device == device) {
                    return kNoDevice;
                }
            }
            entry->id = nextDeviceId_++;
            entry->path = "\\\\?\\usb#" + name + "#" + std::to_string(entry->id) + "#" +
                          GuidText(entry->interfaceClass);
            devices_.push_back(entry);
        }
        device->OnAttached(entry->id);
        return entry->id;
    }

    // Marks the entry unattached and drops it from the list, then cancels its running transfers
    // with reason Detached. WakeWaiters and OnDetached run outside the lock. An unknown or already
    // detached id returns false.
    bool Detach(DeviceId id) {
        std::shared_ptr<DeviceEntry> entry;
        {
            std::lock_guard guard(mutex_);
            auto it =
                std::find_if(devices_.begin(), devices_.end(), [&](const auto& e) { return e->id == id; });
            if (it == devices_.end()) {
                return false;
            }
            entry = *it;
            entry->attached = false;
            devices_.erase(it);
            CancelLocked(CancelReason::Detached,
                         [&](const RunningTransfer& t) { return t.entry == entry.get(); });
        }
        entry->device->WakeWaiters();
        entry->device->OnDetached();
        return true;
    }

    // The ids are copied first because Detach takes the non-recursive mutex itself. An id detached
    // meanwhile by another thread only makes its Detach return false.
    void DetachAll() {
        std::vector<DeviceId> ids;
        {
            std::lock_guard guard(mutex_);
            for (const auto& entry : devices_) {
                ids.push_back(entry->id);
            }
        }
        for (DeviceId id : ids) {
            Detach(id);
        }
    }

    bool IsAttached(DeviceId id) {
        std::lock_guard guard(mutex_);
        return FindAttachedLocked(id) != nullptr;
    }

    size_t AttachedCount() {
        std::lock_guard guard(mutex_);
        return devices_.size();
    }

    std::string DevicePathOf(DeviceId id) {
        std::lock_guard guard(mutex_);
        const DeviceEntry* entry = FindAttachedLocked(id);
        return entry != nullptr ? entry->path : std::string();
    }

    // std::nullopt counts every file. Files stay counted after their device is detached, until
    // they are closed.
    size_t OpenFileCount(std::optional<DeviceId> id) {
        std::lock_guard guard(mutex_);
        return static_cast<size_t>(std::count_if(files_.begin(), files_.end(), [&](const auto& file) {
            return !id || file.second->entry->id == *id;
        }));
    }

    size_t ClaimedInterfaceCount(std::optional<DeviceId> id) {
        std::lock_guard guard(mutex_);
        return static_cast<size_t>(
            std::count_if(interfaces_.begin(), interfaces_.end(),
                          [&](const auto& object) { return !id || object.second->entry->id == *id; }));
    }

    size_t DeviceInfoListCount() {
        std::lock_guard guard(mutex_);
        return infoLists_.size();
    }

    size_t RunningTransferCount() {
        std::lock_guard guard(mutex_);
        return running_.size();
    }

    // --- lookup ---

    HDEVINFO GetClassDevs(const GUID& interfaceClass) {
        // Returns a valid list handle even when no device matches. The handle stays counted by
        // DeviceInfoListCount until SetupDiDestroyDeviceInfoList.
        auto list = std::make_unique<InfoList>();
        std::lock_guard guard(mutex_);
        for (const auto& entry : devices_) {
            if (entry->interfaceClass == interfaceClass) {
                list->devices.push_back(entry);
            }
        }
        uintptr_t handle = NewHandleLocked();
        infoLists_[handle] = std::move(list);
        return reinterpret_cast<HDEVINFO>(handle);
    }

    // An index past the end, or on a device of another class, gives ERROR_NO_MORE_ITEMS, which is
    // what ends an enumeration loop.
    BOOL EnumInterfaces(HDEVINFO set, const GUID& interfaceClass, DWORD index,
                        SP_DEVICE_INTERFACE_DATA& data) {
        std::lock_guard guard(mutex_);
        auto it = infoLists_.find(reinterpret_cast<uintptr_t>(set));
        if (it == infoLists_.end()) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        const auto& devices = it->second->devices;
        // Only the class the list was made for is in it.
        if (devices.empty() || index >= devices.size() ||
            !(devices[index]->interfaceClass == interfaceClass)) {
            return Fail(ERROR_NO_MORE_ITEMS);
        }
        data.InterfaceClassGuid = interfaceClass;
        data.Flags = SPINT_ACTIVE;
        // Stores index + 1, so a zero Reserved marks data never filled by this call;
        // InterfaceDetail rejects it.
        data.Reserved = static_cast<uintptr_t>(index) + 1;
        return Succeed();
    }

    // The path is copied under the lock and the buffer checks run outside it. requiredSize is set
    // before any buffer check, so a first call with a null detail and size 0 learns the size and
    // gets ERROR_INSUFFICIENT_BUFFER. For a 60-character path, needed is 4 + 60 + 1 = 65.
    BOOL InterfaceDetail(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA& data,
                         SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD detailSize, DWORD* requiredSize) {
        std::string path;
        {
            std::lock_guard guard(mutex_);
            auto it = infoLists_.find(reinterpret_cast<uintptr_t>(set));
            if (it == infoLists_.end()) {
                return Fail(ERROR_INVALID_HANDLE);
            }
            const auto& devices = it->second->devices;
            if (data.Reserved == 0 || data.Reserved > devices.size()) {
                return Fail(ERROR_INVALID_PARAMETER);
            }
            path = devices[data.Reserved - 1]->path;
        }
        // The path starts right after the cbSize DWORD at the front of the detail structure.
        const size_t pathOffset = sizeof(DWORD);
        const DWORD needed = static_cast<DWORD>(pathOffset + path.size() + 1);
        if (requiredSize != nullptr) {
            *requiredSize = needed;
        }
        if (detail == nullptr) {
            return Fail(detailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
        }
        if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
            return Fail(ERROR_INVALID_USER_BUFFER);
        }
        if (detailSize < needed) {
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(reinterpret_cast<char*>(detail) + pathOffset, path.c_str(), path.size() + 1);
        return Succeed();
    }

    // An unknown handle, or one already destroyed, gives ERROR_INVALID_HANDLE.
    BOOL DestroyInfoList(HDEVINFO set) {
        std::lock_guard guard(mutex_);
        if (infoLists_.erase(reinterpret_cast<uintptr_t>(set)) == 0) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        return Succeed();
    }

    // --- device files and interfaces ---

    HANDLE OpenFile(const std::string& path) {
        // Paths match regardless of case, and only attached devices are searched. Each call makes
        // a new handle, so one device can have several open files.
        std::lock_guard guard(mutex_);
        const std::string wanted = Lower(path);
        for (const auto& entry : devices_) {
            if (Lower(entry->path) == wanted) {
                uintptr_t handle = NewHandleLocked();
                files_[handle] = std::make_shared<FileObject>(FileObject{entry});
                lastError = ERROR_SUCCESS;
                return reinterpret_cast<HANDLE>(handle);
            }
        }
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }

    // Interfaces claimed on this file are marked closed but stay registered until WinUsb_Free.
    // Their running transfers get reason Closed, and their devices are woken outside the lock,
    // possibly the same device more than once.
    BOOL CloseFile(HANDLE handle) {
        std::vector<std::shared_ptr<Device>> toWake;
        {
            std::lock_guard guard(mutex_);
            const auto value = reinterpret_cast<uintptr_t>(handle);
            if (files_.erase(value) == 0) {
                return Fail(ERROR_INVALID_HANDLE);
            }
            std::vector<const InterfaceObject*> closed;
            for (auto& [key, object] : interfaces_) {
                if (object->file == value) {
                    object->fileOpen = false;
                    closed.push_back(object.get());
                    toWake.push_back(object->entry->device);
                }
            }
            CancelLocked(CancelReason::Closed, [&](const RunningTransfer& t) {
                return std::find(closed.begin(), closed.end(), t.interfaceObject) != closed.end();
            });
        }
        for (const auto& device : toWake) {
            device->WakeWaiters();
        }
        return Succeed();
    }

    // The out pointer is checked before the lock. A file whose device was detached gives
    // ERROR_DEVICE_NOT_CONNECTED, and a device whose Claimable is false gives ERROR_BUSY. Each
    // success makes a new interface handle.
    BOOL Initialize(HANDLE file, WINUSB_INTERFACE_HANDLE* out) {
        if (out == nullptr) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        std::lock_guard guard(mutex_);
        const auto value = reinterpret_cast<uintptr_t>(file);
        auto it = files_.find(value);
        if (it == files_.end()) {
            return Fail(ERROR_INVALID_HANDLE);
        }
        if (!it->second->entry->attached) {
            return Fail(ERROR_DEVICE_NOT_CONNECTED);
        }
        if (!it->second->entry->device->Claimable()) {
            return Fail(ERROR_BUSY);
        }
        auto object = std::make_shared<InterfaceObject>();
        object->entry = it->second->entry;
        object->file = value;
        uintptr_t handle = NewHandleLocked();
        interfaces_[handle] = std::move(object);
        *out = reinterpret_cast<WINUSB_INTERFACE_HANDLE>(handle);
        return Succeed();
    }

    BOOL Free(WINUSB_INTERFACE_HANDLE handle) {
        std::shared_ptr<InterfaceObject> object;
        {
            std::lock_guard guard(mutex_);
            auto it = interfaces_.find(reinterpret_cast<uintptr_t>(handle));
            if (it == interfaces_.end()) {
                return Fail(ERROR_INVALID_HANDLE);
            }
            // The shared_ptr keeps the object alive after it leaves the map, so its address is
            // still valid for matching and its device for waking.
            object = it->second;
            interfaces_.erase(it);
            CancelLocked(CancelReason::Closed,
                         [&](const RunningTransfer& t) { return t.interfaceObject == object.get(); });
        }
        object->entry->device->WakeWaiters();
        return Succeed();
    }

    BOOL SetPolicy(WINUSB_INTERFACE_HANDLE handle, uint8_t pipe, ULONG type, ULONG length,
                   const void* value) {
        std::shared_ptr<InterfaceObject> object;
        // LookUp releases the lock before returning, so the endpoint check runs unlocked and the
        // policy map is changed under a second lock.
        DWORD error = LookUp(handle, object);
        if (error != ERROR_SUCCESS) {
            return Fail(error);
        }
        // Only the control pipe or an endpoint the device reports is accepted.
        if (pipe != kControlPipe && object->entry->device->Endpoint(pipe) == EndpointType::None) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        if (value == nullptr) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        std::lock_guard guard(mutex_);
        PipePolicy& policy = object->policies[pipe];
        switch (type) {
            case AUTO_CLEAR_STALL:
                if (length != sizeof(UCHAR)) {
                    return Fail(ERROR_INVALID_PARAMETER);
                }
                policy.autoClearStall = *static_cast<const UCHAR*>(value) != 0;
                // The host clears the stall when it takes over clearing.
                if (policy.autoClearStall) {
                    // Turning the policy off leaves halted as it is.
                    policy.halted = false;
                }
                return Succeed();
            case PIPE_TRANSFER_TIMEOUT:
                if (length != sizeof(ULONG)) {
                    return Fail(ERROR_INVALID_PARAMETER);
                }
                // Copied byte by byte, so value needs no ULONG alignment.
                std::memcpy(&policy.timeoutMs, value, sizeof(ULONG));
                return Succeed();
            default:
                return Fail(ERROR_INVALID_PARAMETER);
        }
    }

    // Cancels only transfers on this interface object and pipe, with reason Aborted. Transfers
    // that start after it returns are not affected.
    BOOL AbortPipe(WINUSB_INTERFACE_HANDLE handle, uint8_t pipe) {
        std::shared_ptr<InterfaceObject> object;
        DWORD error = LookUp(handle, object);
        if (error != ERROR_SUCCESS) {
            return Fail(error);
        }
        if (pipe != kControlPipe && object->entry->device->Endpoint(pipe) == EndpointType::None) {
            return Fail(ERROR_INVALID_PARAMETER);
        }
        {
            std::lock_guard guard(mutex_);
            CancelLocked(CancelReason::Aborted, [&](const RunningTransfer& t) {
                return t.interfaceObject == object.get() && t.pipe == pipe;
            });
        }
        object->entry->device->WakeWaiters();
        return Succeed();
    }

    // --- transfers ---

    template <class Call>
    BOOL Transfer(WINUSB_INTERFACE_HANDLE handle, uint8_t pipe, ULONG bufferLength, ULONG* transferred,
                  Call call) {
        // Zeroed first, so every early failure reports 0 bytes.
        if (transferred != nullptr) {
            *transferred = 0;
        }
        std::shared_ptr<InterfaceObject> object;
        DWORD error = LookUp(handle, object);
        if (error != ERROR_SUCCESS) {
            return Fail(error);
        }
        Device& device = *object->entry->device;
        // The control pipe has no endpoint type, which later selects the non-bulk deadline.
        const EndpointType type = pipe == kControlPipe ? EndpointType::None : device.Endpoint(pipe);
        if (pipe != kControlPipe && type == EndpointType::None) {
            return Fail(ERROR_INVALID_PARAMETER);
        }

        // Lives on this stack frame while running_ points to it. The catch below ensures every
        // path after insertion reaches the erase.
        RunningTransfer running;
        running.entry = object->entry.get();
        running.interfaceObject = object.get();
        running.pipe = pipe;
        std::list<RunningTransfer*>::iterator position;
        TransferContext context;
        {
            std::lock_guard guard(mutex_);
            // Checked again under the lock that detach and close take, so that a transfer
            // either starts before them (and is cancelled) or sees them.
            if (!object->fileOpen || interfaces_.count(reinterpret_cast<uintptr_t>(handle)) == 0) {
                return Fail(ERROR_INVALID_HANDLE);
            }
            if (!object->entry->attached) {
                return Fail(ERROR_DEVICE_NOT_CONNECTED);
            }
            // Copied, but operator[] also creates a default entry for a pipe seen for the first
            // time.
            const PipePolicy policy = object->policies[pipe];
            if (policy.halted) {
                return Fail(ERROR_GEN_FAILURE);
            }
            const uint64_t now = clock::NowMs();
            // Bulk with timeout 0 waits without a deadline. Bulk with timeout 250 at time 1000
            // gets deadline 1250. Other pipes use kControlTimeoutMs, shortened by a smaller
            // non-zero policy timeout.
            if (type == EndpointType::Bulk) {
                context.deadlineMs = policy.timeoutMs == 0 ? clock::kForever : now + policy.timeoutMs;
            } else {
                uint64_t timeout = kControlTimeoutMs;
                if (policy.timeoutMs != 0) {
                    timeout = std::min<uint64_t>(timeout, policy.timeoutMs);
                }
                context.deadlineMs = now + timeout;
            }
            // A list iterator stays valid while other transfers are inserted or erased, so it is
            // kept for erasing this entry.
            position = running_.insert(running_.end(), &running);
        }
        // Gives the device the flag that CancelLocked writes.
        context.cancel = &running.cancel;

        TransferResult result;
        try {
            // Runs without the registry lock, so the device may block and other calls can cancel
            // it. An exception counts as Failed with 0 bytes.
            result = call(device, context);
        } catch (...) {
            result = {TransferStatus::Failed, 0};
        }

        auto reason = static_cast<CancelReason>(running.cancel.load());
        {
            std::lock_guard guard(mutex_);
            running_.erase(position);
            // A stall halts a non-control pipe unless AUTO_CLEAR_STALL is on. The control pipe is
            // never halted.
            if (result.status == TransferStatus::Stall && pipe != kControlPipe) {
                PipePolicy& policy = object->policies[pipe];
                policy.halted = !policy.autoClearStall;
            }
        }
        if (transferred != nullptr) {
            *transferred = std::min<ULONG>(result.transferred, bufferLength);
        }
        switch (result.status) {
            case TransferStatus::Ok:
                return Succeed();
            case TransferStatus::Stall:
                return Fail(ERROR_GEN_FAILURE);
            case TransferStatus::Failed:
                return Fail(ERROR_IO_DEVICE);
            case TransferStatus::Timeout:
            case TransferStatus::Cancelled:
                // A timeout or cancellation caused by Detached reads as not connected. Any other
                // reason, or a Cancelled status with no reason, reads as aborted, so an AbortPipe
                // that ends a read by timeout gives ERROR_OPERATION_ABORTED. Only a plain timeout
                // gives ERROR_SEM_TIMEOUT.
                if (reason == CancelReason::Detached) {
                    return Fail(ERROR_DEVICE_NOT_CONNECTED);
                }
                if (reason != CancelReason::None || result.status == TransferStatus::Cancelled) {
                    return Fail(ERROR_OPERATION_ABORTED);
                }
                return Fail(ERROR_SEM_TIMEOUT);
        }
        // Reached only by a status outside the values handled above.
        return Fail(ERROR_IO_DEVICE);
    }

  private:
    Registry() = default;

    // Each call returns 4 more than the last, the first being 0x1004. Files, interfaces and lists
    // share this counter, so their handle values never collide.
    uintptr_t NewHandleLocked() {
        nextHandle_ += 4;
        return nextHandle_;
    }

    const DeviceEntry* FindAttachedLocked(DeviceId id) const {
        for (const auto& entry : devices_) {
            if (entry->id == id) {
                return entry.get();
            }
        }
        return nullptr;
    }

    // Finds a usable interface; takes the lock itself.
    DWORD LookUp(WINUSB_INTERFACE_HANDLE handle, std::shared_ptr<InterfaceObject>& object) {
        std::lock_guard guard(mutex_);
        auto it = interfaces_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == interfaces_.end() || !it->second->fileOpen) {
            return ERROR_INVALID_HANDLE;
        }
        if (!it->second->entry->attached) {
            return ERROR_DEVICE_NOT_CONNECTED;
        }
        object = it->second;
        return ERROR_SUCCESS;
    }

    template <class Match>
    void CancelLocked(CancelReason reason, Match match) {
        for (RunningTransfer* transfer : running_) {
            if (match(*transfer)) {
                int none = 0;
                transfer->cancel.compare_exchange_strong(none, static_cast<int>(reason));
            }
        }
    }

    std::mutex mutex_;
    DeviceId nextDeviceId_ = 1;
    uintptr_t nextHandle_ = 0x1000;
    std::vector<std::shared_ptr<DeviceEntry>> devices_;  // attached, in attach order
    std::map<uintptr_t, std::shared_ptr<FileObject>> files_;
    std::map<uintptr_t, std::shared_ptr<InterfaceObject>> interfaces_;
    std::map<uintptr_t, std::unique_ptr<InfoList>> infoLists_;
    // Addresses of RunningTransfer objects on the stacks of active Transfer calls.
    std::list<RunningTransfer*> running_;
};

// The simulated cameras named by the environment are attached before the first lookup.
void StartBackEnds() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* list = std::getenv(kSimulatedCamerasVariable);
        if (list != nullptr && *list != '\0' && AttachSimulatedCameras(list) == 0) {
            std::fprintf(stderr, "%s=%s: no simulated camera could be attached\n", kSimulatedCamerasVariable,
                         list);
        }
    });
}

}  // namespace

DeviceId Attach(std::shared_ptr<Device> device) {
    return Registry::Instance().Attach(std::move(device));
}
bool Detach(DeviceId id) {
    return Registry::Instance().Detach(id);
}
void DetachAll() {
    Registry::Instance().DetachAll();
}
bool IsAttached(DeviceId id) {
    return Registry::Instance().IsAttached(id);
}
size_t AttachedCount() {
    return Registry::Instance().AttachedCount();
}
std::string DevicePathOf(DeviceId id) {
    return Registry::Instance().DevicePathOf(id);
}
size_t OpenFileCount() {
    return Registry::Instance().OpenFileCount(std::nullopt);
}
size_t OpenFileCount(DeviceId id) {
    return Registry::Instance().OpenFileCount(id);
}
size_t ClaimedInterfaceCount() {
    return Registry::Instance().ClaimedInterfaceCount(std::nullopt);
}
size_t ClaimedInterfaceCount(DeviceId id) {
    return Registry::Instance().ClaimedInterfaceCount(id);
}
size_t DeviceInfoListCount() {
    return Registry::Instance().DeviceInfoListCount();
}
size_t RunningTransferCount() {
    return Registry::Instance().RunningTransferCount();
}

// Returns 0 when the simulator library or its export is missing. Otherwise it returns what the
// export returns, which StartBackEnds treats as zero for nothing attached.
int AttachSimulatedCameras(const std::string& productIds) {
    // The library stays loaded: the attached cameras' code lives in it.
    HMODULE module = LoadLibraryA(kSimulatorLibrary);
    if (module == nullptr) {
        return 0;
    }
    auto attach = reinterpret_cast<SimulatorAttachFunction>(GetProcAddress(module, kSimulatorAttachExport));
    return attach != nullptr ? attach(productIds.c_str()) : 0;
}

}  // namespace celvix::winusb

using celvix::winusb::Registry;
using celvix::winusb::StartBackEnds;
using namespace celvix::winusb;

// Reads the calling thread's own value only.
DWORD GetLastError() {
    return lastError;
}

// Back ends start first, so cameras named in the environment appear in the first lookup. The
// enumerator and parent are ignored, and DIGCF_DEVICEINTERFACE is required.
HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, const char* /*enumerator*/, HWND /*parent*/,
                              DWORD flags) {
    StartBackEnds();
    if (classGuid == nullptr || (flags & DIGCF_DEVICEINTERFACE) == 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    lastError = ERROR_SUCCESS;
    return Registry::Instance().GetClassDevs(*classGuid);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO deviceInfoSet, void* /*deviceInfoData*/,
                                 const GUID* interfaceClassGuid, DWORD memberIndex,
                                 SP_DEVICE_INTERFACE_DATA* deviceInterfaceData) {
    // cbSize is checked before the class, so an unset size reports ERROR_INVALID_USER_BUFFER.
    if (deviceInterfaceData == nullptr || deviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        return Fail(ERROR_INVALID_USER_BUFFER);
    }
    if (interfaceClassGuid == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return Registry::Instance().EnumInterfaces(deviceInfoSet, *interfaceClassGuid, memberIndex,
                                               *deviceInterfaceData);
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO deviceInfoSet, SP_DEVICE_INTERFACE_DATA* deviceInterfaceData,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD detailSize,
                                      DWORD* requiredSize, void* /*deviceInfoData*/) {
    if (deviceInterfaceData == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return Registry::Instance().InterfaceDetail(deviceInfoSet, *deviceInterfaceData, detail, detailSize,
                                                requiredSize);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO deviceInfoSet) {
    return Registry::Instance().DestroyInfoList(deviceInfoSet);
}

// Only OPEN_EXISTING is accepted; access, sharing and flags are ignored. Only device paths from
// the registry open.
HANDLE CreateFileA(const char* fileName, DWORD /*desiredAccess*/, DWORD /*shareMode*/,
                   void* /*securityAttributes*/, DWORD creationDisposition, DWORD /*flagsAndAttributes*/,
                   HANDLE /*templateFile*/) {
    StartBackEnds();
    if (fileName == nullptr || creationDisposition != OPEN_EXISTING) {
        lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    return Registry::Instance().OpenFile(fileName);
}

// Only the file map is searched, so an interface or list handle gives ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE object) {
    return Registry::Instance().CloseFile(object);
}

BOOL WinUsb_Initialize(HANDLE deviceHandle, WINUSB_INTERFACE_HANDLE* interfaceHandle) {
    return Registry::Instance().Initialize(deviceHandle, interfaceHandle);
}

BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE interfaceHandle) {
    return Registry::Instance().Free(interfaceHandle);
}

// The span takes setupPacket.Length bytes, not bufferLength, and so does the clamp. With Length 8
// and a 64-byte buffer, the device sees 8 bytes. Overlapped calls are refused.
BOOL WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE interfaceHandle, WINUSB_SETUP_PACKET setupPacket,
                            UCHAR* buffer, ULONG bufferLength, ULONG* lengthTransferred,
                            OVERLAPPED* overlapped) {
    if (lengthTransferred != nullptr) {
        *lengthTransferred = 0;
    }
    if (overlapped != nullptr) {
        return Fail(ERROR_NOT_SUPPORTED);
    }
    if (setupPacket.Length > bufferLength || (setupPacket.Length > 0 && buffer == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::span<uint8_t> data(buffer, setupPacket.Length);
    return Registry::Instance().Transfer(interfaceHandle, kControlPipe, setupPacket.Length, lengthTransferred,
                                         [&](Device& device, const TransferContext& context) {
                                             return device.Control(setupPacket, data, context);
                                         });
}

BOOL WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, UCHAR* buffer,
                      ULONG bufferLength, ULONG* lengthTransferred, OVERLAPPED* overlapped) {
    if (lengthTransferred != nullptr) {
        *lengthTransferred = 0;
    }
    if (overlapped != nullptr) {
        return Fail(ERROR_NOT_SUPPORTED);
    }
    // The control pipe and pipes for which IsInPipe holds are refused, as is a null buffer with a
    // non-zero length.
    if (IsInPipe(pipeId) || pipeId == kControlPipe || (bufferLength > 0 && buffer == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::span<const uint8_t> data(buffer, bufferLength);
    return Registry::Instance().Transfer(
        interfaceHandle, pipeId, bufferLength, lengthTransferred,
        [&](Device& device, const TransferContext& context) { return device.Write(pipeId, data, context); });
}

BOOL WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, UCHAR* buffer, ULONG bufferLength,
                     ULONG* lengthTransferred, OVERLAPPED* overlapped) {
    if (lengthTransferred != nullptr) {
        *lengthTransferred = 0;
    }
    if (overlapped != nullptr) {
        return Fail(ERROR_NOT_SUPPORTED);
    }
    // Only pipes for which IsInPipe holds may be read.
    if (!IsInPipe(pipeId) || (bufferLength > 0 && buffer == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::span<uint8_t> data(buffer, bufferLength);
    return Registry::Instance().Transfer(
        interfaceHandle, pipeId, bufferLength, lengthTransferred,
        [&](Device& device, const TransferContext& context) { return device.Read(pipeId, data, context); });
}

BOOL WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, ULONG policyType,
                          ULONG valueLength, void* value) {
    return Registry::Instance().SetPolicy(interfaceHandle, pipeId, policyType, valueLength, value);
}

BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId) {
    return Registry::Instance().AbortPipe(interfaceHandle, pipeId);
}
