#pragma once

// The cooler boards of the simulated cameras and the sensor's thermal model.
//
// The sensor temperature T follows dT/dt = (ambient - maxDelta * P / 255 - T) / tau on the
// program clock, where P (0 to 255) is the power the board applies. Between two changes of P
// the exact solution is used, so the model is brought up to date whenever the camera is used.
//
// Boards, by the product's CoolerBoardKind:
// - TKB7: interrupt drive {0x01, power, flags}; the interrupt report {status, reading (2 bytes,
//   most significant first), 0}.
// - TKB5: as TKB7, plus vendor request 0xC6 {power, flags} and vendor request 0xC5 from the
//   camera {0, reading (2 bytes), 0}.
// - TKB4: regulates itself towards the target it is given by vendor request 0xC4 {a, target +
//   30, c} or the interrupt command {0x01, target + 30}; it reports {temperature x 100 + 10000
//   (2 bytes), power} on the interrupt pipe and its status by vendor request 0xC3 from the
//   camera (10 bytes).
// A drive command applies its power only when bit 7 of its flags is set.
//
// A test can script what the board reads (exact readings, failed reads, garbage); without a
// script the board reads the model.

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>

namespace celvix::sim {

struct CameraState;
class SimulatedCamera;

inline constexpr uint8_t kRequestTkb4Status = 0xC3;
inline constexpr uint8_t kRequestTkb4Setup = 0xC4;
inline constexpr uint8_t kRequestTkb5Reading = 0xC5;
inline constexpr uint8_t kRequestTkb5Drive = 0xC6;
inline constexpr uint8_t kCommandCooler = 0x01;  // 3 bytes: drive; 2 bytes: TKB4 target
inline constexpr uint8_t kDriveFlagPowerOn = 0x80;
inline constexpr int kTkb4TargetOffset = 30;  // a TKB4 target travels as degrees + 30
// How often a TKB4 board sets its power.
inline constexpr uint64_t kTkb4ControlPeriodMs = 1000;
// Power per degree of error on top of the power that holds the target.
inline constexpr double kTkb4PowerPerDegree = 20;
// The TKB4 status voltages, in units of 18.6 mV: the supply, and the cooler's share of it.
inline constexpr double kTkb4VoltsPerCount = 0.0186;
inline constexpr double kTkb4SupplyVolts = 12.0;

struct ThermalSettings {
    double ambientC = 20;
    double maxDeltaC = 45;  // how far below ambient the cooler holds the sensor at full power
    double timeConstantMs = 60'000;
};

// One read of the board as a test scripts it.
struct BoardRead {
    enum class Kind { Reading, Failure, Garbage };
    Kind kind = Kind::Reading;
    // As the board sends it: the sensor reading (TKB5, TKB7) or degrees x 100 + 10000 (TKB4).
    uint16_t word = 0;
    uint8_t power = 0;  // sent by a TKB4 board with its reading

    static BoardRead Sensor(int16_t reading);
    static BoardRead Tkb4(double celsius, uint8_t power);
    // The read fails on the bus.
    static BoardRead Failure();
    // The read is done, but the reading is random.
    static BoardRead Garbage();
};

struct CoolerState {
    ThermalSettings thermal;
    uint64_t updatedMs = 0;          // CameraState::sensorTemperatureC is the model's value at this time
    uint8_t power = 0;               // applied to the cooler
    uint8_t flags = 0;               // of the last drive command
    std::optional<int> targetC;      // a TKB4 board regulates while it has a target
    std::array<uint8_t, 2> setup{};  // the TKB4 setup's first and third bytes
    uint64_t nextControlMs = 0;
    std::deque<BoardRead> script;  // taken one per board read, before the model
    uint32_t garbageCount = 0;

    // The sensor temperature the power holds in the end.
    double EquilibriumC() const;
};

// Fits the board of the camera's profile; a camera without one keeps its own report.
void InstallCoolerBoard(SimulatedCamera& camera);
// Brings the thermal model (and a TKB4 board's regulation) up to `nowMs`.
void AdvanceCooler(CameraState& state, uint64_t nowMs);
// The board loses power: the cooler stops and a TKB4 board forgets its target.
void CutCoolerPower(CameraState& state, uint64_t nowMs);

// Appends reads to the camera's board script.
void ScriptBoardReads(SimulatedCamera& camera, std::initializer_list<BoardRead> reads);

// The TKB4 temperature word of a temperature, as the board sends it.
uint16_t Tkb4Word(double celsius);

}  // namespace celvix::sim
