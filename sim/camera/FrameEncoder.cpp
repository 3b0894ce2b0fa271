/*
 * Turns a rendered image into the bytes a camera sends. The plain encoder writes the LeadValue
 * samples and then the pixels as 16-bit samples in a chosen byte order. The readout encoder asks
 * the family's readout plan for the image shape and the sample order. It falls back to the plain
 * big-endian form when the family has no plan for the registers, the image does not match the
 * plan, or the readout writes nothing. DefaultEncoderFor hands out one shared encoder per family.
 */
#include "sim/camera/FrameEncoder.h"

namespace celvix::sim {

ImageSize PlainEncoder::ImageSizeFor(const RegisterSettings& registers) const {
    return {registers.lineSize, registers.lineCount};
}

void PlainEncoder::Encode(const Image& image, const RegisterSettings& registers, uint32_t serial,
                          std::span<uint8_t> out) const {
    size_t at = 0;
    // Samples that would not fit in out are dropped, so a short buffer gets a prefix and is never
    // overrun.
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

namespace {

// Only the low byte of reg19 reaches the readout planner.
std::optional<ReadoutPlan> PlanFor(ReadoutFamily family, const RegisterSettings& r) {
    return PlanReadout(family, ReadoutSettings{r.hBin, r.vBin, r.lineSize, r.lineCount, r.leadPixels,
                                               static_cast<uint8_t>(r.reg19)});
}

}  // namespace

ImageSize ReadoutEncoder::ImageSizeFor(const RegisterSettings& registers) const {
    const std::optional<ReadoutPlan> plan = PlanFor(family_, registers);
    if (!plan) {
        return plain_.ImageSizeFor(registers);
    }
    return {static_cast<uint32_t>(plan->finalWidth), static_cast<uint32_t>(plan->finalHeight)};
}

void ReadoutEncoder::Encode(const Image& image, const RegisterSettings& registers, uint32_t serial,
                            std::span<uint8_t> out) const {
    const std::optional<ReadoutPlan> plan = PlanFor(family_, registers);
    // An image whose size differs from the plan is sent the plain way instead of failing.
    if (!plan || image.width != plan->finalWidth || image.height != plan->finalHeight) {
        plain_.Encode(image, registers, serial, out);
        return;
    }
    const SampleImage sensor = SensorFromFinal(*plan, image.pixels.data());
    // Positions of the readout that carry no image pixel (dummy lines and columns) read zero.
    if (EncodeReadout(*plan, sensor, 0, 0, out) == 0) {
        plain_.Encode(image, registers, serial, out);
        return;
    }
    // Lead samples are written big-endian over the first 2 * leadPixels bytes after the readout,
    // whatever it put there; the bound stops at the end of out.
    for (uint32_t i = 0; i < registers.leadPixels && 2 * i + 1 < out.size(); ++i) {
        const uint16_t lead = LeadValue(serial, i);
        out[2 * i] = static_cast<uint8_t>(lead >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(lead);
    }
}

std::shared_ptr<const FrameEncoder> DefaultEncoderFor(ModelFamily family) {
    // One encoder of each kind lives for the whole program and is shared by every camera of its
    // family.
    static const auto bigEndian = std::make_shared<const PlainEncoder>(true);
    static const auto littleEndian = std::make_shared<const PlainEncoder>(false);
    static const auto zev6l = std::make_shared<const ReadoutEncoder>(ReadoutFamily::Zev6l);
    static const auto zev52 = std::make_shared<const ReadoutEncoder>(ReadoutFamily::Zev52);
    static const auto zev34 = std::make_shared<const ReadoutEncoder>(ReadoutFamily::Zev34);
    static const auto zev6 = std::make_shared<const ReadoutEncoder>(ReadoutFamily::Zev6);
    static const auto zev7 = std::make_shared<const ReadoutEncoder>(ReadoutFamily::Zev7);
    static const auto vrn4p = std::make_shared<const ReadoutEncoder>(ReadoutFamily::Vrn4p);
    switch (family) {
        case ModelFamily::NewLayout:
            return littleEndian;
        case ModelFamily::Plain:
            return bigEndian;
        case ModelFamily::Zev6L:
            return zev6l;
        case ModelFamily::Zev52:
            return zev52;
        case ModelFamily::Zev34:
            return zev34;
        case ModelFamily::Zev6:
            return zev6;
        case ModelFamily::Zev7Pro:
            return zev7;
        case ModelFamily::Vrn4p:
            return vrn4p;
    }
    // A family value outside the listed cases gets the big-endian plain encoder.
    return bigEndian;
}

}  // namespace celvix::sim
