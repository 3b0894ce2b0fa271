#include "sim/camera/FrameEncoder.h"

namespace celvix::sim {

ImageSize PlainEncoder::ImageSizeFor(const RegisterSettings& registers) const {
    return {registers.lineSize, registers.lineCount};
}

void PlainEncoder::Encode(const Image& image, const RegisterSettings& registers, uint32_t serial,
                          std::span<uint8_t> out) const {
    size_t at = 0;
    auto put = [&](uint16_t sample) {
        if (at + 2 > out.size()) {
            return;
        }
        out[at + (bigEndian_ ? 0 : 1)] = static_cast<uint8_t>(sample >> 8);
        out[at + (bigEndian_ ? 1 : 0)] = static_cast<uint8_t>(sample);
        at += 2;
    };
    for (uint32_t i = 0; i < registers.leadPixels; ++i) {
        put(LeadValue(serial, i));
    }
    for (uint16_t pixel : image.pixels) {
        put(pixel);
    }
}

std::shared_ptr<const FrameEncoder> DefaultEncoderFor(ModelFamily family) {
    static const auto bigEndian = std::make_shared<const PlainEncoder>(true);
    static const auto littleEndian = std::make_shared<const PlainEncoder>(false);
    switch (family) {
        case ModelFamily::NewLayout:
            return littleEndian;
        case ModelFamily::Plain:
        case ModelFamily::Zev6L:
        case ModelFamily::Zev52:
        case ModelFamily::Zev34:
        case ModelFamily::Zev6:
        case ModelFamily::Zev7Pro:
            return bigEndian;
    }
    return bigEndian;
}

}  // namespace celvix::sim
