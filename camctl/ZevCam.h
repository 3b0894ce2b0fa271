#pragma once

// The exports of libZEVCAM.so, the camera command layer. Every call takes the camera's
// identification string first ("ZEV5S-0"); only its first five characters select the product.
// Transfers and commands return 1 when the USB call was done and 0 when it failed.

#include <cstdint>

#include "camctl/CcdSettings.h"
#include "platform/win/Export.h"

#define ZEVCAM_API CELVIX_EXPORT

// Transport pass-throughs.
ZEVCAM_API uint8_t checkCamera(const char* id);
ZEVCAM_API uint8_t openCamera(const char* id);
ZEVCAM_API uint8_t closeCamera(const char* id);
ZEVCAM_API uint8_t vendTXD(const char* id, uint8_t request, uint8_t length, uint8_t* buffer);
ZEVCAM_API uint8_t vendRXD(const char* id, uint8_t request, uint8_t length, uint8_t* buffer);
ZEVCAM_API uint8_t vendTXD_Ex(const char* id, uint8_t request, uint8_t length, uint16_t index, uint16_t value,
                              uint8_t* buffer);
ZEVCAM_API uint8_t vendRXD_Ex(const char* id, uint8_t request, uint8_t length, uint16_t index, uint16_t value,
                              uint8_t* buffer);
ZEVCAM_API uint8_t sendInterrupt(const char* id, uint8_t length, uint8_t* buffer);
ZEVCAM_API uint8_t getFromInterrupt(const char* id, uint8_t length, uint8_t* buffer);
ZEVCAM_API uint8_t readUSB2B(const char* id, uint32_t blockSize, uint32_t blockCount, uint8_t* buffer,
                             int32_t* progress);
ZEVCAM_API uint8_t readUSB2(const char* id, uint32_t blockSize, uint32_t blockCount, uint8_t* buffer);
ZEVCAM_API uint8_t readUSB2_OnePackage3(const char* id, uint32_t size, uint8_t* buffer);

// One byte per product, for whoever needs it.
ZEVCAM_API uint8_t getShareByte(const char* id);
ZEVCAM_API void setShareByte(const char* id, uint8_t value);

// Camera commands.
ZEVCAM_API uint8_t beginVideo(const char* id);
ZEVCAM_API uint8_t sendForceStop(const char* id);
ZEVCAM_API uint8_t sendAbortCapture(const char* id);
ZEVCAM_API uint8_t cmosReset(const char* id);
ZEVCAM_API uint8_t sensorReset(const char* id);
ZEVCAM_API uint8_t memoryReset(const char* id);
ZEVCAM_API uint8_t setTrigEnable_INT(const char* id, uint8_t on);
ZEVCAM_API uint8_t sendGuideCommand(const char* id, uint8_t a, uint8_t b);
ZEVCAM_API uint8_t sendI2C(const char* id, const uint8_t* buffer);  // 19 bytes
ZEVCAM_API uint8_t W_I2C_MICRON(const char* id, uint8_t reg, uint16_t value);
ZEVCAM_API uint8_t setGlobalGain(const char* id, uint16_t gain);
ZEVCAM_API uint8_t setShutter(const char* id, uint16_t rows);
ZEVCAM_API uint8_t setGain(const char* id, uint16_t a, uint16_t b, uint16_t c);
ZEVCAM_API uint8_t Shutter(const char* id, uint8_t state);
ZEVCAM_API uint8_t setColorWheel(const char* id, uint8_t position);
ZEVCAM_API uint8_t setColorWheelNEW(const char* id, uint8_t position);
ZEVCAM_API uint8_t getCameraCode(const char* id, uint8_t* code);  // 10 bytes, zeroed when the read fails
// Status byte of the camera; kStatusUnread (busy) when it cannot be read.
inline constexpr uint8_t kStatusUnread = 0xFF;
ZEVCAM_API uint8_t getTrigStatu(const char* id);
ZEVCAM_API uint8_t getCameraStatu(const char* id);
// The same read, with its result: 1 when it was done, `status` holding the byte the camera sent
// (which may be 0xFF too); 0 when it failed, `status` holding kStatusUnread.
ZEVCAM_API uint8_t getCameraStatu_Ex(const char* id, uint8_t* status);

// Register block. Writes the frame's packet count and fill value, then sends the block.
ZEVCAM_API uint8_t sendRegisterZEVTECNew(const char* id, CcdSettings settings, uint32_t packetSize,
                                         uint32_t* packetCount, uint32_t* packetPatch);
ZEVCAM_API uint8_t sendRegisterZEVTECOld(const char* id, CcdSettings settings, uint32_t packetSize,
                                         uint32_t* packetCount, uint32_t* packetPatch);

// Thermistor conversions: kilo-ohms, sensor millivolts and degrees Celsius.
ZEVCAM_API double RToDegree(double kiloOhms);
ZEVCAM_API double mVToDegree(double milliVolts);
ZEVCAM_API double DegreeToR(double degrees);
ZEVCAM_API double DegreeTomV(double degrees);

// Cooler boards.
ZEVCAM_API uint8_t setTKB4(const char* id, uint8_t a, int8_t targetC, uint8_t c);
ZEVCAM_API uint8_t getTKB4(const char* id, uint8_t* state, float* tempC, int32_t* targetC, float* voltage1,
                           float* voltage2);
ZEVCAM_API uint8_t setTKB4_TargetTemp_Interrupt(const char* id, int8_t targetC);
ZEVCAM_API void getTKB4_CurrentTemp_Interrupt(const char* id, double* tempC, uint8_t* power);
ZEVCAM_API uint8_t setTKB5(const char* id, uint8_t power, uint8_t flag);
ZEVCAM_API int16_t getTKB5(const char* id);
ZEVCAM_API uint8_t setTKB7FromInterrupt(const char* id, uint8_t power, uint8_t flag);
ZEVCAM_API uint8_t setTKB5FromInterrupt(const char* id, uint8_t power, uint8_t flag);
// Sensor reading (signed; times 1.024 gives millivolts), 0 when it cannot be read.
ZEVCAM_API int16_t getTKB7FromInterrupt(const char* id);
ZEVCAM_API int16_t getTKB5FromInterrupt(const char* id);

// Cooler controllers: one half of a measure-and-act cycle per call.
ZEVCAM_API uint8_t TempControl(const char* id, double targetC, uint8_t maxPower, double* tempC,
                               uint8_t* power);
ZEVCAM_API uint8_t TempControl_PID(const char* id, double targetC, double* tempC, uint8_t* power);
ZEVCAM_API void TempControl_TKB4(const char* id, double targetC, double* tempC, uint8_t* power);

#undef ZEVCAM_API
