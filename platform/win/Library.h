#pragma once

#include <optional>
#include <string>

#include "platform/win/Export.h"

// Loading libraries by their program names: "NAME.dll" stands for libNAME.so.
using HMODULE = void*;
using FARPROC = void (*)();

// Looks for the library beside the calling library, then beside the executable, then on the
// usual search path. Returns null when it is found nowhere or cannot be loaded.
CELVIX_PLATFORM_API HMODULE LoadLibraryA(const char* fileName);
CELVIX_PLATFORM_API FARPROC GetProcAddress(HMODULE module, const char* procName);
CELVIX_PLATFORM_API bool FreeLibrary(HMODULE module);

namespace celvix::library {

// The file a program name maps to: "ZEVUSB.dll" gives "libZEVUSB.so".
CELVIX_PLATFORM_API std::string SharedObjectName(const std::string& fileName);

// Tests point a program name at a file of their choice, or at nothing (std::nullopt clears).
CELVIX_PLATFORM_API void SetOverride(const std::string& fileName, std::optional<std::string> path);
CELVIX_PLATFORM_API void ClearOverrides();

// Full path of the running executable and its folder (without a trailing slash).
CELVIX_PLATFORM_API std::string ExecutablePath();
CELVIX_PLATFORM_API std::string ExecutableFolder();

}  // namespace celvix::library
