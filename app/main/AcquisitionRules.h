#pragma once

// The rules of an acquisition that need no window: the capture button's list of models, the
// short-exposure rules, the Timer1 rule, the waits' lengths and texts, and the conversion of a
// downloaded frame with its bounds.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/main/CameraModels.h"
#include "camctl/CcdSettings.h"

namespace celvix::capture {

// One test of an acquisition button: the routine runs when CameraModel is one of the names.
template <typename Routine>
struct Dispatch {
    std::array<std::string_view, 4> names{};
    size_t count = 0;
    Routine routine{};

    std::span<const std::string_view> Names() const { return {names.data(), count}; }
};

using DispatchTest = Dispatch<models::CaptureRoutine>;

// The capture button's tests, in the order it makes them.
std::span<const DispatchTest> DispatchTests();

// Sets ShortExposure and takes what the rule asks off Exposure.
void ApplyShortExposure(models::ShortExposureRule rule, uint8_t threshold, CcdSettings& settings);

// Timer1 goes off right after the exposure starts.
bool TimerOffAtStart(const models::TimerRule& rule, uint32_t exposureMs);
// Timer1 goes off in a pass of the exposure wait, `elapsedMs` after the start.
bool TimerOffInPass(const models::TimerRule& rule, uint32_t exposureMs, uint32_t elapsedMs);

// The buffering wait of a routine at a readout speed (0 normal, 1 high, 2 slowest) and bin.
uint32_t BufferingWaitMs(const models::CaptureColumns& columns, uint8_t readoutSpeed, uint8_t bin);
// The same from the waits at bin 1 by readout speed (normal, high, slowest).
uint32_t BufferingWaitMs(const std::array<uint32_t, 3>& bin1Ms, uint8_t readoutSpeed, uint8_t bin);

// How long a healthy camera takes to send a frame's first block once its download starts: its
// turn-around, the block at 1 MB/s and, for a model that buffers nothing and so reads the frame
// out only as the exposure ends, that readout at the model's slowest pace (`nsPerSample`). After
// a buffering wait or a status poll the frame is already in the camera's memory.
uint32_t FirstBlockMs(models::AfterExposure after, const CcdSettings& settings, uint32_t packetSize,
                      uint32_t nsPerSample);
// How long a status poll may read "not ready" at a close: the time a healthy camera takes to read
// the frame out at the model's slowest pace, and its turn-around.
uint32_t NotReadyAtCloseMs(const CcdSettings& settings, uint32_t nsPerSample);
// How long it takes to send each block after the first.
uint32_t BlockGapMs(uint32_t packetSize);

// How long a close may wait, from the moment it is asked for, for a plan's frame in hand before
// the window closes.
inline constexpr uint32_t kCloseBoundMs = 15'000;
// What the close keeps of that bound to wind down once a wait on the camera ends: the device
// closed, the download joined, the settings written again.
inline constexpr uint32_t kCloseWindDownMs = 1'000;
// Whether a close waits out the exposure of a plan's frame that no Stop ends, `leftMs` before
// its end: only when a healthy camera, reading the frame out as its exposure ends at the model's
// slowest pace, has it ready within kCloseBoundMs, its turnaround included. A frame the camera
// buffers or is polled for first is not waited for.
bool WaitsForExposureAtClose(uint32_t leftMs, models::AfterExposure after, const CcdSettings& settings,
                             uint32_t nsPerSample);
// How long the first block of a frame whose exposure a close waited out may take, `sinceCloseMs`
// after the close: the download's own limit, but ending the wind-down before the close's bound,
// so a camera that goes silent meanwhile is given up within the bound too. A healthy camera's
// first block, which WaitsForExposureAtClose counted on, comes before then.
uint32_t FirstBlockAfterCloseMs(uint32_t firstBlockMs, uint64_t sinceCloseMs);

// "Expsuring...42.5%": the exposure's progress as the status bar shows it.
std::string ExposureProgressText(uint32_t elapsedMs, uint32_t exposureMs);

// Bytes from the start of the buffer that a conversion reads or writes (for None, the frame
// shown as it arrived).
uint64_t ConversionSpanBytes(models::Conversion conversion, models::FrameSize frame, uint16_t lead);

// Turns the downloaded frame in `buffer` into frame.width x frame.height little-endian pixels
// at its start. Whatever the conversion reads past the `transferBytes` that the download put
// in is zeroed first, so no earlier frame shows through. False, and the buffer untouched,
// when the conversion does not fit the buffer.
bool ConvertFrame(models::Conversion conversion, std::span<uint8_t> buffer, models::FrameSize frame,
                  uint16_t lead, uint64_t transferBytes);

}  // namespace celvix::capture
