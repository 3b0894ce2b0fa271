#pragma once

#include <cstddef>
#include <cstdint>

// Inner loops of the conversions, on runs of samples. `in` points at big-endian samples as the
// camera sent them (any alignment); results are 16-bit pixels in host order. The kernels that
// write bytes may write over their own input (out <= in): each step reads before it writes,
// and later reads lie behind earlier writes. Sums are clipped
// at 65535: for sums of non-negative samples, clipping each partial sum and clipping the whole
// give the same pixel, so the saturating vector adds are exact.
namespace celvix::conversion {

// out[i] = sample i
void SwapRun(const uint8_t* in, uint8_t* out, size_t count);
// out[i] = sample 2i
void SwapEveryOther(const uint8_t* in, uint16_t* out, size_t count);
// first[i] = sample 2i, second[i] = sample 2i + 1
void SwapPairs(const uint8_t* in, uint16_t* first, uint16_t* second, size_t count);
// out[i] = sample 2i + sample 2i + 1
void SumPairs(const uint8_t* in, uint8_t* out, size_t count);
// out[i] = samples 4i ... 4i + 3 added
void SumQuads(const uint8_t* in, uint8_t* out, size_t count);

// out[i] = a[i] + b[i]
void AddClipped(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count);
// out[i] = a[2i] + b[2i] + a[2i + 1] + b[2i + 1]
void AddPairsClipped(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count);
// out[2i] = even[i], out[2i + 1] = odd[i]
void Interleave(const uint16_t* even, const uint16_t* odd, uint8_t* out, size_t count);

// Each kernel exists as a baseline (SSE2) version and, where the processor has AVX2, a wide one;
// the functions above use the wide ones when they can. Tests hold the two sets against each other.
struct KernelSet {
    void (*swapRun)(const uint8_t*, uint8_t*, size_t);
    void (*swapEveryOther)(const uint8_t*, uint16_t*, size_t);
    void (*swapPairs)(const uint8_t*, uint16_t*, uint16_t*, size_t);
    void (*sumPairs)(const uint8_t*, uint8_t*, size_t);
    void (*sumQuads)(const uint8_t*, uint8_t*, size_t);
    void (*addClipped)(const uint16_t*, const uint16_t*, uint8_t*, size_t);
    void (*addPairsClipped)(const uint16_t*, const uint16_t*, uint8_t*, size_t);
    void (*interleave)(const uint16_t*, const uint16_t*, uint8_t*, size_t);
};
const KernelSet& BaselineKernels();
const KernelSet* WideKernels();  // null without AVX2

}  // namespace celvix::conversion
