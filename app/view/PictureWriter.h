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

// Both encode the whole file in memory and replace a file of the same name as every file of the
// user's is replaced (platform/files): a failed save leaves the earlier file as it was, and one
// that is not a regular file, cannot be read or is read-only is not written over.

// A 24-bit bottom-up BMP file.
ImageSaveResult SaveBmp(const std::string& fileName, const PictureView& picture);

// A colour, baseline sequential JPEG file.
ImageSaveResult SaveJpeg(const std::string& fileName, const PictureView& picture, int quality = kJpegQuality);

}  // namespace celvix
