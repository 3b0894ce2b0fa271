#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/view/ImageSaveResult.h"

namespace celvix {

// A displayed picture: 8 bits per channel, three channels, rows `stride` bytes apart.
struct PictureView {
    enum class ChannelOrder { kBgr, kRgb };

    const uint8_t* bytes = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    size_t stride = 0;
    ChannelOrder order = ChannelOrder::kBgr;
};

inline constexpr int kJpegQuality = 90;

// A 24-bit bottom-up BMP file. An existing file is replaced.
ImageSaveResult SaveBmp(const std::string& fileName, const PictureView& picture);

// A colour, baseline sequential JPEG file. An existing file is replaced.
ImageSaveResult SaveJpeg(const std::string& fileName, const PictureView& picture, int quality = kJpegQuality);

}  // namespace celvix
