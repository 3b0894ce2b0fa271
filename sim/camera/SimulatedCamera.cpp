/*
 * Plays a camera on the simulated WinUSB transport. Control transfers go to vendor handlers keyed
 * by request number, interrupt writes to handlers keyed by first byte and length, interrupt reads
 * get the bytes of the report builder, and bulk reads drain the buffered frame. Each transfer runs
 * through Serve, which holds mutex_, waits while frozen, applies injected faults, logs the
 * transfer and bumps version_ so waiting readers look again. CameraState carries the device state:
 * StartExposure and the trigger set the end and ready times. MaterializeDue, called on each
 * transfer and while a bulk read waits, turns a finished exposure into a frame through Produce,
 * which renders and encodes the image.
 */
#include "sim/camera/SimulatedCamera.h"

#include <algorithm>
#include <cmath>

#include "sim/camera/Thermistor.h"

namespace celvix::sim {

using winusb::TransferContext;
using winusb::TransferResult;
using winusb::TransferStatus;

namespace {

// Past this many records the oldest are dropped.
constexpr size_t kLogCapacity = 100'000;

uint16_t Read16(std::span<const uint8_t> data, size_t at) {
    return static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
}

// Bits 5 and 6 of the request type must say vendor (2) and bits 0 to 4 must say device (0);
// anything else stalls in Control.
bool IsVendorRequest(const WINUSB_SETUP_PACKET& setup) {
    return ((setup.RequestType >> 5) & 0x03) == 2 && (setup.RequestType & 0x1F) == 0;
}

// Bit 7 clear means the data stage goes from host to device.
bool IsHostToDevice(const WINUSB_SETUP_PACKET& setup) {
    return (setup.RequestType & 0x80) == 0;
}

// Handler of a host-to-device request that takes exactly `length` bytes.
template <class Apply>
SimulatedCamera::VendorHandler OutRequest(size_t length, Apply apply) {
    // Stalls unless the request goes to the device with exactly length bytes and apply accepts
    // them; on success all length bytes count as taken.
    return [length, apply](CameraState& state, const WINUSB_SETUP_PACKET& setup,
                           std::span<uint8_t> data) -> std::optional<uint32_t> {
        if (!IsHostToDevice(setup) || data.size() != length ||
            !apply(state, std::span<const uint8_t>(data))) {
            return std::nullopt;
        }
        return static_cast<uint32_t>(length);
    };
}

// The position is first fixed at now, so a command during a move starts from where the wheel has
// got to. The wheel only steps forward: from slot 3 to slot 1 is (1 + 5 - 3) % 5 = 3 steps, or
// 6000 ms. Asking for the current slot gives 0 steps and arrival now.
void MoveFilterWheel(CameraState& state, uint8_t slot) {
    FilterWheelState& wheel = state.filterWheel;
    wheel.position = wheel.PositionAt(state.nowMs);
    wheel.target = slot;
    uint64_t steps = (slot + kFilterWheelSlots - wheel.position) % kFilterWheelSlots;
    wheel.arrivesAtMs = state.nowMs + steps * kFilterWheelMsPerSlot;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CameraState

CameraPhase CameraState::Phase() const {
    // After endMs the phase stays ReadingOut until MaterializeDue removes the exposure, which can
    // be later than readyMs when no transfer comes.
    if (!exposure) {
        return CameraPhase::Idle;
    }
    if (exposure->waitingForTrigger) {
        return CameraPhase::WaitingForTrigger;
    }
    return nowMs < exposure->endMs ? CameraPhase::Exposing : CameraPhase::ReadingOut;
}

// Exposing and reading out both report busyStatus, which ReportBusyAs sets.
uint8_t CameraState::StatusByte() const {
    switch (Phase()) {
        case CameraPhase::WaitingForTrigger:
            return kStatusWaitingForTrigger;
        case CameraPhase::Exposing:
        case CameraPhase::ReadingOut:
            return busyStatus;
        case CameraPhase::Idle:
            break;
    }
    return kStatusIdle;
}

uint64_t CameraState::BufferedBytes() const {
    return frame ? frame->bytes.size() - frame->readPosition : 0;
}

// Speeds above 2 count as normal. The time rounds up to whole milliseconds: 8 lead samples plus
// 1000 x 1000 at 200 ns are 200,001,600 ns, giving 201 ms.
uint64_t CameraState::ReadoutMs(const RegisterSettings& r) const {
    const uint32_t speed = r.readoutSpeed < 3 ? r.readoutSpeed : 0;
    const uint64_t samples =
        static_cast<uint64_t>(r.leadPixels) + static_cast<uint64_t>(r.lineSize) * r.lineCount;
    const uint64_t nanoseconds = samples * profile->readoutNsPerSample[speed];
    return (nanoseconds + 999'999) / 1'000'000;
}

// Each start takes a new serial, even one that then waits for a trigger, and replaces any exposure
// in progress. The registers are copied now, so later register writes do not change this exposure.
// With no block received the settings are all zero, and the readout yields an empty frame, which
// clears the memory.
void CameraState::StartExposure() {
    ExposureState next;
    next.serial = ++frameSerial;
    next.registers = registers.value_or(RegisterSettings{});
    next.waitingForTrigger = triggerEnabled;
    exposure = next;
    if (!triggerEnabled) {
        StartAfterTrigger();
    }
}

// A 2000 ms exposure with a 201 ms readout, triggered at t, ends at t + 2000 and is ready at t +
// 2201.
void CameraState::StartAfterTrigger() {
    if (!exposure) {
        return;
    }
    exposure->waitingForTrigger = false;
    exposure->startMs = nowMs;
    exposure->endMs = nowMs + exposure->registers.exposureMs;
    exposure->readyMs = exposure->endMs + ReadoutMs(exposure->registers);
}

// A stop while waiting for the trigger makes a zero-length exposure, and a stop during the
// exposure shortens the exposed time RenderSky sees. Either way the readout restarts from now.
// After endMs a stop changes nothing.
void CameraState::StopExposure() {
    if (!exposure) {
        return;
    }
    if (exposure->waitingForTrigger) {
        exposure->waitingForTrigger = false;
        exposure->startMs = nowMs;
        exposure->endMs = nowMs;
    } else if (nowMs < exposure->endMs) {
        exposure->endMs = nowMs;
    } else {
        return;  // already reading out
    }
    exposure->readyMs = nowMs + ReadoutMs(exposure->registers);
}

// ---------------------------------------------------------------------------------------------
// SimulatedCamera: construction, attachment, settings

std::shared_ptr<SimulatedCamera> SimulatedCamera::Create(std::string_view productId) {
    // An unknown id gives null.
    const ProductProfile* profile = FindProfile(productId);
    return profile != nullptr ? Create(*profile) : nullptr;
}

std::shared_ptr<SimulatedCamera> SimulatedCamera::Create(const ProductProfile& profile) {
    // InstallExtensions runs after the constructor has installed the built-in handlers, so its
    // handlers can replace them.
    auto camera = std::make_shared<SimulatedCamera>(Passkey{}, profile);
    InstallExtensions(*camera);
    return camera;
}

// The std::hash value of a string is not fixed across standard libraries, so the default sky for a
// product id is only stable within one build.
SimulatedCamera::SimulatedCamera(Passkey, const ProductProfile& profile)
    : profile_(&profile), encoder_(DefaultEncoderFor(profile.family)) {
    state_.profile = profile_;
    state_.cameraCode = profile.cameraCode;
    state_.cooler.updatedMs = clock::NowMs();
    sky_.seed = std::hash<std::string_view>{}(profile.productId);
    InstallBuiltInHandlers();
}

// shared_from_this needs the camera to be owned by a shared_ptr, as Create makes it.
winusb::DeviceId SimulatedCamera::Attach() {
    return winusb::Attach(shared_from_this());
}

bool SimulatedCamera::Detach() {
    return winusb::Detach(Id());
}

winusb::DeviceId SimulatedCamera::Id() const {
    std::lock_guard guard(mutex_);
    return id_;
}

void SimulatedCamera::OnAttached(winusb::DeviceId id) {
    std::lock_guard guard(mutex_);
    id_ = id;
}

// Clearing frozen_ and calling Changed lets blocked transfers resume and return. frameSerial,
// busyStatus, sky settings, encoder, faults and log are kept, so serials keep counting after
// reattachment.
void SimulatedCamera::OnDetached() {
    std::lock_guard guard(mutex_);
    id_ = winusb::kNoDevice;
    // Power is cut: what lives in the camera's electronics is gone; the wheel stays where it is.
    const uint64_t now = clock::NowMs();
    state_.filterWheel.position = state_.filterWheel.PositionAt(now);
    state_.filterWheel.target = state_.filterWheel.position;
    state_.filterWheel.arrivesAtMs = 0;
    state_.registers.reset();
    state_.exposure.reset();
    state_.frame.reset();
    state_.triggerEnabled = false;
    state_.shutter = 0;
    state_.sensorRegisters.clear();
    state_.gains = {};
    state_.guideCommand.reset();
    CutCoolerPower(state_, now);
    frozen_ = false;
    Changed();
}

void SimulatedCamera::SetContentMode(ContentMode mode) {
    std::lock_guard guard(mutex_);
    content_ = mode;
}

void SimulatedCamera::SetSkySettings(const SkySettings& sky) {
    std::lock_guard guard(mutex_);
    sky_ = sky;
}

void SimulatedCamera::SetFrameEncoder(std::shared_ptr<const FrameEncoder> encoder) {
    std::lock_guard guard(mutex_);
    // A null encoder puts back the family's default.
    encoder_ = encoder ? std::move(encoder) : DefaultEncoderFor(profile_->family);
}

std::optional<RegisterSettings> SimulatedCamera::Registers() {
    return WithState([](CameraState& s) { return s.registers; });
}

// Brings nowMs up to the clock before asking, so the phase follows real time between transfers
// too.
CameraPhase SimulatedCamera::Phase() {
    return WithState([](CameraState& s) {
        s.nowMs = clock::NowMs();
        return s.Phase();
    });
}

uint32_t SimulatedCamera::FrameSerial() {
    return WithState([](CameraState& s) { return s.frameSerial; });
}

uint64_t SimulatedCamera::BufferedBytes() {
    return WithState([](CameraState& s) { return s.BufferedBytes(); });
}

uint8_t SimulatedCamera::FilterWheelPosition() {
    return WithState([](CameraState& s) { return s.filterWheel.PositionAt(clock::NowMs()); });
}

// Only an exposure waiting for the trigger starts; otherwise the call does nothing.
void SimulatedCamera::Trigger() {
    WithState([](CameraState& s) {
        if (s.exposure && s.exposure->waitingForTrigger) {
            s.nowMs = clock::NowMs();
            s.StartAfterTrigger();
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Faults and log

void SimulatedCamera::StallNext(uint8_t pipe, uint32_t count) {
    // Each setter replaces the pending count for the pipe rather than adding to it:
    // StallNext(pipe, 3) makes the next three transfers on that pipe stall before any handler
    // runs.
    std::lock_guard guard(mutex_);
    faults_[pipe].stall = count;
}

void SimulatedCamera::FailNext(uint8_t pipe, uint32_t count) {
    std::lock_guard guard(mutex_);
    faults_[pipe].fail = count;
}

void SimulatedCamera::GarbleNext(uint8_t pipe, uint32_t count) {
    std::lock_guard guard(mutex_);
    faults_[pipe].garble = count;
}

// shortBytes is shared by every pending shortened transfer of the pipe.
void SimulatedCamera::ShortenNext(uint8_t pipe, uint32_t count, uint32_t bytes) {
    std::lock_guard guard(mutex_);
    faults_[pipe].shorten = count;
    faults_[pipe].shortBytes = bytes;
}

// Applies to the next frame produced only; Produce clears it after use.
void SimulatedCamera::ShortenNextFrame(uint64_t bytes) {
    std::lock_guard guard(mutex_);
    shortFrameBytes_ = bytes;
}

// Transfers entering Serve wait until Thaw, detachment, cancellation or their deadline.
void SimulatedCamera::Freeze() {
    std::lock_guard guard(mutex_);
    frozen_ = true;
    Changed();
}

void SimulatedCamera::Thaw() {
    std::lock_guard guard(mutex_);
    frozen_ = false;
    Changed();
}

void SimulatedCamera::ReportBusyAs(uint8_t status) {
    std::lock_guard guard(mutex_);
    state_.busyStatus = status;
}

// The copy is taken under the lock and does not follow later transfers.
std::vector<TransferRecord> SimulatedCamera::Log() const {
    std::lock_guard guard(mutex_);
    return {log_.begin(), log_.end()};
}

void SimulatedCamera::ClearLog() {
    std::lock_guard guard(mutex_);
    log_.clear();
}

// ---------------------------------------------------------------------------------------------
// Request handlers

void SimulatedCamera::SetVendorHandler(uint8_t request, VendorHandler handler) {
    std::lock_guard guard(mutex_);
    if (handler) {
        vendorHandlers_[request] = std::move(handler);
    } else {
        vendorHandlers_.erase(request);
    }
}

// Handlers match on the first byte and the exact write length together.
void SimulatedCamera::SetInterruptHandler(uint8_t firstByte, size_t length, InterruptHandler handler) {
    std::lock_guard guard(mutex_);
    if (handler) {
        interruptHandlers_[{firstByte, length}] = std::move(handler);
    } else {
        interruptHandlers_.erase({firstByte, length});
    }
}

void SimulatedCamera::SetInterruptReport(ReportBuilder builder) {
    std::lock_guard guard(mutex_);
    report_ = std::move(builder);
}

// Runs in the constructor before the object is shared, so it fills the maps without taking mutex_.
void SimulatedCamera::InstallBuiltInHandlers() {
    vendorHandlers_[kRequestExposureStart] = OutRequest(1, [](CameraState& s, std::span<const uint8_t> data) {
        // Any byte other than kExposureStartByte stalls and starts nothing.
        if (data[0] != kExposureStartByte) {
            return false;
        }
        s.StartExposure();
        return true;
    });
    // The register block and the guide command share the request; the length tells them apart.
    vendorHandlers_[kRequestRegisterBlock] = [](CameraState& s, const WINUSB_SETUP_PACKET& setup,
                                                std::span<uint8_t> data) -> std::optional<uint32_t> {
        if (!IsHostToDevice(setup)) {
            return std::nullopt;
        }
        // Any length other than 64 or 2 stalls and leaves both settings unchanged.
        if (data.size() == kRegisterBlockSize) {
            s.registers =
                RegisterSettings::Decode(std::span<const uint8_t, kRegisterBlockSize>(data.data(), 64));
        } else if (data.size() == 2) {
            s.guideCommand = std::array<uint8_t, 2>{data[0], data[1]};
        } else {
            return std::nullopt;
        }
        return static_cast<uint32_t>(data.size());
    };
    vendorHandlers_[kRequestSensorRegister] =
        OutRequest(19, [](CameraState& s, std::span<const uint8_t> data) {
            // Subcommand 0x00 writes one sensor register, with the address in byte 1 and the value
            // in bytes 2 and 3. Subcommand 0x02 fills the gains from byte 1 on, two bytes each.
            // Other subcommands stall.
            switch (data[0]) {
                case 0x00:
                    s.sensorRegisters[data[1]] = Read16(data, 2);
                    return true;
                case 0x02:
                    for (size_t i = 0; i < s.gains.size(); ++i) {
                        s.gains[i] = Read16(data, 1 + 2 * i);
                    }
                    return true;
                default:
                    return false;
            }
        });
    vendorHandlers_[kRequestFilterWheel] = [](CameraState& s, const WINUSB_SETUP_PACKET& setup,
                                              std::span<uint8_t> data) -> std::optional<uint32_t> {
        if (!IsHostToDevice(setup)) {
            return std::nullopt;
        }
        // The profile's wheel format decides the accepted shape, and slots run 0 to 4; a camera
        // without a wheel stalls every wheel command.
        switch (s.profile->filterWheel) {
            case FilterWheelFormat::Prefixed:
                if (data.size() != 2 || data[0] != 0x5A || data[1] >= kFilterWheelSlots) {
                    return std::nullopt;
                }
                MoveFilterWheel(s, data[1]);
                return 2;
            case FilterWheelFormat::Single:
                if (data.size() != 1 || data[0] >= kFilterWheelSlots) {
                    return std::nullopt;
                }
                MoveFilterWheel(s, data[0]);
                return 1;
            case FilterWheelFormat::None:
                break;
        }
        return std::nullopt;
    };
    vendorHandlers_[kRequestCameraCode] = [](CameraState& s, const WINUSB_SETUP_PACKET& setup,
                                             std::span<uint8_t> data) -> std::optional<uint32_t> {
        if (IsHostToDevice(setup)) {
            return std::nullopt;
        }
        // A shorter buffer gets the first bytes of the code, and the transfer reports how many
        // were copied.
        size_t length = std::min(data.size(), s.cameraCode.size());
        std::copy_n(s.cameraCode.begin(), length, data.begin());
        return static_cast<uint32_t>(length);
    };
    vendorHandlers_[kRequestShutter] = OutRequest(1, [](CameraState& s, std::span<const uint8_t> data) {
        s.shutter = data[0];
        return true;
    });

    // Force stop ends the exposure early but still reads it out. Abort below drops the exposure
    // without a frame, and memory reset drops the buffered frame.
    interruptHandlers_[{kCommandForceStop, 1}] = [](CameraState& s, std::span<const uint8_t>) {
        s.StopExposure();
        return true;
    };
    interruptHandlers_[{kCommandSensorReset, 1}] = [](CameraState& s, std::span<const uint8_t>) {
        s.sensorRegisters.clear();
        s.gains = {};
        return true;
    };
    interruptHandlers_[{kCommandMemoryReset, 1}] = [](CameraState& s, std::span<const uint8_t>) {
        s.frame.reset();
        return true;
    };
    // Any nonzero second byte enables the trigger; it takes effect at the next exposure start.
    interruptHandlers_[{kCommandTriggerEnable, 2}] = [](CameraState& s, std::span<const uint8_t> command) {
        s.triggerEnabled = command[1] != 0;
        return true;
    };
    interruptHandlers_[{kCommandAbort, 1}] = [](CameraState& s, std::span<const uint8_t>) {
        s.exposure.reset();
        return true;
    };

    // Four bytes: status, the thermistor reading big-endian, and a zero. Read copies as many as
    // the buffer holds.
    report_ = [](CameraState& s) -> std::optional<std::vector<uint8_t>> {
        auto reading = static_cast<uint16_t>(ThermistorReading(s.sensorTemperatureC));
        return std::vector<uint8_t>{s.StatusByte(), static_cast<uint8_t>(reading >> 8),
                                    static_cast<uint8_t>(reading), 0};
    };
}

// ---------------------------------------------------------------------------------------------
// Transfers

GUID SimulatedCamera::InterfaceClass() const {
    return profile_->interfaceClass;
}

std::string SimulatedCamera::Name() const {
    return std::string(profile_->productId);
}

// Only the two interrupt pipes and the profile's bulk-in pipe exist; any other address is None.
winusb::EndpointType SimulatedCamera::Endpoint(uint8_t address) const {
    if (address == kInterruptOutPipe || address == kInterruptInPipe) {
        return winusb::EndpointType::Interrupt;
    }
    return address == profile_->bulkInPipe ? winusb::EndpointType::Bulk : winusb::EndpointType::None;
}

// Taking and releasing mutex_ before notifying means a waiter that has checked its predicate but
// not yet slept cannot miss the wakeup. version_ is not bumped, so waiting bulk reads go on
// waiting unless cancelled.
void SimulatedCamera::WakeWaiters() {
    { std::lock_guard guard(mutex_); }
    changed_.notify_all();
}

// Called with mutex_ held; the version change is what lets a waiting bulk read see that something
// happened.
void SimulatedCamera::Changed() {
    ++version_;
    changed_.notify_all();
}

// Returns empty when the transfer may go on; cancellation wins over a timeout when both hold.
std::optional<TransferResult> SimulatedCamera::WaitWhileFrozen(Lock& lock, const TransferContext& context) {
    if (!frozen_) {
        return std::nullopt;
    }
    bool thawed =
        clock::WaitUntil(lock, changed_, context.deadlineMs, [&] { return context.Cancelled() || !frozen_; });
    if (context.Cancelled()) {
        return TransferResult{TransferStatus::Cancelled, 0};
    }
    if (!thawed) {
        return TransferResult{TransferStatus::Timeout, 0};
    }
    return std::nullopt;
}

// The freeze, due frames, and stall and fail faults are checked before the handler. A stalled or
// failed transfer never reaches the handler, yet a due frame is still materialized. Shorten and
// garble touch only successful transfers with incoming data, so writes and out requests do not use
// them up.
template <class Body>
TransferResult SimulatedCamera::Serve(TransferRecord record, std::span<uint8_t> incoming, uint32_t capacity,
                                      bool logIncoming, const TransferContext& context, Body body) {
    Lock lock(mutex_);
    record.startMs = clock::NowMs();
    // What a cut-off reply does not reach keeps the caller's bytes.
    std::vector<uint8_t> before;
    // The copy is taken only when a shorten is pending, so that the bytes past the cut can be put
    // back.
    if (faults_[record.pipe].shorten > 0) {
        before.assign(incoming.begin(), incoming.end());
    }
    TransferResult result = [&]() -> TransferResult {
        if (auto stopped = WaitWhileFrozen(lock, context)) {
            return *stopped;
        }
        MaterializeDue();
        PipeFaults& faults = faults_[record.pipe];
        if (faults.stall > 0) {
            --faults.stall;
            return {TransferStatus::Stall, 0};
        }
        if (faults.fail > 0) {
            --faults.fail;
            return {TransferStatus::Failed, 0};
        }
        state_.nowMs = clock::NowMs();
        return body(lock);
    }();
    // A reply never counts more bytes than the caller asked for.
    result.transferred = std::min(result.transferred, capacity);
    if (result.status == TransferStatus::Ok && !incoming.empty()) {
        PipeFaults& faults = faults_[record.pipe];
        if (faults.shorten > 0) {
            --faults.shorten;
            result.transferred = std::min(result.transferred, faults.shortBytes);
            // Equal sizes show the snapshot was taken. With shortBytes 10, a 64-byte reply
            // delivers 10 bytes, and bytes 10 to 63 keep the caller's contents.
            if (before.size() == incoming.size()) {
                std::copy(before.begin() + result.transferred, before.end(),
                          incoming.begin() + result.transferred);
            }
        }
        if (faults.garble > 0) {
            --faults.garble;
            for (uint32_t i = 0; i < result.transferred; ++i) {
                // garbleCount_ keeps counting across transfers, so each garbled transfer gets a
                // fresh run of pattern bytes.
                incoming[i] = static_cast<uint8_t>(PatternValue(0xBADu, garbleCount_++));
            }
        }
    }
    // Outgoing data is already in the record; incoming data is logged only up to what was
    // delivered.
    if (logIncoming && result.status == TransferStatus::Ok && !incoming.empty()) {
        record.data.assign(incoming.begin(), incoming.begin() + result.transferred);
    }
    record.endMs = clock::NowMs();
    record.status = result.status;
    record.transferred = result.transferred;
    log_.push_back(std::move(record));
    if (log_.size() > kLogCapacity) {
        log_.pop_front();
    }
    // Every transfer, failed or not, counts as a change and wakes waiters.
    Changed();
    return result;
}

TransferResult SimulatedCamera::Control(const WINUSB_SETUP_PACKET& setup, std::span<uint8_t> data,
                                        const TransferContext& context) {
    TransferRecord record;
    record.pipe = winusb::kControlPipe;
    record.setup = setup;
    record.request = setup.Request;
    record.requested = static_cast<uint32_t>(data.size());
    const bool toDevice = IsHostToDevice(setup);
    // The outgoing data is recorded before any fault or handler runs.
    if (toDevice) {
        record.data.assign(data.begin(), data.end());
    }
    // The data stage of a request to the device is received, not returned.
    std::span<uint8_t> incoming = toDevice ? std::span<uint8_t>() : data;
    const uint32_t requested = record.requested;
    return Serve(std::move(record), incoming, requested, true, context, [&](Lock&) -> TransferResult {
        auto handler = vendorHandlers_.find(setup.Request);
        if (!IsVendorRequest(setup) || handler == vendorHandlers_.end()) {
            return {TransferStatus::Stall, 0};
        }
        std::optional<uint32_t> used = handler->second(state_, setup, data);
        if (!used) {
            return {TransferStatus::Stall, 0};
        }
        // A handler cannot claim more bytes than the buffer has.
        return {TransferStatus::Ok, std::min<uint32_t>(*used, static_cast<uint32_t>(data.size()))};
    });
}

TransferResult SimulatedCamera::Write(uint8_t pipe, std::span<const uint8_t> data,
                                      const TransferContext& context) {
    TransferRecord record;
    record.pipe = pipe;
    // An empty write logs request 0 and finds no handler, so it stalls.
    record.request = data.empty() ? 0 : data[0];
    record.requested = static_cast<uint32_t>(data.size());
    record.data.assign(data.begin(), data.end());
    const auto length = static_cast<uint32_t>(data.size());
    // logIncoming is false because a write has no incoming data; the written bytes are already in
    // the record.
    return Serve(std::move(record), {}, length, false, context, [&](Lock&) -> TransferResult {
        auto handler =
            data.empty() ? interruptHandlers_.end() : interruptHandlers_.find({data[0], data.size()});
        if (handler == interruptHandlers_.end() || !handler->second(state_, data)) {
            return {TransferStatus::Stall, 0};
        }
        return {TransferStatus::Ok, length};
    });
}

TransferResult SimulatedCamera::Read(uint8_t pipe, std::span<uint8_t> data, const TransferContext& context) {
    TransferRecord record;
    record.pipe = pipe;
    record.requested = static_cast<uint32_t>(data.size());
    // Any pipe other than the bulk pipe gets the report, and only non-bulk reads have their data
    // logged.
    const bool bulk = pipe == profile_->bulkInPipe;
    const uint32_t requested = record.requested;
    return Serve(std::move(record), data, requested, !bulk, context, [&](Lock& lock) -> TransferResult {
        if (bulk) {
            return ReadFrame(lock, data, context);
        }
        std::optional<std::vector<uint8_t>> report = report_(state_);
        if (!report) {
            return {TransferStatus::Stall, 0};
        }
        size_t length = std::min(report->size(), data.size());
        std::copy_n(report->begin(), length, data.begin());
        return {TransferStatus::Ok, static_cast<uint32_t>(length)};
    });
}

// A bulk read takes bytes of the frame at the front of memory; it ends early at the frame's
// end, as a transfer does at a short packet, and waits while memory is empty.
TransferResult SimulatedCamera::ReadFrame(Lock& lock, std::span<uint8_t> data,
                                          const TransferContext& context) {
    // Loops until it has bytes, is cancelled, is stopped by a freeze or reaches the deadline. Each
    // read takes what is left of the frame up to the buffer size. A 10,016-byte frame read in
    // 4096-byte pieces gives 4096, 4096 and 1824, and the next read waits for a new frame.
    for (;;) {
        MaterializeDue();
        if (state_.frame) {
            BufferedFrame& frame = *state_.frame;
            size_t length = std::min(data.size(), frame.bytes.size() - frame.readPosition);
            std::copy_n(frame.bytes.begin() + static_cast<std::ptrdiff_t>(frame.readPosition), length,
                        data.begin());
            frame.readPosition += length;
            if (frame.readPosition == frame.bytes.size()) {
                // Memory is freed once the last byte is read.
                state_.frame.reset();
            }
            return {TransferStatus::Ok, static_cast<uint32_t>(length)};
        }
        if (context.Cancelled()) {
            return {TransferStatus::Cancelled, 0};
        }
        if (auto stopped = WaitWhileFrozen(lock, context)) {
            return *stopped;
        }
        const uint64_t now = clock::NowMs();
        if (now >= context.deadlineMs) {
            return {TransferStatus::Timeout, 0};
        }
        // Waking at readyMs lets the frame appear on time even when no other transfer arrives; an
        // exposure waiting for a trigger has no ready time yet.
        uint64_t wakeAt = context.deadlineMs;
        if (state_.exposure && !state_.exposure->waitingForTrigger) {
            wakeAt = std::min(wakeAt, state_.exposure->readyMs);
        }
        // Any transfer or state change bumps version_, which ends the wait so the loop looks
        // again.
        const uint64_t seen = version_;
        clock::WaitUntil(lock, changed_, wakeAt, [&] { return context.Cancelled() || version_ != seen; });
    }
}

void SimulatedCamera::MaterializeDue() {
    // The sensor temperature is brought up to now first: a frame's dark current follows it.
    AdvanceCooler(state_, clock::NowMs());
    auto& exposure = state_.exposure;
    // Nothing is due while waiting for a trigger or before readyMs.
    if (!exposure || exposure->waitingForTrigger || clock::NowMs() < exposure->readyMs) {
        return;
    }
    ExposureState done = *exposure;
    // The exposure is cleared before Produce, so the camera is idle once the frame exists.
    exposure.reset();
    // The readout overwrites the memory: an unread frame is gone, even when the new exposure
    // gives none.
    BufferedFrame frame = Produce(done);
    if (frame.bytes.empty()) {
        state_.frame.reset();
    } else {
        state_.frame = std::move(frame);
    }
}

BufferedFrame SimulatedCamera::Produce(const ExposureState& done) {
    BufferedFrame frame;
    frame.serial = done.serial;
    const RegisterSettings& r = done.registers;
    const uint64_t payload = r.PayloadBytes();
    // Padding is counted as the profile's register layout says.
    const uint64_t total = payload + r.PaddingBytes(profile_->layout);
    const ImageSize size = encoder_->ImageSizeFor(r);
    // The registers come from outside: a frame larger than the camera's memory is never made.
    if (total > kFrameMemoryBytes ||
        static_cast<uint64_t>(size.width) * size.height * 2 > kFrameMemoryBytes) {
        // An oversized request yields an empty frame, which MaterializeDue turns into cleared
        // memory.
        return frame;
    }
    Image image;
    if (content_ == ContentMode::Pattern) {
        image = RenderPattern(size.width, size.height, done.serial);
    } else {
        // The exposed time is endMs - startMs, so a stopped exposure collects less light and dark
        // current.
        Exposure conditions{profile_, r, done.serial, done.endMs - done.startMs, state_.sensorTemperatureC};
        image = RenderSky(size.width, size.height, conditions, sky_);
    }
    // resize zero-fills, so the padding after the payload stays zero.
    frame.bytes.resize(total);
    // The encoder sees only the payload bytes.
    encoder_->Encode(image, r, done.serial, std::span<uint8_t>(frame.bytes).first(payload));
    if (shortFrameBytes_) {
        // A shortened frame is cut to the smaller of total and the requested bytes, once.
        frame.bytes.resize(std::min<uint64_t>(total, *shortFrameBytes_));
        shortFrameBytes_.reset();
    }
    return frame;
}

}  // namespace celvix::sim
