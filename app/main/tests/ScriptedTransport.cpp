/*
 * A fake USB transport whose exported ZEVUSB_* functions log each device call with a timestamp,
 * and whose frame read fills the caller's buffer packet by packet on the program clock, as the
 * current FrameScript says. All state sits in one function-local static guarded by one mutex.
 * Close sets the closed flag and wakes any waiting read, which then zeroes the packets still to
 * come and returns 0. Tests call Reset and SetFrameScript before reading, then inspect copies
 * returned by Reads and Calls.
 */
#include "app/main/tests/ScriptedTransport.h"

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/win/Clock.h"
#include "platform/win/Export.h"

namespace celvix::scripted {
namespace {

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    FrameScript script;
    bool closed = false;
    std::vector<FrameRead> reads;
    std::vector<DeviceCall> calls;
};

State& TheState() {
    static State state;
    return state;
}

// Stores a null id as empty and copies bytes only when a pointer is given. It always returns 1,
// the success value the exports pass on.
uint8_t Record(const char* function, const char* id, const uint8_t* bytes = nullptr, size_t length = 0) {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    DeviceCall call{function, id == nullptr ? "" : id, {}, clock::NowMs()};
    if (bytes != nullptr) {
        call.bytes.assign(bytes, bytes + length);
    }
    state.calls.push_back(std::move(call));
    return 1;
}

}  // namespace

void Reset() {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    state.script = FrameScript{};
    state.closed = false;
    state.reads.clear();
    state.calls.clear();
}

void SetFrameScript(const FrameScript& script) {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    state.script = script;
}

std::vector<FrameRead> Reads() {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    return state.reads;
}

std::vector<DeviceCall> Calls() {
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    return state.calls;
}

uint8_t PacketByte(uint32_t packet, uint32_t offset) {
    // The modulo gives 0..250 and the +1 shifts that to 1..251, so a delivered byte is never 0 and
    // zeros mark undelivered packets. Packet 2, offset 3: (74+3)%251=77, giving 78.
    return uint8_t(1 + (packet * 37 + offset) % 251);
}

std::string LibraryPath() {
    Dl_info info{};
    // Looks up which loaded object holds this very function, which yields the library's own file
    // path.
    if (dladdr(reinterpret_cast<void*>(&LibraryPath), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

}  // namespace celvix::scripted

using namespace celvix::scripted;

CELVIX_EXPORT uint8_t ZEVUSB_Check(const char* id) {
    return Record("ZEVUSB_Check", id);
}

CELVIX_EXPORT uint8_t ZEVUSB_Open(const char* id) {
    // Record has already released the lock before this one takes it; the mutex is not recursive.
    Record("ZEVUSB_Open", id);
    State& state = TheState();
    std::lock_guard guard(state.mutex);
    state.closed = false;
    return 1;
}

CELVIX_EXPORT uint8_t ZEVUSB_Close(const char* id) {
    Record("ZEVUSB_Close", id);
    State& state = TheState();
    {
        std::lock_guard guard(state.mutex);
        state.closed = true;
    }
    state.changed.notify_all();
    return 1;
}

CELVIX_EXPORT uint8_t ZEVUSB_iTXD(const char* id, uint8_t length, uint8_t* buffer) {
    return Record("ZEVUSB_iTXD", id, buffer, length);
}

CELVIX_EXPORT uint8_t ZEVUSB_readUSB2B(const char* id, uint32_t blockSize, uint32_t blockCount,
                                       uint8_t* buffer, int32_t* progress) {
    using celvix::clock::kForever;
    using celvix::clock::NowMs;
    State& state = TheState();
    std::unique_lock lock(state.mutex);
    const uint64_t start = NowMs();
    // An index rather than a reference, since later appends can reallocate the vector.
    const size_t index = state.reads.size();
    state.reads.push_back(FrameRead{id == nullptr ? "" : id, blockSize, blockCount, buffer, start, 0, 0});
    // A copy, so a script change mid-read does not alter this read.
    const FrameScript script = state.script;

    uint8_t result = 1;
    for (uint32_t i = 0; i < blockCount; ++i) {
        const bool sent = script.packetsSent == kAllPackets || i < script.packetsSent;
        if (!sent && script.failWhenStopped) {
            result = 0;
        } else {
            // Packet i is due at start + firstPacketMs + i*interval; with 100 and 20, packet 3 is
            // due at 160 ms. Packets never sent wait until a close.
            const uint64_t due = sent ? start + script.firstPacketMs + i * script.packetIntervalMs : kForever;
            celvix::clock::WaitUntil(lock, state.changed, due, [&] { return state.closed; });
            result = state.closed ? 0 : 1;
        }
        uint8_t* packet = buffer + size_t{i} * blockSize;
        if (result == 0) {
            // Zeroes this packet and every later one, (blockCount - i) * blockSize bytes.
            std::memset(packet, 0, size_t{blockCount - i} * blockSize);
            break;
        }
        for (uint32_t b = 0; b < blockSize; ++b) {
            packet[b] = PacketByte(i, b);
        }
        // Release order lets a thread polling progress see the packet's bytes before its index.
        std::atomic_ref<int32_t>(*progress).store(int32_t(i), std::memory_order_release);
    }
    state.reads[index].endMs = NowMs();
    state.reads[index].result = result;
    return result;
}
