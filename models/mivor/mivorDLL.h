#pragma once

#include <cstdint>

// The Mivor camera's register settings, commands and two-field frames. Every command takes the
// camera's identification string first, reaches the camera through ZEVCAM's vendTXD or
// sendInterrupt, and returns that call's result (1 done, 0 failed).

// The settings, each placed in the register block at the byte its name gives (two-byte values
// most significant byte first). Passed by value.
struct MivorSettings {
    uint16_t Reg7;
    uint16_t Reg17;
    uint8_t Reg32;
    uint8_t Reg36;
    uint8_t Reg58;
    uint8_t Reg33;
    uint8_t Reg42;
    uint8_t Reg60;
    uint8_t Reg61;
    uint8_t Reg59;
};

extern "C" {
// The 64-byte block by vendor request 0xB5; the interrupt form has 0x08 in byte 0.
uint8_t sendRegisterMivor(const char* id, MivorSettings settings);
uint8_t setMivorRegister_INT(const char* id, MivorSettings settings);

uint8_t setMivorGain_INT(const char* id, uint16_t gain);
uint8_t setMivorDigitalGain_INT(const char* id, uint8_t gain);
uint8_t setMivorWB_INT(const char* id, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// Milliseconds in 24 bits: a longer exposure is sent as the longest, 16,777,215 ms.
uint8_t setMivorExp_INT(const char* id, uint32_t exposure);
uint8_t setMivorLiveExp_INT(const char* id, uint16_t exposure);
uint8_t setMivorClockADJ_INT(const char* id, uint8_t a, uint8_t b);
uint8_t setMivorClockADJ2_INT(const char* id, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
uint8_t setMivorTrigEnable_INT(const char* id, uint8_t on);
uint8_t setMivorGuider_INT(const char* id, uint8_t a, uint16_t value);
uint8_t setDisableGuider_INT(const char* id);

// Two fields (lines 0, 2, 4, ... then 1, 3, 5, ...) into line order, in place, the byte order
// of each pixel kept. skip counts 16-bit words of lead in both.
void convertTwoFieldCCD14BIT(uint16_t* buffer, int32_t width, int32_t height, uint16_t skip);
void convertTwoFieldCCD8BIT(uint8_t* buffer, int32_t width, int32_t height, uint16_t skip);
}
