#pragma once

// What a simulated camera of each product id is like: its USB identity, its register layout,
// the family of its raw readout order, its cooler board and filter wheel, and its timing.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/winusb/WinUsb.h"

namespace celvix::sim {

enum class RegisterLayout { Old, New };

// Families of raw readout order; each has its own frame encoder (FrameEncoder.h).
enum class ModelFamily {
    Plain,      // big-endian samples, lead first, line after line
    NewLayout,  // little-endian samples, as the new-layout routines show them unconverted
    Zev6L,
    Zev52,
    Zev34,
    Zev6,
    Zev7Pro,
    Vrn4p,  // image order; the 4 x 4 capture is added up in pairs by the conversion
};

enum class CoolerBoardKind { None, Tkb4, Tkb5, Tkb7 };

// Filter wheel command of request 0xC1: none, the two bytes 0x5A and slot, or the slot alone.
enum class FilterWheelFormat { None, Prefixed, Single };

enum class OverscanSide { Left, Right };

struct ProductProfile {
    std::string_view productId;  // five characters
    GUID interfaceClass;
    uint8_t bulkInPipe;  // 0x82 or 0x86
    RegisterLayout layout;
    ModelFamily family;
    CoolerBoardKind cooler;
    FilterWheelFormat filterWheel;
    bool colour;  // Bayer mosaic at binning 1
    OverscanSide overscanSide;
    uint16_t overscanColumns;  // columns at bias level, at binning 1
    // Readout time per sample, by the register block's readout speed: normal, high, slowest.
    std::array<uint32_t, 3> readoutNsPerSample;
    std::array<uint8_t, 10> cameraCode;
};

inline constexpr uint8_t kInterruptOutPipe = 0x01;
inline constexpr uint8_t kInterruptInPipe = 0x81;
inline constexpr uint32_t kFilterWheelSlots = 5;
inline constexpr uint64_t kFilterWheelMsPerSlot = 2000;

// The profile of a product id (its first five characters count), or null.
const ProductProfile* FindProfile(std::string_view productId);
// All products, in the transport's slot order.
std::span<const ProductProfile> AllProfiles();

}  // namespace celvix::sim
