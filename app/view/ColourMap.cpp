/*
 * Builds the grey default table and colours 8-bit images through a 256-entry table into
 * three-channel output, splitting the rows into bands handed to ForEachRowBand.
 */
#include "app/view/ColourMap.h"

#include <stdexcept>

#include "app/view/ParallelBands.h"

namespace celvix {

ColourMapTable GreyRampColourMap() {
    ColourMapTable table;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto level = static_cast<uint8_t>(i);
        table[i] = {level, level, level};
    }
    return table;
}

void ApplyColorMap(const cv::Mat& source, cv::Mat& target, const ColourMapTable& table) {
    // Other inputs throw before target is touched.
    if (source.depth() != CV_8U || (source.channels() != 1 && source.channels() != 3)) {
        throw std::invalid_argument("a colour map applies to 8-bit images of one or three channels");
    }
    if (source.channels() == 3) {
        // Each channel through its own column; the same image may be both source and target.
        target.create(source.size(), CV_8UC3);
        ForEachRowBand(source.rows, size_t(source.cols) * 3, [&](int firstRow, int endRow) {
            for (int row = firstRow; row < endRow; ++row) {
                const uint8_t* in = source.ptr<uint8_t>(row);
                uint8_t* out = target.ptr<uint8_t>(row);
                for (int column = 0; column < source.cols; ++column) {
                    out[3 * column] = table[in[3 * column]].blue;
                    out[3 * column + 1] = table[in[3 * column + 1]].green;
                    out[3 * column + 2] = table[in[3 * column + 2]].red;
                }
            }
        });
        return;
    }
    // A one-channel source cannot be coloured in place: work from a copy when they share data.
    const cv::Mat grey = source.data == target.data ? source.clone() : source;
    target.create(grey.size(), CV_8UC3);
    ForEachRowBand(grey.rows, size_t(grey.cols), [&](int firstRow, int endRow) {
        for (int row = firstRow; row < endRow; ++row) {
            const uint8_t* in = grey.ptr<uint8_t>(row);
            uint8_t* out = target.ptr<uint8_t>(row);
            for (int column = 0; column < grey.cols; ++column) {
                // The one grey value picks a single entry, which supplies all three channels.
                const ColourMapEntry& entry = table[in[column]];
                out[3 * column] = entry.blue;
                out[3 * column + 1] = entry.green;
                out[3 * column + 2] = entry.red;
            }
        }
    });
}

}  // namespace celvix
