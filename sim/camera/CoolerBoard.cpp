/*
 * Simulates the cooler boards of the simulated cameras, alongside a first-order thermal model of
 * the sensor temperature. InstallCoolerBoard picks vendor-request and interrupt handlers by the
 * profile's board kind, and those handlers write power, flags, target and setup into
 * CameraState::cooler. Every report takes its reading from NextRead, which uses up the test script
 * before it falls back to the model. AdvanceCooler moves the temperature forward exactly between
 * power changes. While a TKB4 target is set, it also recomputes the power at each control period;
 * SetTkb4Target makes the next advance regulate at once.
 */
#include "sim/camera/CoolerBoard.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/camera/FrameContent.h"
#include "sim/camera/SimulatedCamera.h"
#include "sim/camera/Thermistor.h"

namespace celvix::sim {
namespace {

constexpr size_t kTkb4StatusSize = 10;
constexpr uint8_t kTkb4Regulating = 1;
// After this many time constants nothing of the earlier temperature is left to see.
constexpr double kSettledTimeConstants = 20;

// Bit 7 of the USB request type gives the direction; 0 means host to device.
bool IsHostToDevice(const WINUSB_SETUP_PACKET& setup) {
    return (setup.RequestType & 0x80) == 0;
}

uint8_t High(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
uint8_t Low(uint16_t word) {
    return static_cast<uint8_t>(word);
}

// Applies the exact exponential decay towards equilibrium. A zero, negative or NaN time constant
// jumps straight to equilibrium. Example: 20 degrees relaxing towards -25 for one time constant
// gives -25 + 45 * e^-1, about -8.4.
double Relax(double celsius, double equilibriumC, uint64_t elapsedMs, double timeConstantMs) {
    if (!(timeConstantMs > 0)) {
        return equilibriumC;
    }
    return equilibriumC +
           (celsius - equilibriumC) * std::exp(-static_cast<double>(elapsedMs) / timeConstantMs);
}

// The power that holds the target, corrected by the error.
uint8_t Tkb4Regulation(const CoolerState& cooler, double celsius) {
    const ThermalSettings& model = cooler.thermal;
    const double target = *cooler.targetC;
    // The hold power is the P whose equilibrium ambient - maxDelta * P / 255 equals the target.
    // With the defaults and a target of -10, that is 30 * 255 / 45 = 170; at -8 degrees the result
    // is 170 + 20 * 2 = 210. targetC must be set.
    const double hold = model.maxDeltaC > 0 ? (model.ambientC - target) * 255.0 / model.maxDeltaC : 0;
    const double power = hold + kTkb4PowerPerDegree * (celsius - target);
    // Negative and NaN powers give 0, and anything from 255 upward gives 255.
    if (!(power > 0)) {
        return 0;
    }
    return power >= 255 ? 255 : static_cast<uint8_t>(std::lround(power));
}

void Drive(CameraState& state, uint8_t power, uint8_t flags) {
    state.cooler.flags = flags;
    // The flags are always stored, but power is applied only when the power-on bit is set;
    // otherwise the cooler is off.
    state.cooler.power = (flags & kDriveFlagPowerOn) != 0 ? power : 0;
}

void SetTkb4Target(CameraState& state, uint8_t targetByte) {
    // Target byte 20 means -10 degrees.
    state.cooler.targetC = int{targetByte} - kTkb4TargetOffset;
    state.cooler.nextControlMs = state.cooler.updatedMs;  // regulates from now on
}

// What the board reads now: the script's next entry, else the model.
BoardRead NextRead(CameraState& state) {
    CoolerState& cooler = state.cooler;
    // A scripted Garbage entry becomes a Reading built from PatternValue, and the counter advances
    // twice per garbage read, once for the word and once for the power. Failure entries are passed
    // on so that callers can stall.
    if (!cooler.script.empty()) {
        BoardRead read = cooler.script.front();
        cooler.script.pop_front();
        if (read.kind == BoardRead::Kind::Garbage) {
            read.kind = BoardRead::Kind::Reading;
            read.word = PatternValue(0xC001u, cooler.garbageCount++);
            read.power = static_cast<uint8_t>(PatternValue(0xC001u, cooler.garbageCount++));
        }
        return read;
    }
    if (state.profile->cooler == CoolerBoardKind::Tkb4) {
        return BoardRead::Tkb4(state.sensorTemperatureC, cooler.power);
    }
    return BoardRead::Sensor(ThermistorReading(state.sensorTemperatureC));
}

// The 4-byte report of TKB5 and TKB7 boards: the camera's status byte, then the reading.
std::optional<std::vector<uint8_t>> SensorReport(CameraState& state) {
    BoardRead read = NextRead(state);
    if (read.kind == BoardRead::Kind::Failure) {
        return std::nullopt;
    }
    // The fourth byte is always 0.
    return std::vector<uint8_t>{state.StatusByte(), High(read.word), Low(read.word), 0};
}

std::optional<std::vector<uint8_t>> Tkb4Report(CameraState& state) {
    BoardRead read = NextRead(state);
    if (read.kind == BoardRead::Kind::Failure) {
        return std::nullopt;
    }
    return std::vector<uint8_t>{High(read.word), Low(read.word), read.power};
}

// A request from the camera: the bytes, cut to the length asked for, or a stall.
SimulatedCamera::VendorHandler InRequest(std::optional<std::vector<uint8_t>> (*answer)(CameraState&)) {
    // Refuses host-to-device requests and failed reads by returning no length, which stalls the
    // request. Otherwise it copies as much as fits: a 10-byte TKB4 status asked for with a 4-byte
    // buffer copies and reports 4 bytes.
    return [answer](CameraState& state, const WINUSB_SETUP_PACKET& setup,
                    std::span<uint8_t> data) -> std::optional<uint32_t> {
        if (IsHostToDevice(setup)) {
            return std::nullopt;
        }
        std::optional<std::vector<uint8_t>> bytes = answer(state);
        if (!bytes) {
            return std::nullopt;
        }
        const size_t length = std::min(data.size(), bytes->size());
        std::copy_n(bytes->begin(), length, data.begin());
        return static_cast<uint32_t>(length);
    };
}

// A request to the camera that takes exactly `length` bytes.
template <class Apply>
SimulatedCamera::VendorHandler OutRequest(size_t length, Apply apply) {
    return [length, apply](CameraState& state, const WINUSB_SETUP_PACKET& setup,
                           std::span<uint8_t> data) -> std::optional<uint32_t> {
        // The direction must be host to device and the data exactly `length` bytes, or nothing is
        // applied.
        if (!IsHostToDevice(setup) || data.size() != length) {
            return std::nullopt;
        }
        apply(state, data);
        return static_cast<uint32_t>(length);
    };
}

std::optional<std::vector<uint8_t>> Tkb5Reading(CameraState& state) {
    BoardRead read = NextRead(state);
    if (read.kind == BoardRead::Kind::Failure) {
        return std::nullopt;
    }
    return std::vector<uint8_t>{0, High(read.word), Low(read.word), 0};
}

// The status of this board: the reading, the supply and cooler voltages, whether it regulates,
// its target; byte 9 is 0 (valid).
std::optional<std::vector<uint8_t>> Tkb4Status(CameraState& state) {
    BoardRead read = NextRead(state);
    if (read.kind == BoardRead::Kind::Failure) {
        return std::nullopt;
    }
    const CoolerState& cooler = state.cooler;
    // 12 / 0.0186 rounds to 645 counts. The drive is the supply scaled by power / 255, so power
    // 128 gives 324 counts.
    const auto supply = static_cast<uint16_t>(std::lround(kTkb4SupplyVolts / kTkb4VoltsPerCount));
    const auto drive =
        static_cast<uint16_t>(std::lround(kTkb4SupplyVolts * read.power / 255.0 / kTkb4VoltsPerCount));
    std::vector<uint8_t> status(kTkb4StatusSize, 0);
    status[0] = High(read.word);
    status[1] = Low(read.word);
    status[2] = High(supply);
    status[3] = Low(supply);
    status[4] = High(drive);
    status[5] = Low(drive);
    status[6] = cooler.targetC ? kTkb4Regulating : 0;
    // The target travels back with the offset added, so -10 degrees is sent as 20.
    status[7] = cooler.targetC ? static_cast<uint8_t>(*cooler.targetC + kTkb4TargetOffset) : 0;
    return status;
}

void InstallInterruptDrive(SimulatedCamera& camera) {
    camera.SetInterruptHandler(kCommandCooler, 3, [](CameraState& state, std::span<const uint8_t> command) {
        // Byte 0 is the command code; bytes 1 and 2 are the power and the flags.
        Drive(state, command[1], command[2]);
        return true;
    });
    camera.SetInterruptReport(SensorReport);
}

}  // namespace

BoardRead BoardRead::Sensor(int16_t reading) {
    // A negative reading keeps its two's-complement bits, so -2 is sent as 65534.
    return {Kind::Reading, static_cast<uint16_t>(reading), 0};
}

BoardRead BoardRead::Tkb4(double celsius, uint8_t power) {
    return {Kind::Reading, Tkb4Word(celsius), power};
}

BoardRead BoardRead::Failure() {
    return {Kind::Failure, 0, 0};
}

BoardRead BoardRead::Garbage() {
    return {Kind::Garbage, 0, 0};
}

double CoolerState::EquilibriumC() const {
    return thermal.ambientC - thermal.maxDeltaC * power / 255.0;
}

uint16_t Tkb4Word(double celsius) {
    // -10.5 degrees gives 8950. The result is clamped to 0 to 65535, so anything at or below -100
    // degrees sends 0.
    const double word = std::round(celsius * 100 + 10000);
    if (!(word > 0)) {
        return 0;
    }
    return word >= 65535 ? 65535 : static_cast<uint16_t>(word);
}

void AdvanceCooler(CameraState& state, uint64_t nowMs) {
    CoolerState& cooler = state.cooler;
    // Equal times leave everything unchanged. An earlier time only moves the clock back and does
    // not change the temperature.
    if (nowMs <= cooler.updatedMs) {
        cooler.updatedMs = nowMs;  // a clock set back starts the model afresh
        return;
    }
    const double timeConstant = cooler.thermal.timeConstantMs;
    // 20 time constants is clamped to between 1 ms and 1e12 ms; the defaults give 1,200,000 ms.
    // Skipping older time bounds the loop below, and the min keeps the subtraction from wrapping
    // below zero.
    const double settled = std::clamp(kSettledTimeConstants * timeConstant, 1.0, 1e12);
    cooler.updatedMs = std::max(cooler.updatedMs, nowMs - std::min(nowMs, static_cast<uint64_t>(settled)));
    // With no target this runs once, all the way to now. With a target, each step ends at a
    // control time, where the power is recomputed from the temperature reached so far. Example:
    // updated 0, next control 0, now 2500 gives steps ending at 1000, 2000 and 2500, with the next
    // control at 3000.
    while (cooler.updatedMs < nowMs) {
        uint64_t until = nowMs;
        if (cooler.targetC) {
            if (cooler.updatedMs >= cooler.nextControlMs) {
                cooler.power = Tkb4Regulation(cooler, state.sensorTemperatureC);
                cooler.nextControlMs = cooler.updatedMs + kTkb4ControlPeriodMs;
            }
            until = std::min(nowMs, cooler.nextControlMs);
        }
        state.sensorTemperatureC =
            Relax(state.sensorTemperatureC, cooler.EquilibriumC(), until - cooler.updatedMs, timeConstant);
        cooler.updatedMs = until;
    }
}

void CutCoolerPower(CameraState& state, uint64_t nowMs) {
    // Advancing first means the time up to the cut runs with the old power.
    AdvanceCooler(state, nowMs);
    state.cooler.power = 0;
    state.cooler.flags = 0;
    state.cooler.targetC.reset();
    state.cooler.setup = {};
}

void InstallCoolerBoard(SimulatedCamera& camera) {
    switch (camera.Profile().cooler) {
        // No board: no handler is installed, so the camera's own interrupt report stays in place.
        case CoolerBoardKind::None:
            return;
        case CoolerBoardKind::Tkb7:
            InstallInterruptDrive(camera);
            return;
        case CoolerBoardKind::Tkb5:
            InstallInterruptDrive(camera);
            camera.SetVendorHandler(kRequestTkb5Drive,
                                    OutRequest(2, [](CameraState& state, std::span<const uint8_t> message) {
                                        Drive(state, message[0], message[1]);
                                    }));
            camera.SetVendorHandler(kRequestTkb5Reading, InRequest(Tkb5Reading));
            return;
        case CoolerBoardKind::Tkb4:
            camera.SetVendorHandler(kRequestTkb4Setup,
                                    OutRequest(3, [](CameraState& state, std::span<const uint8_t> message) {
                                        // Message byte 1 is the target; bytes 0 and 2 are only
                                        // kept.
                                        state.cooler.setup = {message[0], message[2]};
                                        SetTkb4Target(state, message[1]);
                                    }));
            camera.SetVendorHandler(kRequestTkb4Status, InRequest(Tkb4Status));
            camera.SetInterruptHandler(kCommandCooler, 2,
                                       [](CameraState& state, std::span<const uint8_t> command) {
                                           SetTkb4Target(state, command[1]);
                                           return true;
                                       });
            camera.SetInterruptReport(Tkb4Report);
            return;
    }
}

// Reads are appended at the back and taken from the front, so they play in the order they were
// queued, after any that are still pending.
void ScriptBoardReads(SimulatedCamera& camera, std::initializer_list<BoardRead> reads) {
    camera.WithState([&](CameraState& state) {
        state.cooler.script.insert(state.cooler.script.end(), reads.begin(), reads.end());
        return 0;
    });
}

}  // namespace celvix::sim
