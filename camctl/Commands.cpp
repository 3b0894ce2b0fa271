// The camera's short commands: fixed messages over a vendor request or the interrupt pipe.

#include <algorithm>
#include <array>
#include <cstring>

#include "camctl/ZevCam.h"

namespace {

constexpr uint8_t kRequestExposureStart = 0xB3;
constexpr uint8_t kRequestRegisterBlock = 0xB5;  // also the guide command, told apart by length
constexpr uint8_t kRequestSensorI2C = 0xB8;
constexpr uint8_t kRequestFilterWheel = 0xC1;
constexpr uint8_t kRequestCameraCode = 0xC2;
constexpr uint8_t kRequestShutter = 0xC7;
// The single data byte that beginVideo sends with the exposure-start request.
constexpr uint8_t kExposureStartByte = 100;
// Every sensor message is exactly this long, and sendI2C copies this many bytes from its caller,
// so any buffer handed to it must hold at least 19 bytes.
constexpr size_t kI2CMessageSize = 19;
// getCameraCode always writes exactly this many bytes to its output, so the caller's buffer must
// hold at least 10.
constexpr size_t kCameraCodeSize = 10;
// Only the first byte of the four-byte report is kept as the status.
constexpr size_t kStatusReportSize = 4;

// The length byte is taken from the array's compile-time size, so the sent length always matches
// the message; N must fit in 8 bits.
template <size_t N>
uint8_t SendVendor(const char* id, uint8_t request, std::array<uint8_t, N> message) {
    return vendTXD(id, request, static_cast<uint8_t>(N), message.data());
}

// The same as SendVendor, but over the interrupt pipe with no request code.
template <size_t N>
uint8_t SendCommand(const char* id, std::array<uint8_t, N> message) {
    return sendInterrupt(id, static_cast<uint8_t>(N), message.data());
}

// A sensor register write: sub-command 0, register, value most significant byte first; the rest
// of the message is zero.
uint8_t WriteSensorRegister(const char* id, uint8_t reg, uint16_t value) {
    // Value-initialised, so bytes 4 to 18 go out as zero.
    std::array<uint8_t, kI2CMessageSize> message{};
    message[0] = 0x00;
    message[1] = reg;
    message[2] = static_cast<uint8_t>(value >> 8);
    message[3] = static_cast<uint8_t>(value);
    return sendI2C(id, message.data());
}

// The status byte, and 1 when the read was done. Only the transport's result tells a failed
// read: the camera may send any byte.
uint8_t ReadStatus(const char* id, uint8_t& status) {
    std::array<uint8_t, kStatusReportSize> report{};
    if (getFromInterrupt(id, static_cast<uint8_t>(report.size()), report.data()) == 0) {
        // "Not ready": a caller that waits for 0 keeps waiting until its own bound ends the wait.
        status = kStatusUnread;
        return 0;
    }
    status = report[0];
    return 1;
}

// A failed read returns kStatusUnread. A camera that sends that same byte looks identical, so
// callers that must tell the two apart use getCameraStatu_Ex.
uint8_t StatusByte(const char* id) {
    uint8_t status = kStatusUnread;
    ReadStatus(id, status);
    return status;
}

}  // namespace

uint8_t beginVideo(const char* id) {
    return SendVendor(id, kRequestExposureStart, std::array<uint8_t, 1>{kExposureStartByte});
}

// sendForceStop and cmosReset send the same one-byte message, 0x00, on the interrupt pipe.
uint8_t sendForceStop(const char* id) {
    return SendCommand(id, std::array<uint8_t, 1>{0x00});
}
uint8_t sendAbortCapture(const char* id) {
    return SendCommand(id, std::array<uint8_t, 1>{0xFF});
}
uint8_t cmosReset(const char* id) {
    return SendCommand(id, std::array<uint8_t, 1>{0x00});
}
uint8_t sensorReset(const char* id) {
    return SendCommand(id, std::array<uint8_t, 1>{0x01});
}
uint8_t memoryReset(const char* id) {
    return SendCommand(id, std::array<uint8_t, 1>{0x02});
}

// The 0xFE marker is followed by `on` as given; it is not narrowed to 0 or 1.
uint8_t setTrigEnable_INT(const char* id, uint8_t on) {
    return SendCommand(id, std::array<uint8_t, 2>{0xFE, on});
}

// A two-byte message on the register-block request.
uint8_t sendGuideCommand(const char* id, uint8_t a, uint8_t b) {
    return SendVendor(id, kRequestRegisterBlock, std::array<uint8_t, 2>{a, b});
}

// A null buffer sends nothing and reports 0. Otherwise the first 19 bytes are copied into a local
// message before sending.
uint8_t sendI2C(const char* id, const uint8_t* buffer) {
    if (buffer == nullptr) {
        return 0;
    }
    std::array<uint8_t, kI2CMessageSize> message{};
    std::memcpy(message.data(), buffer, message.size());
    return SendVendor(id, kRequestSensorI2C, message);
}

// Identical to WriteSensorRegister, with no further checks.
uint8_t W_I2C_MICRON(const char* id, uint8_t reg, uint16_t value) {
    return WriteSensorRegister(id, reg, value);
}
uint8_t setGlobalGain(const char* id, uint16_t gain) {
    return WriteSensorRegister(id, 0x35, gain);
}
uint8_t setShutter(const char* id, uint16_t rows) {
    return WriteSensorRegister(id, 0x09, rows);
}

// Sub-command 2, then four 16-bit gains, most significant byte first, in the order b, c, a, b. For
// example, a=0x0102, b=0x0304 and c=0x0506 give bytes 1 to 8 of 03 04 05 06 01 02 03 04, and the
// remaining bytes stay zero.
uint8_t setGain(const char* id, uint16_t a, uint16_t b, uint16_t c) {
    std::array<uint8_t, kI2CMessageSize> message{};
    message[0] = 0x02;
    const uint16_t gains[4] = {b, c, a, b};
    for (size_t i = 0; i < 4; ++i) {
        message[1 + 2 * i] = static_cast<uint8_t>(gains[i] >> 8);
        message[2 + 2 * i] = static_cast<uint8_t>(gains[i]);
    }
    return sendI2C(id, message.data());
}

uint8_t Shutter(const char* id, uint8_t state) {
    return SendVendor(id, kRequestShutter, std::array<uint8_t, 1>{state});
}

uint8_t setColorWheel(const char* id, uint8_t position) {
    return SendVendor(id, kRequestFilterWheel, std::array<uint8_t, 2>{0x5A, position});
}

// The same request as setColorWheel, but the one-byte form, without the 0x5A lead byte.
uint8_t setColorWheelNEW(const char* id, uint8_t position) {
    return SendVendor(id, kRequestFilterWheel, std::array<uint8_t, 1>{position});
}

// A null output sends no request and returns 0. After a failed read the caller gets ten zero bytes
// rather than a partly filled record.
uint8_t getCameraCode(const char* id, uint8_t* code) {
    if (code == nullptr) {
        return 0;
    }
    std::array<uint8_t, kCameraCodeSize> record{};
    uint8_t done = vendRXD(id, kRequestCameraCode, static_cast<uint8_t>(record.size()), record.data());
    if (done == 0) {
        record.fill(0);
    }
    std::copy(record.begin(), record.end(), code);
    return done;
}

uint8_t getTrigStatu(const char* id) {
    return StatusByte(id);
}
uint8_t getCameraStatu(const char* id) {
    return StatusByte(id);
}
// A null output returns 0 without reading. Otherwise the result is ReadStatus's done flag.
uint8_t getCameraStatu_Ex(const char* id, uint8_t* status) {
    if (status == nullptr) {
        return 0;
    }
    return ReadStatus(id, *status);
}
