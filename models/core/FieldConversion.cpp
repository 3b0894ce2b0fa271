#include "models/core/FieldConversion.h"

#include <cstring>
#include <vector>

#include "models/core/Kernels.h"
#include "models/core/Samples.h"
#include "models/core/TempBuffer.h"

namespace celvix::conversion {

// The passes below write each output pixel at or before the place of the samples it is made
// of, so, run forward, they work in place (see Kernels.h).

void DeinterlaceTwoFields(uint8_t* frame, size_t width, size_t height, size_t lead) {
    const size_t half = (height + 1) / 2;
    const uint8_t* input = frame + 2 * lead;
    // Writing line k in place would overwrite first-field lines still to come, so the first
    // field moves out first. A second-field line always lies at or behind the line it becomes.
    TempBuffer firstField(half * width);
    SwapRun(input, reinterpret_cast<uint8_t*>(firstField.Data()), half * width);
    for (size_t k = 0; k < height; ++k) {
        uint8_t* line = frame + 2 * k * width;
        if (k % 2 == 0) {
            std::memcpy(line, firstField.Data() + (k / 2) * width, 2 * width);
        } else {
            SwapRun(input + 2 * (half + k / 2) * width, line, width);
        }
    }
}

void DeinterlaceTwoFieldsAsSent(uint8_t* frame, size_t lineBytes, size_t height, size_t leadBytes) {
    const size_t half = (height + 1) / 2;
    const uint8_t* input = frame + leadBytes;
    TempBuffer firstField((half * lineBytes + 1) / 2);
    uint8_t* moved = reinterpret_cast<uint8_t*>(firstField.Data());
    std::memcpy(moved, input, half * lineBytes);
    for (size_t k = 0; k < height; ++k) {
        uint8_t* line = frame + k * lineBytes;
        if (k % 2 == 0) {
            std::memcpy(line, moved + (k / 2) * lineBytes, lineBytes);
        } else {
            std::memmove(line, input + (half + k / 2) * lineBytes, lineBytes);
        }
    }
}

void DropLeadAndSwap(uint8_t* frame, size_t count, size_t lead) {
    SwapRun(frame + 2 * lead, frame, count);
}

void SumSampleRuns(uint8_t* frame, size_t outputCount, size_t lead, size_t run) {
    const uint8_t* input = frame + 2 * lead;
    if (run == 2) {
        SumPairs(input, frame, outputCount);
    } else if (run == 4) {
        SumQuads(input, frame, outputCount);
    } else {
        for (size_t i = 0; i < outputCount; ++i) {
            uint32_t sum = 0;
            for (size_t s = 0; s < run; ++s) {
                sum += LoadBigEndian(input, run * i + s);
            }
            StoreSample(frame, i, Saturate(sum));
        }
    }
}

void UnfoldLinePairs(uint8_t* frame, size_t width, size_t height, size_t lead) {
    const uint8_t* input = frame + 2 * lead;
    // The lower row of a pair would overwrite samples of its own sent line: one line aside.
    std::vector<uint16_t> rows(2 * width);
    for (size_t pair = 0; pair < height / 2; ++pair) {
        const size_t first = pair * 2 * width;
        SwapPairs(input + 2 * first, rows.data(), rows.data() + width, width);
        std::memcpy(frame + 2 * first, rows.data(), 4 * width);
    }
    if (height % 2 == 1) {
        SwapRun(input + 2 * (height - 1) * width, frame + 2 * (height - 1) * width, width);
    }
}

}  // namespace celvix::conversion
