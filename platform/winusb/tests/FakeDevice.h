/*
 * A scriptable test device for the registry: interrupt endpoints 0x01 and 0x81, one bulk IN pipe
 * (0x82 unless given) whose bytes the test queues with PushBulk, control requests that fill IN
 * data with their request byte, kStallRequest to force a stall, and a freeze switch. Every
 * transfer takes mutex_ and first waits out a freeze in WaitWhileFrozen, which honours the
 * context's deadline and cancellation. PushBulk, SetFrozen and WakeWaiters all notify the single
 * condition variable changed_, so every waiter re-checks its own predicate. Written and
 * ControlCount let a test see what actually reached the device.
 */
#pragma once

// A minimal device for the registry's tests: interrupt pipes 0x01/0x81, one bulk IN pipe fed by
// the test, control requests answered with their request byte, 0xEE stalls, and a freeze.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/winusb/DeviceRegistry.h"

namespace celvix::winusb::testing {

// Classes made here differ only in Data1, so MakeGuid(0xA) and MakeGuid(0xB) compare unequal under
// the GUID operator==.
inline GUID MakeGuid(uint32_t data1) {
    return GUID{data1, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
}

class FakeDevice : public Device {
  public:
    static constexpr uint8_t kStallRequest = 0xEE;

    FakeDevice(GUID interfaceClass, std::string name, uint8_t bulkPipe = 0x82)
        : interfaceClass_(interfaceClass), name_(std::move(name)), bulkPipe_(bulkPipe) {}

    GUID InterfaceClass() const override { return interfaceClass_; }
    std::string Name() const override { return name_; }
    EndpointType Endpoint(uint8_t address) const override {
        if (address == 0x01 || address == 0x81) {
            return EndpointType::Interrupt;
        }
        return address == bulkPipe_ ? EndpointType::Bulk : EndpointType::None;
    }

    TransferResult Control(const WINUSB_SETUP_PACKET& setup, std::span<uint8_t> data,
                           const TransferContext& context) override {
        std::unique_lock lock(mutex_);
        // A frozen device holds the request here; it ends as Cancelled or Timeout without being
        // counted.
        if (auto stopped = WaitWhileFrozen(lock, context)) {
            return *stopped;
        }
        // Counted before the stall check, so a stalled request still shows in ControlCount.
        ++controlCount_;
        if (setup.Request == kStallRequest) {
            return {TransferStatus::Stall, 0};
        }
        // Bit 7 of the request type gives the direction; e.g. type 0xC0, request 0xC2, 10 bytes
        // fills all ten with 0xC2 and reports 10.
        if (IsInPipe(setup.RequestType)) {
            std::fill(data.begin(), data.end(), setup.Request);
        }
        return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
    }

    TransferResult Write(uint8_t, std::span<const uint8_t> data, const TransferContext& context) override {
        std::unique_lock lock(mutex_);
        if (auto stopped = WaitWhileFrozen(lock, context)) {
            return *stopped;
        }
        // A payload starting with kStallRequest stalls and is not recorded; an empty payload is
        // accepted.
        if (!data.empty() && data[0] == kStallRequest) {
            return {TransferStatus::Stall, 0};
        }
        written_.emplace_back(data.begin(), data.end());
        return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
    }

    TransferResult Read(uint8_t pipe, std::span<uint8_t> data, const TransferContext& context) override {
        std::unique_lock lock(mutex_);
        if (auto stopped = WaitWhileFrozen(lock, context)) {
            return *stopped;
        }
        // Any other IN pipe serves reports: each read fills the whole buffer with the next count,
        // so the first 4-byte read yields 01 01 01 01, the second 02 02 02 02, wrapping after 255.
        if (pipe != bulkPipe_) {
            std::fill(data.begin(), data.end(), static_cast<uint8_t>(++reportCount_));
            return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
        }
        // The bulk read only completes when the whole buffer can be filled; a 4096-byte read with
        // 16 bytes queued keeps waiting.
        bool ready = clock::WaitUntil(lock, changed_, context.deadlineMs,
                                      [&] { return context.Cancelled() || bulk_.size() >= data.size(); });
        // Cancellation is checked before readiness, so a cancelled read reports Cancelled even if
        // enough data arrived meanwhile.
        if (context.Cancelled()) {
            return {TransferStatus::Cancelled, 0};
        }
        // A false result from WaitUntil with no cancellation is reported as Timeout.
        if (!ready) {
            return {TransferStatus::Timeout, 0};
        }
        // Consumes exactly the requested number of bytes from the front, leaving any extra queued
        // for the next read.
        std::copy_n(bulk_.begin(), data.size(), data.begin());
        bulk_.erase(bulk_.begin(), bulk_.begin() + static_cast<std::ptrdiff_t>(data.size()));
        return {TransferStatus::Ok, static_cast<uint32_t>(data.size())};
    }

    void WakeWaiters() override {
        { std::lock_guard guard(mutex_); }
        changed_.notify_all();
    }

    void PushBulk(const std::vector<uint8_t>& bytes) {
        {
            std::lock_guard guard(mutex_);
            bulk_.insert(bulk_.end(), bytes.begin(), bytes.end());
        }
        changed_.notify_all();
    }

    void SetFrozen(bool frozen) {
        {
            std::lock_guard guard(mutex_);
            frozen_ = frozen;
        }
        changed_.notify_all();
    }

    // Returns a copy taken under the lock, so the caller can inspect it while transfers continue.
    std::vector<std::vector<uint8_t>> Written() {
        std::lock_guard guard(mutex_);
        return written_;
    }

    int ControlCount() {
        std::lock_guard guard(mutex_);
        return controlCount_;
    }

  private:
    // Returns a result only when the transfer must end here; nullopt means the device is not
    // frozen and the caller proceeds still holding the lock.
    std::optional<TransferResult> WaitWhileFrozen(std::unique_lock<std::mutex>& lock,
                                                  const TransferContext& context) {
        bool free = clock::WaitUntil(lock, changed_, context.deadlineMs,
                                     [&] { return context.Cancelled() || !frozen_; });
        if (context.Cancelled()) {
            return TransferResult{TransferStatus::Cancelled, 0};
        }
        if (!free) {
            return TransferResult{TransferStatus::Timeout, 0};
        }
        return std::nullopt;
    }

    GUID interfaceClass_;
    std::string name_;
    uint8_t bulkPipe_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // While true, every transfer blocks at its start.
    bool frozen_ = false;
    // Bytes queued for the bulk pipe, consumed from the front by reads.
    std::deque<uint8_t> bulk_;
    std::vector<std::vector<uint8_t>> written_;
    int controlCount_ = 0;
    int reportCount_ = 0;
};

}  // namespace celvix::winusb::testing
