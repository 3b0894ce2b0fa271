#pragma once

// Symbols of the platform layer are shared by every library of the process (one clock, one
// device registry), so they are exported even though the libraries hide everything else.
#define CELVIX_PLATFORM_API __attribute__((visibility("default")))

// An export of one of the system's libraries: a plain C name, visible outside the library.
#define CELVIX_EXPORT extern "C" __attribute__((visibility("default")))
