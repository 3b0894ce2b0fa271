/*
 * Lists each command's expected transfer and each read's expected request as data, so CommandTest
 * can drive every export through one loop. A CommandCase pairs a call made with a camera id with
 * the single WireMessage it must produce. A ReadCase pairs a read with the pipe, request and
 * length it must ask for, and flattens its result and outputs into doubles. Outputs start at
 * kMark, so an output the read left untouched shows up in the flattened values.
 */
#pragma once

// The wire form of every command ZEVCAM sends: {call, arguments} -> {pipe, request, bytes}.
// Checked against the recording transport and against the simulated camera's log.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "camctl/ZevCam.h"

namespace celvix::camctl::testing {

// Value of WireMessage::pipe for control transfers; CommandTest maps it to the fake transport's
// control kinds and every other pipe to interrupt kinds.
inline constexpr uint8_t kControlPipe = 0x00;
inline constexpr uint8_t kInterruptOut = 0x01;
inline constexpr uint8_t kInterruptIn = 0x81;
// Request types of vendor control transfers, out for commands and in for reads; interrupt entries
// put 0 in requestType instead.
inline constexpr uint8_t kVendorOut = 0x40;
inline constexpr uint8_t kVendorIn = 0xC0;

// One transfer as the recorder sees it; for interrupt messages requestType and request are
// expected to be 0.
struct WireMessage {
    uint8_t pipe;
    uint8_t requestType;  // control transfers only
    uint8_t request;      // control transfers only
    // The payload in wire order, compared whole, so a missing or extra byte fails the case.
    std::vector<uint8_t> bytes;
};

struct CommandCase {
    std::string name;
    // Makes exactly one command call for the given id and returns its result: 1 is expected when
    // the transfer succeeds, 0 when it fails.
    std::function<uint8_t(const char* id)> send;
    WireMessage expected;
};

inline std::vector<CommandCase> CommandCases() {
    // Nineteen bytes, the length sendI2C takes, with distinct values so a reordered, shifted or
    // truncated copy shows up.
    const std::vector<uint8_t> i2cMessage = {0x00, 0x0C, 0xAB, 0xCD, 1,  2,  3,  4,  5, 6,
                                             7,    8,    9,    10,   11, 12, 13, 14, 15};
    // Pads a message head with zeros to the 19 bytes the I2C-based commands send: {0x00, 0x2B,
    // 0x12, 0x34} becomes those four bytes followed by fifteen zeros.
    auto i2c = [](std::vector<uint8_t> head) {
        head.resize(19, 0);
        return head;
    };
    // The cooler payloads follow the encodings CoolerTest checks in depth: setTKB4 with target -10
    // sends byte 20 (target plus 30), the interrupt target of -25 sends 5, and the flags byte is
    // 0x80 for a non-zero power plus 0x01 for a non-zero flag, so setTKB5(10, 255) sends 0x81 and
    // setTKB5FromInterrupt(0, 255) sends 0x01.
    return {
        {"beginVideo",
         [](const char* id) { return beginVideo(id); },
         {kControlPipe, kVendorOut, 0xB3, {100}}},
        {"sendForceStop", [](const char* id) { return sendForceStop(id); }, {kInterruptOut, 0, 0, {0x00}}},
        {"sendAbortCapture",
         [](const char* id) { return sendAbortCapture(id); },
         {kInterruptOut, 0, 0, {0xFF}}},
        {"cmosReset", [](const char* id) { return cmosReset(id); }, {kInterruptOut, 0, 0, {0x00}}},
        {"sensorReset", [](const char* id) { return sensorReset(id); }, {kInterruptOut, 0, 0, {0x01}}},
        {"memoryReset", [](const char* id) { return memoryReset(id); }, {kInterruptOut, 0, 0, {0x02}}},
        {"setTrigEnable_INT on",
         [](const char* id) { return setTrigEnable_INT(id, 1); },
         {kInterruptOut, 0, 0, {0xFE, 0x01}}},
        {"setTrigEnable_INT off",
         [](const char* id) { return setTrigEnable_INT(id, 0); },
         {kInterruptOut, 0, 0, {0xFE, 0x00}}},
        {"sendGuideCommand",
         [](const char* id) { return sendGuideCommand(id, 0x21, 0x43); },
         {kControlPipe, kVendorOut, 0xB5, {0x21, 0x43}}},
        {"sendI2C",
         [i2cMessage](const char* id) { return sendI2C(id, i2cMessage.data()); },
         {kControlPipe, kVendorOut, 0xB8, i2cMessage}},
        {"W_I2C_MICRON",
         [](const char* id) { return W_I2C_MICRON(id, 0x2B, 0x1234); },
         {kControlPipe, kVendorOut, 0xB8, i2c({0x00, 0x2B, 0x12, 0x34})}},
        {"setGlobalGain",
         [](const char* id) { return setGlobalGain(id, 0x0A0B); },
         {kControlPipe, kVendorOut, 0xB8, i2c({0x00, 0x35, 0x0A, 0x0B})}},
        {"setShutter",
         [](const char* id) { return setShutter(id, 0x0C0D); },
         {kControlPipe, kVendorOut, 0xB8, i2c({0x00, 0x09, 0x0C, 0x0D})}},
        {"setGain",
         [](const char* id) { return setGain(id, 0x0102, 0x0304, 0x0506); },
         {kControlPipe, kVendorOut, 0xB8, i2c({0x02, 0x03, 0x04, 0x05, 0x06, 0x01, 0x02, 0x03, 0x04})}},
        {"Shutter", [](const char* id) { return Shutter(id, 1); }, {kControlPipe, kVendorOut, 0xC7, {0x01}}},
        {"setColorWheel",
         [](const char* id) { return setColorWheel(id, 3); },
         {kControlPipe, kVendorOut, 0xC1, {0x5A, 0x03}}},
        {"setColorWheelNEW",
         [](const char* id) { return setColorWheelNEW(id, 3); },
         {kControlPipe, kVendorOut, 0xC1, {0x03}}},
        {"setTKB4",
         [](const char* id) { return setTKB4(id, 100, -10, 4); },
         {kControlPipe, kVendorOut, 0xC4, {100, 20, 4}}},
        {"setTKB4_TargetTemp_Interrupt",
         [](const char* id) { return setTKB4_TargetTemp_Interrupt(id, -25); },
         {kInterruptOut, 0, 0, {0x01, 5}}},
        {"setTKB5",
         [](const char* id) { return setTKB5(id, 10, 255); },
         {kControlPipe, kVendorOut, 0xC6, {10, 0x81}}},
        {"setTKB7FromInterrupt",
         [](const char* id) { return setTKB7FromInterrupt(id, 200, 1); },
         {kInterruptOut, 0, 0, {0x01, 200, 0x81}}},
        {"setTKB5FromInterrupt",
         [](const char* id) { return setTKB5FromInterrupt(id, 0, 255); },
         {kInterruptOut, 0, 0, {0x01, 0, 0x01}}},
    };
}

// What a read's outputs hold before it.
inline constexpr uint8_t kMark = 0xEE;

// The result and outputs become doubles so that reads of different types compare in one vector,
// the result first where the read returns one.
struct ReadCase {
    std::string name;
    // What the read gave: its result and every output, each output set to a mark beforehand.
    std::function<std::vector<double>(const char* id)> read;
    uint8_t pipe;
    uint8_t requestType;
    uint8_t request;
    // Bytes asked of the transport: 10 for the control reads of the code and TKB4 status, 4 for
    // sensor and status reports, 3 for the TKB4 interrupt report.
    uint32_t length;
};

// The reads: which pipe and request, and how many bytes are asked for.
inline std::vector<ReadCase> ReadCases() {
    return {
        {"getCameraCode",
         [](const char* id) {
             // Ten bytes, the length getCameraCode fills, each set to the mark first.
             std::vector<uint8_t> code(10, kMark);
             std::vector<double> got{double(getCameraCode(id, code.data()))};
             got.insert(got.end(), code.begin(), code.end());
             return got;
         },
         kControlPipe, kVendorIn, 0xC2, 10},
        {"getTrigStatu", [](const char* id) { return std::vector<double>{double(getTrigStatu(id))}; },
         kInterruptIn, 0, 0, 4},
        {"getCameraStatu", [](const char* id) { return std::vector<double>{double(getCameraStatu(id))}; },
         kInterruptIn, 0, 0, 4},
        {"getCameraStatu_Ex",
         [](const char* id) {
             uint8_t status = kMark;
             const uint8_t done = getCameraStatu_Ex(id, &status);
             // Whether the read was done, then the status byte.
             return std::vector<double>{double(done), double(status)};
         },
         kInterruptIn, 0, 0, 4},
        {"getTKB4",
         [](const char* id) {
             uint8_t state = kMark;
             // The float and int outputs hold the mark's value, 238, so an untouched output is
             // visible.
             float temp = kMark, v1 = kMark, v2 = kMark;
             int32_t target = kMark;
             const uint8_t done = getTKB4(id, &state, &temp, &target, &v1, &v2);
             return std::vector<double>{double(done), double(state), temp, double(target), v1, v2};
         },
         kControlPipe, kVendorIn, 0xC3, 10},
        {"getTKB4_CurrentTemp_Interrupt",
         [](const char* id) {
             // This read returns nothing, so only its two outputs are flattened.
             double temp = kMark;
             uint8_t power = kMark;
             getTKB4_CurrentTemp_Interrupt(id, &temp, &power);
             return std::vector<double>{temp, double(power)};
         },
         kInterruptIn, 0, 0, 3},
        {"getTKB5", [](const char* id) { return std::vector<double>{double(getTKB5(id))}; }, kControlPipe,
         kVendorIn, 0xC5, 4},
        {"getTKB7FromInterrupt",
         [](const char* id) { return std::vector<double>{double(getTKB7FromInterrupt(id))}; }, kInterruptIn,
         0, 0, 4},
        {"getTKB5FromInterrupt",
         [](const char* id) { return std::vector<double>{double(getTKB5FromInterrupt(id))}; }, kInterruptIn,
         0, 0, 4},
    };
}

}  // namespace celvix::camctl::testing
