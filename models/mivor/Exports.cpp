/*
 * Builds the Mivor camera's command messages and hands them to ZEVCAM. The settings record becomes
 * a 64-byte register block, sent either by vendor request 0xB5 or as an interrupt message. Every
 * other setter sends a short interrupt message: a command byte followed by its values, with
 * two-byte values most significant byte first. The two frame exports reorder two-field frames in
 * place under RunGuarded.
 */
#include "models/mivor/mivorDLL.h"

#include <array>
#include <cstddef>

#include "camctl/ZevCam.h"
#include "models/core/FieldConversion.h"
#include "models/core/Guard.h"
#include "platform/win/Export.h"

using namespace celvix::conversion;

// Callers pass the record by value: ten fields, two 16-bit ones first, no padding.
static_assert(sizeof(MivorSettings) == 12);

namespace {

constexpr uint8_t kRequestRegisterBlock = 0xB5;
constexpr uint32_t kLongestExposureMs = 0xFFFFFF;

// Bytes that carry no field are zero.
std::array<uint8_t, 64> Block(const MivorSettings& s) {
    // Value-initialised, so every byte that no field fills, byte 0 included, goes out as zero.
    std::array<uint8_t, 64> block{};
    // Two-byte registers go high byte first: Reg7 = 0x0102 puts 0x01 in byte 7 and 0x02 in byte 8.
    block[7] = static_cast<uint8_t>(s.Reg7 >> 8);
    block[8] = static_cast<uint8_t>(s.Reg7);
    block[17] = static_cast<uint8_t>(s.Reg17 >> 8);
    block[18] = static_cast<uint8_t>(s.Reg17);
    block[32] = s.Reg32;
    block[33] = s.Reg33;
    block[36] = s.Reg36;
    block[42] = s.Reg42;
    block[58] = s.Reg58;
    block[59] = s.Reg59;
    block[60] = s.Reg60;
    block[61] = s.Reg61;
    return block;
}

template <size_t N>
uint8_t Interrupt(const char* id, std::array<uint8_t, N> message) {
    // The length byte is the array's element count, so each message's size follows from the array
    // its caller builds.
    return sendInterrupt(id, static_cast<uint8_t>(N), message.data());
}

uint8_t High(uint16_t value) {
    return static_cast<uint8_t>(value >> 8);
}
uint8_t Low(uint16_t value) {
    return static_cast<uint8_t>(value);
}

}  // namespace

CELVIX_EXPORT uint8_t sendRegisterMivor(const char* id, MivorSettings settings) {
    std::array<uint8_t, 64> block = Block(settings);
    return vendTXD(id, kRequestRegisterBlock, static_cast<uint8_t>(block.size()), block.data());
}

CELVIX_EXPORT uint8_t setMivorRegister_INT(const char* id, MivorSettings settings) {
    std::array<uint8_t, 64> block = Block(settings);
    // Set after Block, which never writes byte 0, so the vendor-request form keeps that byte zero.
    block[0] = 0x08;
    return Interrupt(id, block);
}

CELVIX_EXPORT uint8_t setMivorGain_INT(const char* id, uint16_t gain) {
    return Interrupt(id, std::array<uint8_t, 3>{0x02, High(gain), Low(gain)});
}

CELVIX_EXPORT uint8_t setMivorDigitalGain_INT(const char* id, uint8_t gain) {
    return Interrupt(id, std::array<uint8_t, 2>{0x06, gain});
}

CELVIX_EXPORT uint8_t setMivorWB_INT(const char* id, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return Interrupt(id, std::array<uint8_t, 5>{0x03, a, b, c, d});
}

CELVIX_EXPORT uint8_t setMivorExp_INT(const char* id, uint32_t exposure) {
    // Only 24 bits travel: cutting the top byte off would turn a long exposure into a short one.
    const uint32_t sent = exposure > kLongestExposureMs ? kLongestExposureMs : exposure;
    // Three bytes, high to low: 70,000 = 0x011170 goes out as 0x04, 0x01, 0x11, 0x70.
    return Interrupt(id, std::array<uint8_t, 4>{0x04, static_cast<uint8_t>(sent >> 16),
                                                static_cast<uint8_t>(sent >> 8), static_cast<uint8_t>(sent)});
}

CELVIX_EXPORT uint8_t setMivorLiveExp_INT(const char* id, uint16_t exposure) {
    return Interrupt(id, std::array<uint8_t, 3>{0x05, High(exposure), Low(exposure)});
}

CELVIX_EXPORT uint8_t setMivorClockADJ_INT(const char* id, uint8_t a, uint8_t b) {
    return Interrupt(id, std::array<uint8_t, 3>{0x07, a, b});
}

CELVIX_EXPORT uint8_t setMivorClockADJ2_INT(const char* id, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    // The same 0x07 command as the short form, with two zero bytes ahead of the four values.
    return Interrupt(id, std::array<uint8_t, 7>{0x07, 0, 0, a, b, c, d});
}

CELVIX_EXPORT uint8_t setMivorTrigEnable_INT(const char* id, uint8_t on) {
    return Interrupt(id, std::array<uint8_t, 2>{0xFE, on});
}

CELVIX_EXPORT uint8_t setMivorGuider_INT(const char* id, uint8_t a, uint16_t value) {
    return Interrupt(id, std::array<uint8_t, 4>{0x09, a, High(value), Low(value)});
}

CELVIX_EXPORT uint8_t setDisableGuider_INT(const char* id) {
    return Interrupt(id, std::array<uint8_t, 1>{0xFD});
}

CELVIX_EXPORT void convertTwoFieldCCD14BIT(uint16_t* buffer, int32_t width, int32_t height, uint16_t skip) {
    RunGuarded([&] {
        // The lead passed to the check is 0, so skip takes no part in it.
        if (ValidFrame(buffer, width, height, 0)) {
            // Width and skip count 16-bit words here; doubling both gives the byte counts the
            // deinterlacer takes.
            DeinterlaceTwoFieldsAsSent(reinterpret_cast<uint8_t*>(buffer), 2 * size_t(width), size_t(height),
                                       2 * size_t{skip});
        }
    });
}

CELVIX_EXPORT void convertTwoFieldCCD8BIT(uint8_t* buffer, int32_t width, int32_t height, uint16_t skip) {
    RunGuarded([&] {
        if (ValidFrame(buffer, width, height, 0)) {
            // Width is already in bytes here, but skip still counts 16-bit words, so only skip is
            // doubled.
            DeinterlaceTwoFieldsAsSent(buffer, size_t(width), size_t(height), 2 * size_t{skip});
        }
    });
}
