// Cooler boards (TKB4, TKB5, TKB7) and the controllers that drive them, one half of a
// measure-and-act cycle per call. A reading that could not be taken never drives the cooler, and
// the step controller's power is the power its board took.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "camctl/Transport.h"
#include "camctl/ZevCam.h"

namespace {

using celvix::usb::kSlotCount;

constexpr uint8_t kRequestTkb4Status = 0xC3;
constexpr uint8_t kRequestTkb4Setup = 0xC4;
constexpr uint8_t kRequestTkb5Reading = 0xC5;
constexpr uint8_t kRequestTkb5Drive = 0xC6;
constexpr uint8_t kCommandCooler = 0x01;
// The last byte of the status record must be zero for getTKB4 to accept it.
constexpr size_t kTkb4StatusSize = 10;
// The TKB4 interrupt report carries the temperature's high and low bytes, then the power.
constexpr size_t kTkb4ReportSize = 3;
constexpr size_t kSensorReportSize = 4;
// Sensor counts to millivolts; for example, a reading of 1000 is 1024 mV.
constexpr double kMilliVoltsPerCount = 1.024;
// A TKB4 target travels as degrees + 30 in one byte.
constexpr int kTkb4TargetOffset = 30;
// The range -30 to 225 maps to byte values 0 to 255 after the +30 offset. For example, -10 degrees
// travels as 20.
constexpr int kTkb4LowestTarget = -30;
constexpr int kTkb4HighestTarget = 225;

// The PID gains. The integral term multiplies the sum of the five stored errors by 0.2, which is
// their mean.
constexpr double kPidKp = 1.0;
constexpr double kPidKi = 0.5;
constexpr double kPidKd = 10.0;
constexpr size_t kPidHistory = 5;

// One slot's PID state. Its phase alternates between sending the power (0) and reading and
// computing (1).
struct PidRecord {
    uint8_t phase = 0;
    double temperature = 0;
    uint8_t power = 0;
    std::array<double, kPidHistory> errors{};
    size_t cursor = 0;  // the ring entry written next
};

// Per-product cooler state, indexed by product slot.
std::array<uint8_t, kSlotCount> CoolerToggle{};  // phase shared by TempControl and TempControl_TKB4
// The last power the board accepted, which is the starting point of every StepPower adjustment.
std::array<int32_t, kSlotCount> CoolerDuty{};
std::array<int16_t, kSlotCount> CoolerMilliVolts{};
// Whether CoolerMilliVolts holds a reading that TempControl has not acted on yet.
std::array<bool, kSlotCount> CoolerReadingFresh{};
// A power TempControl sent that the board did not take; CoolerDuty is what it took.
std::array<std::optional<int32_t>, kSlotCount> CoolerUnsentDuty{};
// The last temperature in degrees. It is kept unchanged when a read fails.
std::array<double, kSlotCount> CoolerTemperature{};
std::array<uint8_t, kSlotCount> Tkb4Power{};
std::array<PidRecord, kSlotCount> PidState{};

// Bit 7 is set for a non-zero power and bit 0 for a non-zero flag. For example, power 100 with
// flag 255 gives 0x81, and power 0 with flag 255 gives 0x01.
uint8_t DriveFlags(uint8_t power, uint8_t flag) {
    return static_cast<uint8_t>((power != 0 ? 0x80 : 0x00) | (flag != 0 ? 0x01 : 0x00));
}

// The two bytes as a two's-complement value; for example, 0xFF then 0x38 gives -200.
int16_t Signed16(uint8_t high, uint8_t low) {
    return static_cast<int16_t>(static_cast<uint16_t>(high << 8 | low));
}

// Degrees + 30 in one byte; targets beyond what the byte carries are clamped, never wrapped.
uint8_t Tkb4TargetByte(int targetC) {
    // For example, -40 clamps to -30 and becomes byte 0, and 300 clamps to 225 and becomes byte
    // 255.
    return static_cast<uint8_t>(std::clamp(targetC, kTkb4LowestTarget, kTkb4HighestTarget) +
                                kTkb4TargetOffset);
}

uint8_t SendTkb4Target(const char* id, int targetC) {
    std::array<uint8_t, 2> message{kCommandCooler, Tkb4TargetByte(targetC)};
    return sendInterrupt(id, static_cast<uint8_t>(message.size()), message.data());
}

// The TKB5/TKB7 interrupt report: status byte, then the sensor reading.
bool ReadSensorReport(const char* id, int16_t& reading) {
    // Byte 0 holds the status and is not checked; byte 3 is unused.
    std::array<uint8_t, kSensorReportSize> report{};
    if (getFromInterrupt(id, static_cast<uint8_t>(report.size()), report.data()) == 0) {
        return false;
    }
    reading = Signed16(report[1], report[2]);
    return true;
}

// A failed read and a true reading of zero both return 0.
int16_t SensorReadingOrZero(const char* id) {
    int16_t reading = 0;
    return ReadSensorReport(id, reading) ? reading : 0;
}

// (temperature × 100 + 10000) as the board sends it, back to degrees.
double Tkb4Degrees(uint8_t high, uint8_t low) {
    // For example, 0x2710 (10000) is 0.0 degrees and 0x1F40 (8000) is -20.0.
    return ((high << 8 | low) - 10000) * 0.01;
}

int16_t MilliVoltsOf(int16_t reading) {
    // The value is truncated toward zero, then clamped so that large readings cannot overflow
    // int16. For example, 32767 counts give 33553, which is stored as 32767.
    const double milliVolts = std::trunc(reading * kMilliVoltsPerCount);
    return static_cast<int16_t>(std::clamp(milliVolts, double{INT16_MIN}, double{INT16_MAX}));
}

// The duty becomes the power the board took; a power it did not take goes again at the next act.
void SendDuty(size_t slot, const char* id, int32_t duty) {
    // Callers always pass a duty from 0 to 255, so the narrowing cast keeps its value.
    if (setTKB5FromInterrupt(id, static_cast<uint8_t>(duty), 255) == 1) {
        CoolerDuty[slot] = duty;
        CoolerUnsentDuty[slot].reset();
    } else {
        CoolerUnsentDuty[slot] = duty;
    }
}

void ResendDuty(size_t slot, const char* id) {
    if (CoolerUnsentDuty[slot]) {
        SendDuty(slot, id, *CoolerUnsentDuty[slot]);
    }
}

// The step controller's act: at most one band matches, since DegreeTomV rises with temperature.
void StepPower(size_t slot, const char* id, double targetC, uint8_t maxPower) {
    // The bands are tested from the widest inward. Starting from duty 40, a reading warmer than
    // target+5 sends 45, warmer than target+1 sends 41, and warmer than target+0.5 sends
    // trunc(40.1), which is 40.
    const int16_t m = CoolerMilliVolts[slot];
    double power = CoolerDuty[slot];
    bool warmStep = true;
    if (m > DegreeTomV(targetC + 5)) {
        power += 5;
    } else if (m > DegreeTomV(targetC + 1)) {
        power += 1;
    } else if (m > DegreeTomV(targetC + 0.5)) {
        // Because the duty is a whole number, this keeps the power unchanged but still sends it.
        power = std::trunc(power + 0.1);
    } else {
        warmStep = false;
    }
    if (warmStep) {
        // A warm step is capped at maxPower.
        SendDuty(slot, id, static_cast<int32_t>(std::min(power, static_cast<double>(maxPower))));
        return;
    }
    bool coldStep = true;
    if (m < DegreeTomV(targetC - 5)) {
        power -= 5;
    } else if (m < DegreeTomV(targetC - 1)) {
        power -= 1;
    } else if (m < DegreeTomV(targetC - 0.5)) {
        // For a positive whole duty this lowers it by one; for example, trunc(39.9) is 39. A duty
        // of 0 stays 0.
        power = std::trunc(power - 0.1);
    } else {
        coldStep = false;
    }
    if (coldStep) {
        // A cold step never goes below zero.
        SendDuty(slot, id, static_cast<int32_t>(std::max(power, 0.0)));
    } else {
        // Within ±0.5 degrees of the target, no new power is computed; only a power the board
        // refused earlier is sent again.
        ResendDuty(slot, id);
    }
}

}  // namespace

uint8_t setTKB4(const char* id, uint8_t a, int8_t targetC, uint8_t c) {
    std::array<uint8_t, 3> message{a, Tkb4TargetByte(targetC), c};
    return vendTXD(id, kRequestTkb4Setup, static_cast<uint8_t>(message.size()), message.data());
}

uint8_t getTKB4(const char* id, uint8_t* state, float* tempC, int32_t* targetC, float* voltage1,
                float* voltage2) {
    // A failed request, or a non-zero final status byte, returns 0 and leaves every output
    // untouched.
    std::array<uint8_t, kTkb4StatusSize> status{};
    if (vendRXD(id, kRequestTkb4Status, static_cast<uint8_t>(status.size()), status.data()) == 0 ||
        status[9] != 0) {
        return 0;
    }
    if (tempC != nullptr) {
        *tempC = static_cast<float>(Tkb4Degrees(status[0], status[1]));
    }
    if (voltage1 != nullptr) {
        *voltage1 = static_cast<float>((status[2] << 8 | status[3]) * 1.86 * 0.01);
    }
    if (voltage2 != nullptr) {
        *voltage2 = static_cast<float>((status[4] << 8 | status[5]) * 1.86 * 0.01);
    }
    if (state != nullptr) {
        *state = status[6];
    }
    if (targetC != nullptr) {
        *targetC = int32_t{status[7]} - kTkb4TargetOffset;
    }
    return 1;
}

uint8_t setTKB4_TargetTemp_Interrupt(const char* id, int8_t targetC) {
    return SendTkb4Target(id, targetC);
}

void getTKB4_CurrentTemp_Interrupt(const char* id, double* tempC, uint8_t* power) {
    std::array<uint8_t, kTkb4ReportSize> report{};
    // A failed read leaves both outputs unchanged, so TempControl_TKB4 keeps reporting its last
    // values.
    if (getFromInterrupt(id, static_cast<uint8_t>(report.size()), report.data()) == 0) {
        return;
    }
    if (tempC != nullptr) {
        *tempC = Tkb4Degrees(report[0], report[1]);
    }
    if (power != nullptr) {
        *power = report[2];
    }
}

uint8_t setTKB5(const char* id, uint8_t power, uint8_t flag) {
    std::array<uint8_t, 2> message{power, DriveFlags(power, flag)};
    return vendTXD(id, kRequestTkb5Drive, static_cast<uint8_t>(message.size()), message.data());
}

// Bytes 1 and 2 form the signed reading. A failed request returns 0, which matches a true zero.
int16_t getTKB5(const char* id) {
    std::array<uint8_t, kSensorReportSize> reading{};
    if (vendRXD(id, kRequestTkb5Reading, static_cast<uint8_t>(reading.size()), reading.data()) == 0) {
        return 0;
    }
    return Signed16(reading[1], reading[2]);
}

uint8_t setTKB7FromInterrupt(const char* id, uint8_t power, uint8_t flag) {
    std::array<uint8_t, 3> message{kCommandCooler, power, DriveFlags(power, flag)};
    return sendInterrupt(id, static_cast<uint8_t>(message.size()), message.data());
}

// The TKB5 interrupt drive sends the same three-byte message as the TKB7 one.
uint8_t setTKB5FromInterrupt(const char* id, uint8_t power, uint8_t flag) {
    return setTKB7FromInterrupt(id, power, flag);
}

int16_t getTKB7FromInterrupt(const char* id) {
    return SensorReadingOrZero(id);
}
int16_t getTKB5FromInterrupt(const char* id) {
    return SensorReadingOrZero(id);
}

// An unknown id returns 0 and leaves the outputs untouched. The toggle starts at 0, so a slot's
// first call is an act phase; with no fresh reading it only resends. Calls then alternate between
// reading and acting.
uint8_t TempControl(const char* id, double targetC, uint8_t maxPower, double* tempC, uint8_t* power) {
    const int slotIndex = celvix::camctl::SlotOf(id);
    if (slotIndex < 0) {
        return 0;
    }
    const auto slot = static_cast<size_t>(slotIndex);
    CoolerToggle[slot] = CoolerToggle[slot] == 0 ? 1 : 0;
    if (CoolerToggle[slot] == 0) {
        int16_t reading = 0;
        if (ReadSensorReport(id, reading)) {
            CoolerMilliVolts[slot] = MilliVoltsOf(reading);
            CoolerTemperature[slot] = mVToDegree(CoolerMilliVolts[slot]);
            CoolerReadingFresh[slot] = true;
        } else {
            // Clearing the flag keeps the next act from stepping on an older reading.
            CoolerReadingFresh[slot] = false;
        }
    } else if (CoolerReadingFresh[slot]) {
        CoolerReadingFresh[slot] = false;
        StepPower(slot, id, targetC, maxPower);
    } else {
        ResendDuty(slot, id);
    }
    // The result is the power the board last accepted, not a power that was tried and refused.
    const auto duty = static_cast<uint8_t>(CoolerDuty[slot]);
    if (tempC != nullptr) {
        *tempC = CoolerTemperature[slot];
    }
    if (power != nullptr) {
        *power = duty;
    }
    return duty;
}

// The record starts in phase 0, so the first call sends power 0. The results of the sends are not
// checked.
uint8_t TempControl_PID(const char* id, double targetC, double* tempC, uint8_t* power) {
    const int slotIndex = celvix::camctl::SlotOf(id);
    if (slotIndex < 0) {
        return 0;
    }
    PidRecord& pid = PidState[static_cast<size_t>(slotIndex)];
    if (pid.phase != 0) {
        int16_t reading = 0;
        if (ReadSensorReport(id, reading)) {
            // The unrounded millivolt value goes straight to mVToDegree, without MilliVoltsOf's
            // truncation and clamp.
            pid.temperature = mVToDegree(reading * kMilliVoltsPerCount);
            const double error = pid.temperature - targetC;
            pid.errors[pid.cursor] = error;
            // This is the error stored one computation earlier; until five reads have been made,
            // the ring still holds initial zeros.
            const double previous = pid.errors[(pid.cursor + kPidHistory - 1) % kPidHistory];
            double sum = 0;
            for (double e : pid.errors) {
                sum += e;
            }
            // For example, power 100, error 2, an error sum of 6 and a previous error of 1 give
            // 100 + 2 + 0.6 + 10 = 112.6, stored as 112.
            double u = pid.power + kPidKp * error + kPidKi * (0.2 * sum) + kPidKd * (error - previous);
            if (!(u > 0)) {  // also a target that is not a number
                u = 0;
            }
            if (u > 255) {
                u = 255;
            }
            pid.power = static_cast<uint8_t>(u);
            pid.cursor = (pid.cursor + 1) % kPidHistory;
        }
    } else if (pid.power == 0) {
        setTKB5FromInterrupt(id, 0, 0);
    } else {
        setTKB5FromInterrupt(id, pid.power, 255);
    }
    // The phase flips even after a failed read, so the next call resends the unchanged power.
    pid.phase = pid.phase == 0 ? 1 : 0;
    if (tempC != nullptr) {
        *tempC = pid.temperature;
    }
    if (power != nullptr) {
        *power = pid.power;
    }
    return pid.power;
}

// An unknown id returns without touching the outputs. Odd calls send the target and even calls
// read the report.
void TempControl_TKB4(const char* id, double targetC, double* tempC, uint8_t* power) {
    const int slotIndex = celvix::camctl::SlotOf(id);
    if (slotIndex < 0) {
        return;
    }
    const auto slot = static_cast<size_t>(slotIndex);
    CoolerToggle[slot] = CoolerToggle[slot] == 0 ? 1 : 0;
    if (CoolerToggle[slot] != 0) {
        // Whole degrees toward zero (-10.7 is sent as -10); clamped before the conversion.
        if (!std::isnan(targetC)) {
            const double clamped =
                std::clamp(std::trunc(targetC), double{kTkb4LowestTarget}, double{kTkb4HighestTarget});
            SendTkb4Target(id, static_cast<int>(clamped));
        }
    } else {
        // The report is written straight into the slot's state; a failed read leaves the previous
        // values.
        getTKB4_CurrentTemp_Interrupt(id, &CoolerTemperature[slot], &Tkb4Power[slot]);
    }
    if (tempC != nullptr) {
        *tempC = CoolerTemperature[slot];
    }
    if (power != nullptr) {
        *power = Tkb4Power[slot];
    }
}
