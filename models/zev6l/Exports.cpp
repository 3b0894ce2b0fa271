/*
 * Exports the three ZEV6L converters. Each runs its work inside RunGuarded and converts only when
 * ValidFrame accepts the buffer, sizes and skip; otherwise the buffer is left untouched.
 */
#include "models/zev6l/ZEV6LDLL.h"

#include "models/core/FieldConversion.h"
#include "models/core/Guard.h"
#include "platform/win/Export.h"

using namespace celvix::conversion;

CELVIX_EXPORT void ConvertZEV6LDataBIN11(uint8_t* buffer, int32_t width, int32_t height, int32_t skip) {
    RunGuarded([&] {
        if (ValidFrame(buffer, width, height, skip)) {
            DeinterlaceTwoFields(buffer, size_t(width), size_t(height), size_t(skip));
        }
    });
}

CELVIX_EXPORT void ConvertZEV6LDataBIN22(uint8_t* buffer, int32_t width, int32_t height, int32_t skip) {
    RunGuarded([&] {
        if (ValidFrame(buffer, width, height, skip)) {
            // The pixel count is multiplied in size_t rather than int32_t.
            DropLeadAndSwap(buffer, size_t(width) * size_t(height), size_t(skip));
        }
    });
}

CELVIX_EXPORT void ConvertZEV6LDataBIN44(uint8_t* buffer, int32_t width, int32_t height, int32_t skip) {
    RunGuarded([&] {
        if (ValidFrame(buffer, width, height, skip)) {
            // The 2 matches the header's rule that each pixel sums two neighbouring samples.
            SumSampleRuns(buffer, size_t(width) * size_t(height), size_t(skip), 2);
        }
    });
}
