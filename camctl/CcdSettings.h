#pragma once

// The camera settings record. The program fills it before every frame and hands it by value to
// the register-block functions of ZEVCAM, so both sides must see exactly this layout: plain C,
// fields in this order, each at its natural alignment.

#include <cstddef>
#include <cstdint>

struct CcdSettings {
    uint8_t Gain;
    uint8_t Offset;
    uint32_t Exposure;  // milliseconds
    uint8_t HBin;
    uint8_t VBin;  // 99 asks the ZEV34 and ZEV52 cameras for their strip readout
    uint16_t LineSize;
    uint16_t LineCount;
    uint16_t SkipTop;
    uint16_t SkipBottom;
    uint16_t Reg15;
    uint16_t Reg19;
    uint8_t Reg22;
    uint8_t Reg32;
    uint8_t ReadoutSpeed;  // 0 normal, 1 high, 2 slowest
    uint8_t Reg35;
    uint8_t ShortExposure;
    uint8_t Reg37;
    uint8_t Clamp;
    uint8_t Reg42;
    uint8_t Reg46;
    uint16_t LeadPixels;
    uint8_t ShutterMode;  // 1 keeps the shutter closed (dark frame)
    uint8_t Reg52;
    uint8_t Reg58;
    uint16_t FineTone;
    uint8_t Reg63;
    uint8_t MotorHeating;  // low four bits are sent
    uint8_t Reg53High;     // low four bits are sent
    uint8_t Reg57;
};

// The longest exposure the register block carries: its exposure field holds 24 bits.
inline constexpr uint32_t kLargestExposureMs = 0xFFFFFF;

static_assert(offsetof(CcdSettings, Exposure) == 4);
static_assert(offsetof(CcdSettings, HBin) == 8);
static_assert(offsetof(CcdSettings, LineSize) == 10);
static_assert(offsetof(CcdSettings, Reg19) == 20);
static_assert(offsetof(CcdSettings, Reg22) == 22);
static_assert(offsetof(CcdSettings, Reg46) == 30);
static_assert(offsetof(CcdSettings, LeadPixels) == 32);
static_assert(offsetof(CcdSettings, Reg58) == 36);
static_assert(offsetof(CcdSettings, FineTone) == 38);
static_assert(offsetof(CcdSettings, Reg57) == 43);
static_assert(sizeof(CcdSettings) == 44 && alignof(CcdSettings) == 4);
