#pragma once

// A stand-in for the USB transport in tests: a shared library with the transport's exports that
// records every call and answers reads from a script. Tests point "ZEVUSB.dll" at it.

#include <cstdint>
#include <string>
#include <vector>

#define FAKE_TRANSPORT_API __attribute__((visibility("default")))

namespace celvix::fakeusb {

enum class Kind { Check, Open, Close, ControlOut, ControlIn, InterruptOut, InterruptIn, BulkIn };

struct Call {
    std::string function;  // the transport export that was called
    std::string id;
    Kind kind = Kind::Check;
    uint8_t pipe = 0;  // 0x00 for the control pipe
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t index = 0;
    uint16_t value = 0;
    uint32_t length = 0;  // bytes asked for
    uint32_t blockSize = 0;
    uint32_t blockCount = 0;
    std::vector<uint8_t> bytes;  // sent, or delivered into the caller's buffer
};

// What a call of one kind answers: the result, and for reads the bytes put into the buffer
// (also when the call fails, to show that a failed read's buffer is not trusted).
struct Answer {
    bool ok = true;
    std::vector<uint8_t> bytes;
};

FAKE_TRANSPORT_API void Reset();
// Answers are used in order by the calls of their kind; without one a call succeeds and leaves a
// read's buffer as it was.
FAKE_TRANSPORT_API void QueueAnswer(Kind kind, Answer answer);
FAKE_TRANSPORT_API std::vector<Call> Calls();
// The absolute path of the fake library, for celvix::library::SetOverride.
FAKE_TRANSPORT_API std::string LibraryPath();

}  // namespace celvix::fakeusb
