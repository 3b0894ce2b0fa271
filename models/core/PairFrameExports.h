/*
 * Shared bodies of a pair-frame library's exports. Each runs its work inside RunGuarded, and only
 * when the buffer and count pass a check, so a null buffer, a refused skip or a height of zero or
 * less leaves the buffer untouched. The model's PairFrameGeometry supplies the line width that
 * both zooms use.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "models/core/Guard.h"
#include "models/core/PairFrame.h"
#include "models/core/Zoom.h"

// The bodies of the exports of a pair-frame library; each library passes its model's geometry.
namespace celvix::conversion {

template <void (*Convert)(uint8_t*, size_t, const PairFrameGeometry&)>
void RunPairConversion(uint8_t* buffer, int32_t skip, const PairFrameGeometry& geometry) noexcept {
    RunGuarded([&] {
        if (ValidFrame(buffer, skip)) {
            Convert(buffer, size_t(skip), geometry);
        }
    });
}

inline void RunZoomOut(uint16_t* buffer, int32_t height, const PairFrameGeometry& geometry) noexcept {
    RunGuarded([&] {
        if (buffer != nullptr && height > 0) {
            ZoomOutByTwo(buffer, geometry.lineWidth, size_t(height));
        }
    });
}

inline void RunZoomIn(uint16_t* buffer, int32_t height, const PairFrameGeometry& geometry) noexcept {
    RunGuarded([&] {
        if (buffer != nullptr && height > 0) {
            ZoomInByTwo(buffer, geometry.lineWidth, size_t(height));
        }
    });
}

}  // namespace celvix::conversion
