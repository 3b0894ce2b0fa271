#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sim/encoders/SampleImage.h"

// The frame encoder of a simulated camera: from the register block's geometry, the size of the
// sensor image to render and the raw readout order to send it in.
namespace celvix::sim {

enum class ReadoutFamily {
    Zev6l,  // ZEV6L, ZEV4: two fields at 1 x 1, image order when binned
    Zev7,   // ZEV7, ZEV7PRO: image order; two fields in the interlaced readout (register 19 set)
    Zev6,   // ZEV6, ZEV6PRO: two lines at once, samples alternating
    Vrn4p,  // VRN4P, VRN9P, ZEV4PRO, ZEV4E: image order
    Zev52,  // pairs of samples from planes of the sensor
    Zev34,
};

// The family whose readout a product sends, by its five-character product id.
std::optional<ReadoutFamily> ReadoutFamilyOfProduct(std::string_view productId);

// The part of the register block that decides a frame's readout.
struct ReadoutSettings {
    uint8_t hBin = 1;
    uint8_t vBin = 1;
    uint16_t lineSize = 0;
    uint16_t lineCount = 0;
    uint16_t leadPixels = 0;
    uint8_t reg19 = 0;
};

enum class ReadoutOrder { ImageOrder, TwoFields, LinePairs, PairFull, PairBin22, PairBin44, PairFocus };

struct ReadoutPlan {
    ReadoutFamily family = ReadoutFamily::Zev6l;
    ReadoutOrder order = ReadoutOrder::ImageOrder;
    size_t sensorWidth = 0;  // the image to render for this frame
    size_t sensorHeight = 0;
    size_t lead = 0;
    size_t samples = 0;  // what the camera sends: lead + LineSize x LineCount
    // The image the program's conversion makes of it: each pixel the sum of a block of
    // sumColumns x sumRows sensor pixels.
    size_t finalWidth = 0;
    size_t finalHeight = 0;
    size_t sumColumns = 1;
    size_t sumRows = 1;
};

// Nothing when the family has no readout of this shape.
std::optional<ReadoutPlan> PlanReadout(ReadoutFamily family, const ReadoutSettings& settings);

// A sensor image whose blocks add up to the given final image (finalWidth x finalHeight): each
// final pixel is shared out evenly over its block, so the conversion gives it back exactly.
SampleImage SensorFromFinal(const ReadoutPlan& plan, const uint16_t* finalPixels);

// Writes the frame the camera sends, lead + LineSize x LineCount big-endian samples, into `out`:
// the sensor image in the plan's order, positions it does not fill with `unreadValue`. Returns
// the bytes written, or 0 when the image does not match the plan or `out` is too small.
size_t EncodeReadout(const ReadoutPlan& plan, const SampleImage& sensor, uint16_t leadValue,
                     uint16_t unreadValue, std::span<uint8_t> out);

}  // namespace celvix::sim
