/*
 * Maps a product id to its readout family, turns register settings into a ReadoutPlan, and writes
 * a sensor image as the raw frame the camera would send. PlanReadout fixes the sensor image size,
 * the readout order and the blocks the conversion adds. SensorFromFinal builds a sensor image of
 * that size from a final image. EncodeReadout accepts only an image of the plan's sensor size and
 * dispatches on the plan's order to the field or pair encoders.
 */
#include "sim/encoders/Readout.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "sim/encoders/FieldEncoders.h"
#include "sim/encoders/PairFrameEncoders.h"

namespace celvix::sim {

// Compares only the first five characters, so "ZEV6L-0" matches ZEV6L; a shorter id is compared
// whole and matches nothing.
std::optional<ReadoutFamily> ReadoutFamilyOfProduct(std::string_view productId) {
    struct Entry {
        std::string_view product;
        ReadoutFamily family;
    };
    static constexpr Entry kEntries[] = {
        {"ZEV6L", ReadoutFamily::Zev6l}, {"ZEV4S", ReadoutFamily::Zev6l}, {"ZEV7S", ReadoutFamily::Zev7},
        {"ZEV7P", ReadoutFamily::Zev7},  {"ZEV6S", ReadoutFamily::Zev6},  {"ZEV6P", ReadoutFamily::Zev6},
        {"VRN4P", ReadoutFamily::Vrn4p}, {"VRN9P", ReadoutFamily::Vrn4p}, {"ZEV4P", ReadoutFamily::Vrn4p},
        {"ZEV4E", ReadoutFamily::Vrn4p}, {"ZEV52", ReadoutFamily::Zev52}, {"ZEV34", ReadoutFamily::Zev34},
    };
    for (const Entry& entry : kEntries) {
        if (productId.substr(0, 5) == entry.product) {
            return entry.family;
        }
    }
    return std::nullopt;
}

std::optional<ReadoutPlan> PlanReadout(ReadoutFamily family, const ReadoutSettings& settings) {
    ReadoutPlan plan;
    plan.family = family;
    plan.lead = settings.leadPixels;
    // The fields are widened before multiplying, since two 16-bit fields promoted to int could
    // overflow. samples stays the whole transfer, whatever the order sends.
    plan.samples = plan.lead + size_t{settings.lineSize} * settings.lineCount;
    plan.sensorWidth = settings.lineSize;
    plan.sensorHeight = settings.lineCount;
    const auto sums = [&plan](size_t columns, size_t rows) {
        plan.sumColumns = columns;
        plan.sumRows = rows;
    };
    // The division rounds down; call it only after the case has set the sensor size and any sums.
    const auto planned = [&plan]() -> std::optional<ReadoutPlan> {
        plan.finalWidth = plan.sensorWidth / plan.sumColumns;
        plan.finalHeight = plan.sensorHeight / plan.sumRows;
        return plan;
    };
    switch (family) {
        case ReadoutFamily::Zev6l:
            // 1 x 1 in two fields; 2 x 4 is added up in pairs of samples by the conversion.
            plan.order =
                settings.hBin == 1 && settings.vBin == 1 ? ReadoutOrder::TwoFields : ReadoutOrder::ImageOrder;
            // Only vBin 4 is summed, two columns per final pixel: lineSize 1664 gives a final
            // width of 832.
            if (settings.vBin == 4) {
                sums(2, 1);
            }
            return planned();
        case ReadoutFamily::Zev7:
            plan.order = settings.reg19 == 1 ? ReadoutOrder::TwoFields : ReadoutOrder::ImageOrder;
            return planned();
        case ReadoutFamily::Vrn4p:
            plan.order = ReadoutOrder::ImageOrder;
            if (settings.vBin == 4) {
                sums(2, 1);
            }
            return planned();
        case ReadoutFamily::Zev6:
            // Each transfer line carries two sensor lines, so odd sizes are refused and 6656 x
            // 1015 becomes a 3328 x 2030 sensor image.
            if (settings.lineSize % 2 != 0) {
                return std::nullopt;
            }
            plan.order = ReadoutOrder::LinePairs;
            plan.sensorWidth = settings.lineSize / 2;
            plan.sensorHeight = size_t{2} * settings.lineCount;
            // Binned horizontally by 2, the two lines of a pair are added (and, binned
            // vertically too, neighbouring pairs).
            if (settings.hBin == 2) {
                // Example: {2, 2, 3120, 507} gives a 1560 x 1014 sensor, 2 x 2 blocks and a 780 x
                // 507 final image.
                sums(settings.vBin == 2 ? 2 : 1, 2);
            }
            return planned();
        case ReadoutFamily::Zev52:
        case ReadoutFamily::Zev34: {
            const PairReadout& readout =
                ReadoutOf(family == ReadoutFamily::Zev52 ? PairModel::Zev52 : PairModel::Zev34);
            // Each pair model has one line width; hBin is not read for these families.
            if (settings.lineSize != readout.lineWidth) {
                return std::nullopt;
            }
            plan.sensorWidth = readout.lineWidth;
            // The plane readouts need the whole transfer of their mode.
            const auto whole = [&](size_t rows) { return size_t{settings.lineCount} >= 2 * rows; };
            switch (settings.vBin) {
                case 1:
                    if (!whole(readout.full.rows)) {
                        return std::nullopt;
                    }
                    plan.order = ReadoutOrder::PairFull;
                    // Each plane row becomes mosaic row 2i or 2i + 1, so the mosaic has twice the
                    // plane rows (4640 for ZEV52).
                    plan.sensorHeight = 2 * readout.full.planeRows;
                    return planned();
                case 2:
                    if (!whole(readout.bin22.rows)) {
                        return std::nullopt;
                    }
                    plan.order = ReadoutOrder::PairBin22;
                    plan.sensorHeight = readout.bin22.planeRows;
                    // Binned images keep width W and the conversion adds 2 (bin 2) or 4 (bin 4)
                    // columns, so ZEV34 at bin 2 gives 1408 x 1970.
                    sums(2, 1);
                    return planned();
                case 4:
                    if (!whole(readout.bin44.rows)) {
                        return std::nullopt;
                    }
                    plan.order = ReadoutOrder::PairBin44;
                    plan.sensorHeight = readout.bin44.planeRows;
                    sums(4, 1);
                    return planned();
                case 99:  // the strip readout
                    // There is no whole-frame check here: lineCount rows of W/2 pairs fill the
                    // transfer exactly, and there are no block sums.
                    plan.order = ReadoutOrder::PairFocus;
                    plan.sensorWidth = readout.lineWidth / 2;
                    plan.sensorHeight = size_t{2} * settings.lineCount;
                    return planned();
                default:
                    return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// Shares each final value v over its block in row-major order: each part gets v / share and the
// first v % share parts get one more, so the block sums back to v (65535 over 2 x 2 gives 16384,
// 16384, 16384, 16383). Sensor pixels left over by the rounded-down final size stay 0.
SampleImage SensorFromFinal(const ReadoutPlan& plan, const uint16_t* finalPixels) {
    SampleImage sensor(plan.sensorWidth, plan.sensorHeight);
    const size_t share = plan.sumColumns * plan.sumRows;
    for (size_t y = 0; y < plan.finalHeight; ++y) {
        for (size_t x = 0; x < plan.finalWidth; ++x) {
            const uint16_t value = finalPixels[y * plan.finalWidth + x];
            size_t part = 0;
            for (size_t dy = 0; dy < plan.sumRows; ++dy) {
                for (size_t dx = 0; dx < plan.sumColumns; ++dx, ++part) {
                    sensor.At(x * plan.sumColumns + dx, y * plan.sumRows + dy) =
                        static_cast<uint16_t>(value / share + (part < value % share ? 1 : 0));
                }
            }
        }
    }
    return sensor;
}

size_t EncodeReadout(const ReadoutPlan& plan, const SampleImage& sensor, uint16_t leadValue,
                     uint16_t unreadValue, std::span<uint8_t> out) {
    // Bytes of out past 2 x samples are never written.
    if (sensor.width != plan.sensorWidth || sensor.height != plan.sensorHeight ||
        out.size() < 2 * plan.samples) {
        return 0;
    }
    const RawFill fill{plan.lead, leadValue, unreadValue};
    const PairModel model = plan.family == ReadoutFamily::Zev52 ? PairModel::Zev52 : PairModel::Zev34;
    const PairReadout& readout = ReadoutOf(model);
    // A pair readout may send fewer rows than the transfer holds (the rest is unread) or more
    // (cut off at the transfer's end).
    size_t readoutSamples = plan.samples;
    // Only the plane readouts have their own row count. ZEV34 at bin 4 with 992 lines sends 495
    // rows, 1190 + 495 x 2 x 2816 samples, two lines short of the transfer.
    if (plan.order == ReadoutOrder::PairFull) {
        readoutSamples = plan.lead + readout.full.rows * 2 * readout.lineWidth;
    } else if (plan.order == ReadoutOrder::PairBin22) {
        readoutSamples = plan.lead + readout.bin22.rows * 2 * readout.lineWidth;
    } else if (plan.order == ReadoutOrder::PairBin44) {
        readoutSamples = plan.lead + readout.bin44.rows * 2 * readout.lineWidth;
    }
    try {
        // Encoded in place when the readout fits the transfer, through a copy when it is longer.
        std::vector<uint8_t> longer;
        std::span<uint8_t> raw = out.first(2 * plan.samples);
        // A longer readout goes to a scratch buffer sized for all its rows; a readout that fits is
        // written straight into out.
        if (readoutSamples > plan.samples) {
            longer.resize(2 * readoutSamples);
            raw = longer;
        }
        switch (plan.order) {
            case ReadoutOrder::ImageOrder:
                EncodeImageOrder(sensor, fill, raw);
                break;
            case ReadoutOrder::TwoFields:
                EncodeTwoFields(sensor, fill, raw);
                break;
            case ReadoutOrder::LinePairs:
                EncodeLinePairs(sensor, fill, raw);
                break;
            case ReadoutOrder::PairFull:
                EncodePairFull(model, sensor, fill, raw);
                break;
            case ReadoutOrder::PairBin22:
                EncodePairBinned(model, 2, sensor, fill, raw);
                break;
            case ReadoutOrder::PairBin44:
                EncodePairBinned(model, 4, sensor, fill, raw);
                break;
            case ReadoutOrder::PairFocus:
                EncodePairFocus(model, sensor, fill, raw);
                break;
        }
        // From kept to the transfer's end the samples carry the unread value, high byte first like
        // the encoders.
        const size_t kept = std::min(readoutSamples, plan.samples);
        if (!longer.empty()) {
            std::copy_n(longer.begin(), 2 * kept, out.begin());
        }
        for (size_t i = kept; i < plan.samples; ++i) {
            out[2 * i] = static_cast<uint8_t>(unreadValue >> 8);
            out[2 * i + 1] = static_cast<uint8_t>(unreadValue & 0xFF);
        }
        return 2 * plan.samples;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace celvix::sim
