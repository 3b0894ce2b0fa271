#include "models/core/Zoom.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

namespace celvix::conversion {

namespace {

void Resize(uint16_t* pixels, size_t sourceWidth, size_t sourceHeight, size_t targetWidth,
            size_t targetHeight) {
    if (sourceWidth == 0 || sourceHeight == 0 || targetWidth == 0 || targetHeight == 0) {
        return;
    }
    const cv::Mat source(static_cast<int>(sourceHeight), static_cast<int>(sourceWidth), CV_16UC1, pixels);
    // A separate target: the result is larger (or differently laid out) than the source it
    // is computed from, so it is copied over the buffer only when complete.
    cv::Mat target;
    cv::resize(source, target, cv::Size(static_cast<int>(targetWidth), static_cast<int>(targetHeight)), 0, 0,
               cv::INTER_LINEAR);
    for (int row = 0; row < target.rows; ++row) {
        std::memcpy(pixels + static_cast<size_t>(row) * targetWidth, target.ptr<uint16_t>(row),
                    targetWidth * 2);
    }
}

}  // namespace

void ZoomOutByTwo(uint16_t* pixels, size_t lineWidth, size_t height) {
    Resize(pixels, lineWidth / 2, height, lineWidth, 2 * height);
}

void ZoomInByTwo(uint16_t* pixels, size_t lineWidth, size_t height) {
    Resize(pixels, lineWidth / 2, height, lineWidth / 4, height / 2);
}

}  // namespace celvix::conversion
