/*
 * Fills the 16-bit to display-level table; an inverted pair returns before any entry changes.
 */
#include "app/view/StretchTable.h"

namespace celvix {

void BuildStretchLUT(StretchTable& table, uint16_t white, uint16_t black) {
    if (white <= black) {
        return;
    }
    // White 1000, black 200: step 800 / 256 = 3, so value 500 shows 300 / 3 = 100.
    uint32_t step = (uint32_t{white} - black) / 256;
    if (step == 0) {
        step = 1;
    }
    for (uint32_t value = 0; value < kStretchTableSize; ++value) {
        if (value <= black) {
            table[value] = 0;
            continue;
        }
        const uint32_t level = (value - black) / step;
        table[value] = static_cast<uint8_t>(level > 255 ? 255 : level);
    }
}

}  // namespace celvix
