#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace celvix {

// A rectangle on a frame, in pixels.
struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    // This rectangle cut to a frame of the given size; empty when nothing of it lies inside.
    PixelRect ClippedTo(int32_t frameWidth, int32_t frameHeight) const;
};

// The values recorded when an exposure starts; the FITS writers store them.
struct FrameHeaderValues {
    int32_t gain = 0;         // LastGain
    int32_t offset = 0;       // LastOffset
    uint32_t exposureMs = 0;  // ExposureMs, as sent
    std::string beginDateText;
    std::string beginTimeText;
    std::string beginTempText;
    std::string precisionTimeText;
    std::string cameraModel;  // the model that took the frame
};

// What a frame buffer holds: its size, binning and image area. Views and writers use the
// record of the buffer they read, never another frame's size, so they cannot read past it.
struct FrameRecord {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bin = 1;
    PixelRect imageArea;
    FrameHeaderValues header;
    // True only when the whole frame arrived and was converted: false while a frame is
    // downloading or being converted into the buffer, and after one that did not arrive whole.
    // Only a complete frame is saved.
    bool complete = false;
    // The buffer holds a frame that did not arrive whole (a failed, timed-out or short download,
    // the rest zeros): it is shown as it is, but never saved.
    bool broken = false;

    // The buffer holds a converted frame, whole or broken: it may be drawn.
    bool Converted() const { return complete || broken; }
    size_t PixelCount() const { return size_t{width} * size_t{height}; }
};

// One of the program's fixed frame buffers (capture, preview, focus), alive for the program's
// life, with the record of the frame it holds.
class FrameBuffer {
  public:
    // Zeroed through calloc, so the pages of a large buffer cost nothing until they are used.
    explicit FrameBuffer(size_t capacityBytes)
        : bytes_(static_cast<uint8_t*>(std::calloc(capacityBytes, 1))), capacity_(capacityBytes) {
        if (!bytes_) {
            throw std::bad_alloc();
        }
    }

    uint8_t* Bytes() { return bytes_.get(); }
    const uint8_t* Bytes() const { return bytes_.get(); }
    uint16_t* Pixels() { return reinterpret_cast<uint16_t*>(bytes_.get()); }
    const uint16_t* Pixels() const { return reinterpret_cast<const uint16_t*>(bytes_.get()); }
    size_t Capacity() const { return capacity_; }

    FrameRecord& Record() { return record_; }
    const FrameRecord& Record() const { return record_; }

    // True when a frame of the given size fits the buffer.
    bool Fits(size_t width, size_t height) const { return width * height * 2 <= capacity_; }

  private:
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t capacity_;
    FrameRecord record_;
};

inline constexpr size_t kCaptureBufferBytes = 35'000'000;
inline constexpr size_t kPreviewBufferBytes = 8'000'000;
inline constexpr size_t kFocusBufferBytes = 8'000'000;

inline PixelRect PixelRect::ClippedTo(int32_t frameWidth, int32_t frameHeight) const {
    int64_t left = x < 0 ? 0 : x;
    int64_t top = y < 0 ? 0 : y;
    int64_t right = int64_t{x} + width;
    int64_t bottom = int64_t{y} + height;
    if (right > frameWidth) {
        right = frameWidth;
    }
    if (bottom > frameHeight) {
        bottom = frameHeight;
    }
    if (right <= left || bottom <= top) {
        return PixelRect{};
    }
    return PixelRect{static_cast<int32_t>(left), static_cast<int32_t>(top),
                     static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

}  // namespace celvix
