#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/view/FrameBuffer.h"

namespace celvix::testing {

// A frame buffer exactly as large as its frame, so that any read past it is caught by the
// address sanitizer, filled by value(column, row) and marked complete.
inline std::unique_ptr<FrameBuffer> MakeFrame(int width, int height,
                                              const std::function<uint16_t(int, int)>& value,
                                              uint8_t bin = 1) {
    auto frame = std::make_unique<FrameBuffer>(size_t(width) * size_t(height) * 2);
    uint8_t* bytes = frame->Bytes();
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const uint16_t v = value(column, row);
            const size_t index = size_t(row) * size_t(width) + size_t(column);
            bytes[2 * index] = uint8_t(v & 0xFF);
            bytes[2 * index + 1] = uint8_t(v >> 8);
        }
    }
    FrameRecord& record = frame->Record();
    record.width = uint16_t(width);
    record.height = uint16_t(height);
    record.bin = bin;
    record.complete = true;
    return frame;
}

inline std::unique_ptr<FrameBuffer> MakeUniformFrame(int width, int height, uint16_t value, uint8_t bin = 1) {
    return MakeFrame(
        width, height, [value](int, int) { return value; }, bin);
}

}  // namespace celvix::testing
