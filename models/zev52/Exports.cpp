#include "models/zev52/ZEV52DLL.h"

#include "models/core/Guard.h"
#include "models/core/PairFrame.h"
#include "models/core/Zoom.h"
#include "platform/win/Export.h"

using namespace celvix::conversion;

namespace {
constexpr const PairFrameGeometry& kGeometry = kZev52Geometry;

template <void (*Convert)(uint8_t*, size_t, const PairFrameGeometry&)>
void Run(uint8_t* buffer, int32_t skip) {
    RunGuarded([&] {
        if (ValidFrame(buffer, skip)) {
            Convert(buffer, size_t(skip), kGeometry);
        }
    });
}
}  // namespace

CELVIX_EXPORT void ConvertZEV52DataBIN11(uint8_t* buffer, int32_t skip) {
    Run<ConvertPairFrameBin11>(buffer, skip);
}
CELVIX_EXPORT void ConvertZEV52DataBIN22(uint8_t* buffer, int32_t skip) {
    Run<ConvertPairFrameBin22>(buffer, skip);
}
CELVIX_EXPORT void ConvertZEV52DataBIN44(uint8_t* buffer, int32_t skip) {
    Run<ConvertPairFrameBin44>(buffer, skip);
}
CELVIX_EXPORT void ConvertZEV52DataFocus(uint8_t* buffer, int32_t skip) {
    Run<ConvertPairFrameFocus>(buffer, skip);
}

CELVIX_EXPORT void ZoomOut2X(uint16_t* buffer, int32_t, int32_t height) {
    RunGuarded([&] {
        if (buffer != nullptr && height > 0) {
            ZoomOutByTwo(buffer, kGeometry.lineWidth, size_t(height));
        }
    });
}

CELVIX_EXPORT void ZoomIn2X(uint16_t* buffer, int32_t, int32_t height) {
    RunGuarded([&] {
        if (buffer != nullptr && height > 0) {
            ZoomInByTwo(buffer, kGeometry.lineWidth, size_t(height));
        }
    });
}
