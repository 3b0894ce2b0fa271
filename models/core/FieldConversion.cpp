#include "models/core/FieldConversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "models/core/Samples.h"
#include "models/core/TempBuffer.h"

namespace celvix::conversion {

namespace {

// In-place passes read each block into this scratch before writing it: the output never
// lies behind its input, so a block once read may be overwritten.
constexpr size_t kBlock = 4096;

void LoadBigEndianRun(const uint8_t* input, size_t first, size_t count, uint16_t* out) {
    for (size_t i = 0; i < count; ++i) {
        out[i] = LoadBigEndian(input, first + i);
    }
}

}  // namespace

void DeinterlaceTwoFields(uint8_t* frame, size_t width, size_t height, size_t lead) {
    const size_t half = (height + 1) / 2;
    const uint8_t* input = frame + 2 * lead;
    // Writing line k in place would overwrite first-field lines still to come, so the first
    // field moves out first; second-field lines always lie ahead of the line being written.
    TempBuffer firstField(half * width);
    LoadBigEndianRun(input, 0, half * width, firstField.Data());
    std::vector<uint16_t> line(width);
    for (size_t k = 0; k < height; ++k) {
        const uint16_t* source = firstField.Data() + (k / 2) * width;
        if (k % 2 == 1) {
            LoadBigEndianRun(input, (half + k / 2) * width, width, line.data());
            source = line.data();
        }
        std::memcpy(frame + 2 * k * width, source, 2 * width);
    }
}

void DropLeadAndSwap(uint8_t* frame, size_t count, size_t lead) {
    const uint8_t* input = frame + 2 * lead;
    uint16_t block[kBlock];
    for (size_t first = 0; first < count; first += kBlock) {
        const size_t n = std::min(kBlock, count - first);
        LoadBigEndianRun(input, first, n, block);
        std::memcpy(frame + 2 * first, block, 2 * n);
    }
}

void SumSampleRuns(uint8_t* frame, size_t outputCount, size_t lead, size_t run) {
    const uint8_t* input = frame + 2 * lead;
    uint16_t block[kBlock];
    for (size_t first = 0; first < outputCount; first += kBlock) {
        const size_t n = std::min(kBlock, outputCount - first);
        if (run == 2) {
            for (size_t i = 0; i < n; ++i) {
                const size_t at = 2 * (first + i);
                block[i] = Saturate(uint32_t{LoadBigEndian(input, at)} + LoadBigEndian(input, at + 1));
            }
        } else {
            for (size_t i = 0; i < n; ++i) {
                uint32_t sum = 0;
                for (size_t s = 0; s < run; ++s) {
                    sum += LoadBigEndian(input, run * (first + i) + s);
                }
                block[i] = Saturate(sum);
            }
        }
        std::memcpy(frame + 2 * first, block, 2 * n);
    }
}

void UnfoldLinePairs(uint8_t* frame, size_t width, size_t height, size_t lead) {
    const uint8_t* input = frame + 2 * lead;
    std::vector<uint16_t> rows(2 * width);
    for (size_t pair = 0; pair < height / 2; ++pair) {
        const size_t first = pair * 2 * width;
        for (size_t x = 0; x < width; ++x) {
            rows[x] = LoadBigEndian(input, first + 2 * x);
            rows[width + x] = LoadBigEndian(input, first + 2 * x + 1);
        }
        std::memcpy(frame + 2 * first, rows.data(), 4 * width);
    }
    if (height % 2 == 1) {
        const size_t first = (height - 1) * width;
        LoadBigEndianRun(input, first, width, rows.data());
        std::memcpy(frame + 2 * first, rows.data(), 2 * width);
    }
}

}  // namespace celvix::conversion
