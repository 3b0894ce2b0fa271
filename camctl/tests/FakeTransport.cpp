/*
 * Records every call to the exported transport entry points and answers each from a per-kind
 * script. Every export funnels into Transfer. Under one mutex, Transfer builds a Call and takes
 * the next Answer of its kind. For reads it fills the caller's buffer from that answer, for writes
 * it copies the caller's buffer, and then it appends the record. The test-side Reset, QueueAnswer
 * and Calls share that one static state with the exports, so it lasts until Reset.
 */
#include "camctl/tests/FakeTransport.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/win/Export.h"
#include "usb/ProductTable.h"

namespace celvix::fakeusb {
namespace {

// One mutex guards both members; each Kind has its own FIFO, so a queued read answer never feeds a
// write.
struct State {
    std::mutex mutex;
    std::vector<Call> calls;
    std::map<Kind, std::deque<Answer>> answers;
};

State& TheState() {
    static State state;
    return state;
}

// The caller holds the mutex. A kind with nothing queued gets a default Answer: success, no bytes.
Answer NextAnswer(Kind kind) {
    State& state = TheState();
    auto& queue = state.answers[kind];
    if (queue.empty()) {
        return Answer{};
    }
    Answer answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

// An id with a negative slot gives pipe 0.
uint8_t BulkPipeOf(const char* id) {
    int slot = usb::ProductSlot(id);
    return slot < 0 ? 0 : usb::kProductTable[static_cast<size_t>(slot)].bulkInPipe;
}

// Records one call; for reads copies the scripted bytes into the buffer first.
uint8_t Transfer(const char* function, const char* id, Kind kind, uint8_t pipe, uint8_t requestType,
                 uint8_t request, uint16_t index, uint16_t value, uint8_t* buffer, uint32_t length) {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    Call call;
    call.function = function;
    call.id = id == nullptr ? "" : id;
    call.kind = kind;
    call.pipe = pipe;
    call.requestType = requestType;
    call.request = request;
    call.index = index;
    call.value = value;
    Answer answer = NextAnswer(kind);
    // Check, Open and Close pass no buffer, so they record no bytes.
    const bool reads = kind == Kind::ControlIn || kind == Kind::InterruptIn || kind == Kind::BulkIn;
    if (reads) {
        // Copies the smaller of the requested and scripted lengths, also when the answer fails.
        // Asking for 4 with 2 scripted fills bytes 0-1 and leaves 2-3 alone, and the record keeps
        // only those delivered bytes.
        size_t n = std::min<size_t>(length, answer.bytes.size());
        if (n > 0 && buffer != nullptr) {
            std::memcpy(buffer, answer.bytes.data(), n);
        }
        call.bytes.assign(answer.bytes.begin(), answer.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    } else if (buffer != nullptr) {
        call.bytes.assign(buffer, buffer + length);
    }
    call.length = length;
    state.calls.push_back(std::move(call));
    return answer.ok ? 1 : 0;
}

}  // namespace

// Clears scripted answers too, so a test's unused answers do not feed the next test.
void Reset() {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    state.calls.clear();
    state.answers.clear();
}

void QueueAnswer(Kind kind, Answer answer) {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    state.answers[kind].push_back(std::move(answer));
}

// Returns a copy taken under the lock.
std::vector<Call> Calls() {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    return state.calls;
}

// dladdr on this function's own address names the shared object holding it; failure gives an empty
// string.
std::string LibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryPath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

}  // namespace celvix::fakeusb

using namespace celvix::fakeusb;

CELVIX_EXPORT uint8_t ZEVUSB_Check(const char* id) {
    return Transfer("ZEVUSB_Check", id, Kind::Check, 0, 0, 0, 0, 0, nullptr, 0);
}
CELVIX_EXPORT uint8_t ZEVUSB_Open(const char* id) {
    return Transfer("ZEVUSB_Open", id, Kind::Open, 0, 0, 0, 0, 0, nullptr, 0);
}
CELVIX_EXPORT uint8_t ZEVUSB_Close(const char* id) {
    return Transfer("ZEVUSB_Close", id, Kind::Close, 0, 0, 0, 0, 0, nullptr, 0);
}
// The 8-bit length caps a control transfer at 255 bytes.
CELVIX_EXPORT uint8_t ZEVUSB_vTXD(const char* id, uint8_t request, uint8_t length, uint8_t* buffer) {
    return Transfer("ZEVUSB_vTXD", id, Kind::ControlOut, 0x00, 0x40, request, 0, 0, buffer, length);
}
CELVIX_EXPORT uint8_t ZEVUSB_vRXD(const char* id, uint8_t request, uint8_t length, uint8_t* buffer) {
    return Transfer("ZEVUSB_vRXD", id, Kind::ControlIn, 0x00, 0xC0, request, 0, 0, buffer, length);
}
CELVIX_EXPORT uint8_t ZEVUSB_vTXD_Ex(const char* id, uint8_t request, uint8_t length, uint16_t index,
                                     uint16_t value, uint8_t* buffer) {
    return Transfer("ZEVUSB_vTXD_Ex", id, Kind::ControlOut, 0x00, 0x40, request, index, value, buffer,
                    length);
}
CELVIX_EXPORT uint8_t ZEVUSB_vRXD_Ex(const char* id, uint8_t request, uint8_t length, uint16_t index,
                                     uint16_t value, uint8_t* buffer) {
    return Transfer("ZEVUSB_vRXD_Ex", id, Kind::ControlIn, 0x00, 0xC0, request, index, value, buffer, length);
}
CELVIX_EXPORT uint8_t ZEVUSB_iTXD(const char* id, uint8_t length, uint8_t* buffer) {
    return Transfer("ZEVUSB_iTXD", id, Kind::InterruptOut, 0x01, 0, 0, 0, 0, buffer, length);
}
CELVIX_EXPORT uint8_t ZEVUSB_iRXD(const char* id, uint8_t length, uint8_t* buffer) {
    return Transfer("ZEVUSB_iRXD", id, Kind::InterruptIn, 0x81, 0, 0, 0, 0, buffer, length);
}
// Length is blockSize times blockCount, e.g. 10 x 2 = 20; the block fields are added afterwards to
// the record just appended.
CELVIX_EXPORT uint8_t ZEVUSB_readUSB2(const char* id, uint32_t blockSize, uint32_t blockCount,
                                      uint8_t* buffer) {
    uint8_t done = Transfer("ZEVUSB_readUSB2", id, Kind::BulkIn, BulkPipeOf(id), 0, 0, 0, 0, buffer,
                            blockSize * blockCount);
    std::lock_guard guard(TheState().mutex);
    TheState().calls.back().blockSize = blockSize;
    TheState().calls.back().blockCount = blockCount;
    return done;
}
CELVIX_EXPORT uint8_t ZEVUSB_readUSB2B(const char* id, uint32_t blockSize, uint32_t blockCount,
                                       uint8_t* buffer, int32_t* progress) {
    uint8_t done = Transfer("ZEVUSB_readUSB2B", id, Kind::BulkIn, BulkPipeOf(id), 0, 0, 0, 0, buffer,
                            blockSize * blockCount);
    std::lock_guard guard(TheState().mutex);
    TheState().calls.back().blockSize = blockSize;
    TheState().calls.back().blockCount = blockCount;
    // Reports blockCount - 1, e.g. 3 blocks give 2, even when the read fails; a null pointer or
    // zero blocks leave it alone.
    if (progress != nullptr && blockCount > 0) {
        *progress = static_cast<int32_t>(blockCount - 1);
    }
    return done;
}
