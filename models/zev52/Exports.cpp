/*
 * Exports the ZEV52 converters and zoom helpers as C entry points. Each one forwards its buffer to
 * a shared core routine along with kZev52Geometry, so this file differs from the ZEV34 exports
 * only in that geometry.
 */
#include "models/zev52/ZEV52DLL.h"

#include "models/core/PairFrameExports.h"
#include "platform/win/Export.h"

using namespace celvix::conversion;

CELVIX_EXPORT void ConvertZEV52DataBIN11(uint8_t* buffer, int32_t skip) {
    RunPairConversion<ConvertPairFrameBin11>(buffer, skip, kZev52Geometry);
}
CELVIX_EXPORT void ConvertZEV52DataBIN22(uint8_t* buffer, int32_t skip) {
    RunPairConversion<ConvertPairFrameBin22>(buffer, skip, kZev52Geometry);
}
CELVIX_EXPORT void ConvertZEV52DataBIN44(uint8_t* buffer, int32_t skip) {
    RunPairConversion<ConvertPairFrameBin44>(buffer, skip, kZev52Geometry);
}
CELVIX_EXPORT void ConvertZEV52DataFocus(uint8_t* buffer, int32_t skip) {
    RunPairConversion<ConvertPairFrameFocus>(buffer, skip, kZev52Geometry);
}

// The width argument is dropped; only height and kZev52Geometry reach RunZoomOut.
CELVIX_EXPORT void ZoomOut2X(uint16_t* buffer, int32_t, int32_t height) {
    RunZoomOut(buffer, height, kZev52Geometry);
}
CELVIX_EXPORT void ZoomIn2X(uint16_t* buffer, int32_t, int32_t height) {
    RunZoomIn(buffer, height, kZev52Geometry);
}
