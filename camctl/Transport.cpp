/*
 * Finds a transport export by loading ZEVUSB.dll again on each call; a failed load or lookup, or
 * any exception, gives null.
 */
#include "camctl/Transport.h"

#include "platform/win/Library.h"

namespace celvix::camctl {

void* TransportExport(const char* name) {
    try {
        HMODULE module = LoadLibraryA("ZEVUSB.dll");
        if (module == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<void*>(GetProcAddress(module, name));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace celvix::camctl
