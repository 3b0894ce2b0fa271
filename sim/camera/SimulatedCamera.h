#pragma once

// A simulated camera: a stateful USB device behind platform/winusb. It decodes the vendor
// requests and interrupt commands it receives, exposes and reads out frames on the program
// clock, and keeps a log of every transfer. Tests steer it through the fault injection below.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/CoolerBoard.h"
#include "sim/camera/FrameContent.h"
#include "sim/camera/FrameEncoder.h"
#include "sim/camera/ProductProfiles.h"
#include "sim/camera/RegisterSettings.h"

namespace celvix::sim {

// Vendor requests the camera knows (the cooler boards bring their own).
inline constexpr uint8_t kRequestExposureStart = 0xB3;
inline constexpr uint8_t kRequestRegisterBlock = 0xB5;  // 64 bytes; 2 bytes: guide command
inline constexpr uint8_t kRequestSensorRegister = 0xB8;
inline constexpr uint8_t kRequestFilterWheel = 0xC1;
inline constexpr uint8_t kRequestCameraCode = 0xC2;
inline constexpr uint8_t kRequestShutter = 0xC7;
inline constexpr uint8_t kExposureStartByte = 100;
// Interrupt commands, by first byte (told apart by length where they share it).
inline constexpr uint8_t kCommandForceStop = 0x00;
inline constexpr uint8_t kCommandSensorReset = 0x01;
inline constexpr uint8_t kCommandMemoryReset = 0x02;
inline constexpr uint8_t kCommandTriggerEnable = 0xFE;
inline constexpr uint8_t kCommandAbort = 0xFF;

// Status byte of the interrupt report.
inline constexpr uint8_t kStatusIdle = 0;  // idle, or the frame is in memory
inline constexpr uint8_t kStatusBusy = 1;  // exposing or reading out
inline constexpr uint8_t kStatusWaitingForTrigger = 2;

// The largest frame a camera's memory holds; a register block asking for more gives no frame.
inline constexpr uint64_t kFrameMemoryBytes = 64ull << 20;

struct TransferRecord {
    uint64_t startMs = 0;
    uint64_t endMs = 0;
    uint8_t pipe = 0;  // winusb::kControlPipe for control transfers
    WINUSB_SETUP_PACKET setup{};
    uint8_t request = 0;        // control: the request; interrupt OUT: the first byte
    std::vector<uint8_t> data;  // bytes received, or returned by control and interrupt reads
    uint32_t requested = 0;
    uint32_t transferred = 0;
    winusb::TransferStatus status = winusb::TransferStatus::Ok;
};

enum class CameraPhase { Idle, WaitingForTrigger, Exposing, ReadingOut };

struct ExposureState {
    uint32_t serial = 0;
    RegisterSettings registers;
    bool waitingForTrigger = false;
    uint64_t startMs = 0;
    uint64_t endMs = 0;
    uint64_t readyMs = 0;  // the frame is in memory from then on
};

// A frame in the camera's memory, read from `readPosition` on.
struct BufferedFrame {
    uint32_t serial = 0;
    std::vector<uint8_t> bytes;
    size_t readPosition = 0;
};

struct FilterWheelState {
    uint8_t position = 0;  // last slot reached
    uint8_t target = 0;
    uint64_t arrivesAtMs = 0;

    uint8_t PositionAt(uint64_t nowMs) const { return nowMs >= arrivesAtMs ? target : position; }
};

// Everything a request handler may read and change. Handlers run with the camera locked and
// must not call the camera's own methods.
struct CameraState {
    const ProductProfile* profile = nullptr;
    uint64_t nowMs = 0;
    std::optional<RegisterSettings> registers;  // the last register block
    std::optional<ExposureState> exposure;
    uint32_t frameSerial = 0;  // serial of the last exposure started
    // The camera's one frame memory: the frame of the last exposure read out, until it is read
    // whole, the memory is reset, or the next exposure's frame replaces it.
    std::optional<BufferedFrame> frame;
    bool triggerEnabled = false;
    uint8_t shutter = 0;
    std::map<uint8_t, uint16_t> sensorRegisters;
    std::array<uint16_t, 4> gains{};
    std::optional<std::array<uint8_t, 2>> guideCommand;
    std::array<uint8_t, 10> cameraCode{};
    // The status byte while exposing or reading out.
    uint8_t busyStatus = kStatusBusy;
    double sensorTemperatureC = 20;  // follows the cooler's thermal model
    CoolerState cooler;
    FilterWheelState filterWheel;

    CameraPhase Phase() const;
    uint8_t StatusByte() const;
    uint64_t BufferedBytes() const;
    // Time from the end of the exposure until the frame is in memory.
    uint64_t ReadoutMs(const RegisterSettings& registers) const;
    void StartExposure();
    // Ends the exposure now; the frame is still read out.
    void StopExposure();
    void StartAfterTrigger();
};

class SimulatedCamera : public winusb::Device, public std::enable_shared_from_this<SimulatedCamera> {
    struct Passkey {};

  public:
    // Null for an unknown product id. The camera shows the pattern until told otherwise.
    static std::shared_ptr<SimulatedCamera> Create(std::string_view productId);
    static std::shared_ptr<SimulatedCamera> Create(const ProductProfile& profile);
    SimulatedCamera(Passkey, const ProductProfile& profile);

    const ProductProfile& Profile() const { return *profile_; }

    // Plugs the camera in (it is found after every device attached before) or pulls it out.
    // Pulling it out cuts its power: exposure, memory and registers are lost.
    winusb::DeviceId Attach();
    bool Detach();
    winusb::DeviceId Id() const;

    // --- what the camera sees ---
    void SetContentMode(ContentMode mode);
    void SetSkySettings(const SkySettings& sky);
    void SetFrameEncoder(std::shared_ptr<const FrameEncoder> encoder);

    // --- its state ---
    // Runs `inspect` on the state with the camera locked (frames due are in memory first).
    template <class Inspect>
    auto WithState(Inspect inspect) {
        std::lock_guard guard(mutex_);
        MaterializeDue();
        // Waiting reads look again once the lock is free, and then see what `inspect` changed.
        Changed();
        return inspect(state_);
    }
    std::optional<RegisterSettings> Registers();
    CameraPhase Phase();
    uint32_t FrameSerial();
    uint64_t BufferedBytes();
    uint8_t FilterWheelPosition();
    // The external trigger input: starts an exposure that waits for it.
    void Trigger();

    // --- fault injection ---
    // The next `count` transfers on the pipe (winusb::kControlPipe for control) stall, fail on
    // the bus, or (reads only) deliver random bytes in place of their data.
    void StallNext(uint8_t pipe, uint32_t count);
    void FailNext(uint8_t pipe, uint32_t count);
    void GarbleNext(uint8_t pipe, uint32_t count);
    // The next `count` reads on the pipe (control: requests from the camera) deliver at most
    // `bytes` bytes of their reply, as a cut-off packet does; the caller's bytes after those
    // are left as they were.
    void ShortenNext(uint8_t pipe, uint32_t count, uint32_t bytes);
    // The next frame ends after this many bytes; the rest never comes.
    void ShortenNextFrame(uint64_t bytes);
    // A frozen camera answers nothing until thawed or unplugged.
    void Freeze();
    void Thaw();
    // The status byte the camera sends while it exposes or reads out, kStatusBusy until told
    // otherwise: a camera may say "not ready" with any byte but 0, 0xFF too.
    void ReportBusyAs(uint8_t status);

    // --- transfer log ---
    std::vector<TransferRecord> Log() const;
    void ClearLog();

    // --- extension: handlers replace or add to the built-in ones ---
    // Returns how many bytes of the data stage it used (written, for a read), or nullopt to stall.
    using VendorHandler =
        std::function<std::optional<uint32_t>(CameraState&, const WINUSB_SETUP_PACKET&, std::span<uint8_t>)>;
    // Returns false to stall.
    using InterruptHandler = std::function<bool(CameraState&, std::span<const uint8_t>)>;
    // A report of nullopt stalls the read.
    using ReportBuilder = std::function<std::optional<std::vector<uint8_t>>(CameraState&)>;
    void SetVendorHandler(uint8_t request, VendorHandler handler);
    void SetInterruptHandler(uint8_t firstByte, size_t length, InterruptHandler handler);
    // What a read of the interrupt IN pipe returns; by default the status byte and the sensor
    // reading (most significant byte first) and one unused byte.
    void SetInterruptReport(ReportBuilder builder);

    // --- winusb::Device ---
    GUID InterfaceClass() const override;
    std::string Name() const override;
    winusb::EndpointType Endpoint(uint8_t address) const override;
    winusb::TransferResult Control(const WINUSB_SETUP_PACKET& setup, std::span<uint8_t> data,
                                   const winusb::TransferContext& context) override;
    winusb::TransferResult Write(uint8_t pipe, std::span<const uint8_t> data,
                                 const winusb::TransferContext& context) override;
    winusb::TransferResult Read(uint8_t pipe, std::span<uint8_t> data,
                                const winusb::TransferContext& context) override;
    void WakeWaiters() override;
    void OnAttached(winusb::DeviceId id) override;
    void OnDetached() override;

  private:
    struct PipeFaults {
        uint32_t stall = 0;
        uint32_t fail = 0;
        uint32_t garble = 0;
        uint32_t shorten = 0;
        uint32_t shortBytes = 0;
    };
    using Lock = std::unique_lock<std::mutex>;

    void InstallBuiltInHandlers();
    template <class Body>
    // Runs one transfer: freeze, injected faults, `body`, garbling of the bytes returned in
    // `incoming`, and the log entry. At most `capacity` bytes count as transferred.
    winusb::TransferResult Serve(TransferRecord record, std::span<uint8_t> incoming, uint32_t capacity,
                                 bool logIncoming, const winusb::TransferContext& context, Body body);
    std::optional<winusb::TransferResult> WaitWhileFrozen(Lock& lock, const winusb::TransferContext& context);
    winusb::TransferResult ReadFrame(Lock& lock, std::span<uint8_t> data,
                                     const winusb::TransferContext& context);
    void MaterializeDue();
    BufferedFrame Produce(const ExposureState& exposure);
    void Changed();

    const ProductProfile* profile_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t version_ = 0;  // moves on every change a waiting read may care about
    CameraState state_;
    winusb::DeviceId id_ = winusb::kNoDevice;

    ContentMode content_ = ContentMode::Pattern;
    SkySettings sky_;
    std::shared_ptr<const FrameEncoder> encoder_;

    std::map<uint8_t, VendorHandler> vendorHandlers_;
    std::map<std::pair<uint8_t, size_t>, InterruptHandler> interruptHandlers_;
    ReportBuilder report_;

    std::map<uint8_t, PipeFaults> faults_;
    std::optional<uint64_t> shortFrameBytes_;
    bool frozen_ = false;
    uint64_t garbleCount_ = 0;
    std::deque<TransferRecord> log_;
};

// Where later parts of the camera (cooler boards and the like) are fitted to every camera made
// by Create, from its profile.
void InstallExtensions(SimulatedCamera& camera);

}  // namespace celvix::sim
