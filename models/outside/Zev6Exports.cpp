/*
 * Three ZEV6 exports that refuse a null buffer or a bad width, height or lead through ValidFrame.
 * They then either unfold line pairs (1 x 1) or sum runs of 2 or 4 consecutive samples into one
 * pixel each.
 */
#include "models/core/FieldConversion.h"
#include "models/core/Guard.h"
#include "models/outside/ZEV6DLL.h"
#include "platform/win/Export.h"

using namespace celvix::conversion;

CELVIX_EXPORT void ConvertZEV6DataBIN11(uint8_t* buffer, int32_t width, int32_t height, int32_t lead) {
    RunGuarded([&] {
        if (ValidFrame(buffer, width, height, lead)) {
            UnfoldLinePairs(buffer, size_t(width), size_t(height), size_t(lead));
        }
    });
}

CELVIX_EXPORT void ConvertZEV6DataBIN22(uint8_t* buffer, int32_t width, int32_t height, int32_t lead) {
    RunGuarded([&] {
        if (ValidFrame(buffer, width, height, lead)) {
            // The count is of output pixels; with factor 2 the pass reads twice as many samples
            // after the lead.
            SumSampleRuns(buffer, size_t(width) * size_t(height), size_t(lead), 2);
        }
    });
}

CELVIX_EXPORT void ConvertZEV6DataBIN44(uint8_t* buffer, int32_t width, int32_t height, int32_t lead) {
    RunGuarded([&] {
        if (ValidFrame(buffer, width, height, lead)) {
            SumSampleRuns(buffer, size_t(width) * size_t(height), size_t(lead), 4);
        }
    });
}
