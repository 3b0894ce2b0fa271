/*
 * Exports the ZEV34 converters and zoom helpers as C entry points. Each one forwards its buffer to
 * a shared core routine along with kZev34Geometry, so the modes differ only in the converter given
 * as the template argument.
 */
#include "models/zev34/ZEV34DLL.h"

#include "models/core/PairFrameExports.h"
#include "platform/win/Export.h"

using namespace celvix::conversion;

CELVIX_EXPORT void ConvertZEV34DataBIN11(uint8_t* buffer, int32_t skip) {
    RunPairConversion<ConvertPairFrameBin11>(buffer, skip, kZev34Geometry);
}
CELVIX_EXPORT void ConvertZEV34DataBIN22(uint8_t* buffer, int32_t skip) {
    RunPairConversion<ConvertPairFrameBin22>(buffer, skip, kZev34Geometry);
}
CELVIX_EXPORT void ConvertZEV34DataBIN44(uint8_t* buffer, int32_t skip) {
    RunPairConversion<ConvertPairFrameBin44>(buffer, skip, kZev34Geometry);
}
CELVIX_EXPORT void ConvertZEV34DataFocus(uint8_t* buffer, int32_t skip) {
    RunPairConversion<ConvertPairFrameFocus>(buffer, skip, kZev34Geometry);
}

// The width argument is dropped; RunZoomOut gets its widths from kZev34Geometry alone.
CELVIX_EXPORT void ZoomOut2X(uint16_t* buffer, int32_t, int32_t height) {
    RunZoomOut(buffer, height, kZev34Geometry);
}
CELVIX_EXPORT void ZoomIn2X(uint16_t* buffer, int32_t, int32_t height) {
    RunZoomIn(buffer, height, kZev34Geometry);
}
