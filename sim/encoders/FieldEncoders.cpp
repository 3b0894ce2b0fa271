/*
 * Writes a sample image into a raw output buffer in one of three line orders, using RawWriter to
 * place samples by index. Each encoder first asks the writer to Require room for lead + width ×
 * height samples. It then writes the lead at indices 0 to lead − 1 and the image rows after it, in
 * the encoder's own order. Each returns that same total count.
 */
#include "sim/encoders/FieldEncoders.h"

#include "sim/encoders/RawWriter.h"

namespace celvix::sim {

namespace {

// Every lead sample carries the same leadValue.
void PutLead(RawWriter& writer, const RawFill& fill) {
    for (size_t i = 0; i < fill.lead; ++i) {
        writer.Put(i, fill.leadValue);
    }
}

// Writes row y of the image at sample indices first to first + width − 1.
void PutLine(RawWriter& writer, size_t first, const SampleImage& image, size_t y) {
    for (size_t x = 0; x < image.width; ++x) {
        writer.Put(first + x, image.At(x, y));
    }
}

}  // namespace

size_t EncodeImageOrder(const SampleImage& image, const RawFill& fill, std::span<uint8_t> out) {
    RawWriter writer(out);
    writer.Require(fill.lead + image.width * image.height);
    PutLead(writer, fill);
    for (size_t y = 0; y < image.height; ++y) {
        PutLine(writer, fill.lead + y * image.width, image, y);
    }
    return fill.lead + image.width * image.height;
}

size_t EncodeTwoFields(const SampleImage& image, const RawFill& fill, std::span<uint8_t> out) {
    RawWriter writer(out);
    writer.Require(fill.lead + image.width * image.height);
    PutLead(writer, fill);
    size_t sent = 0;
    for (size_t field = 0; field < 2; ++field) {
        for (size_t y = field; y < image.height; y += 2) {
            // `sent` counts the lines already written across both fields. With height 5, rows 0, 2
            // and 4 take slots 0 to 2, then rows 1 and 3 take slots 3 and 4.
            PutLine(writer, fill.lead + sent * image.width, image, y);
            ++sent;
        }
    }
    return fill.lead + image.width * image.height;
}

size_t EncodeLinePairs(const SampleImage& image, const RawFill& fill, std::span<uint8_t> out) {
    RawWriter writer(out);
    writer.Require(fill.lead + image.width * image.height);
    PutLead(writer, fill);
    size_t next = fill.lead;
    // The condition y + 1 < height stops before a lone last row. With width 2 and height 3, rows 0
    // and 1 go out as r0[0] r1[0] r0[1] r1[1], and row 2 follows alone.
    for (size_t y = 0; y + 1 < image.height; y += 2) {
        for (size_t x = 0; x < image.width; ++x) {
            writer.Put(next++, image.At(x, y));
            writer.Put(next++, image.At(x, y + 1));
        }
    }
    if (image.height % 2 == 1) {
        PutLine(writer, next, image, image.height - 1);
    }
    return fill.lead + image.width * image.height;
}

}  // namespace celvix::sim
