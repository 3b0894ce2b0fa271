/*
 * Two ZEV7 exports whose sizes are fixed in the code, so only a null buffer is refused. Each swaps
 * the byte order of 800 x 596 or 400 x 298 samples with no lead.
 */
#include "models/core/FieldConversion.h"
#include "models/core/Guard.h"
#include "models/outside/ZEV7PRODLL.h"
#include "platform/win/Export.h"

using namespace celvix::conversion;

CELVIX_EXPORT void ConvertZEV7PRODataBIN11(uint8_t* buffer) {
    RunGuarded([&] {
        if (buffer != nullptr) {
            DropLeadAndSwap(buffer, size_t{800} * 596, 0);
        }
    });
}

CELVIX_EXPORT void ConvertZEV7PRODataBIN22(uint8_t* buffer) {
    RunGuarded([&] {
        if (buffer != nullptr) {
            DropLeadAndSwap(buffer, size_t{400} * 298, 0);
        }
    });
}
