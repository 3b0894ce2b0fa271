/*
 * Implements each run kernel of Kernels.h twice: once on 128-bit SSE2 vectors and once on 256-bit
 * AVX2 vectors. Each loop processes whole vectors, then finishes the remaining samples one at a
 * time with scalar code. An AVX2 kernel hands its tail to the matching SSE2 kernel, which ends in
 * the scalar loop; without SSE2 at compile time, the baseline kernels are that scalar loop alone.
 * When this file's statics are initialised, kKernels is bound once to the AVX2 set if the running
 * processor reports AVX2, otherwise to the baseline set. The exported functions at the end only
 * forward through kKernels.
 */
#include "models/core/Kernels.h"

#include "models/core/Samples.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace celvix::conversion {

namespace {

inline uint16_t Sample(const uint8_t* in, size_t i) {
    return LoadBigEndian(in, i);
}

#if defined(__SSE2__)
inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
// Exchanges the two bytes of each 16-bit lane: the left shift raises the low byte and the right
// shift lowers the high byte. For example, lane 0x1234 becomes 0x3412.
inline __m128i Swap(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Lanes 0, 2, 4, ... and 1, 3, 5, ... of the 16 lanes of lo and hi. Each lane is sign-extended
// in its 32-bit slot first, so the signed saturating pack returns it unchanged.
inline __m128i Evens(__m128i lo, __m128i hi) {
    // Example: low word 0x8001 becomes the 32-bit value -32767, which lies inside the int16 range,
    // so the pack writes 0x8001 back unchanged.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(lo, 16), 16),
                           _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16));
}
inline __m128i Odds(__m128i lo, __m128i hi) {
    // The arithmetic right shift both takes the high word of each 32-bit slot and sign-extends it,
    // so no separate left shift is needed.
    return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
}
#endif

void SwapRunSse2(const uint8_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    // Eight samples, or 16 bytes, per step. When out equals in, each store only covers the 16
    // bytes this step has just loaded.
    for (; i + 8 <= count; i += 8) {
        Store(out + 2 * i, Swap(Load(in + 2 * i)));
    }
#endif
    for (; i < count; ++i) {
        StoreSample(out, i, Sample(in, i));
    }
}

void SwapEveryOtherSse2(const uint8_t* in, uint16_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    // The last vector would read a sample past the last one used: stop one short of it.
    for (; i + 9 <= count; i += 8) {
        // Example: with count 9, the vector step runs once, reads samples 0 to 15 and keeps the
        // even ones as out[0..7]; the scalar loop then writes out[8] from sample 16. With count 8,
        // the vector would read sample 15 past the last used sample 14, so the scalar loop does
        // all eight.
        Store(out + i, Evens(Swap(Load(in + 4 * i)), Swap(Load(in + 4 * i + 16))));
    }
#endif
    for (; i < count; ++i) {
        out[i] = Sample(in, 2 * i);
    }
}

void SwapPairsSse2(const uint8_t* in, uint16_t* first, uint16_t* second, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    // Each step takes eight pairs (32 bytes): even lanes go to first and odd lanes to second.
    for (; i + 8 <= count; i += 8) {
        const __m128i lo = Swap(Load(in + 4 * i));
        const __m128i hi = Swap(Load(in + 4 * i + 16));
        Store(first + i, Evens(lo, hi));
        Store(second + i, Odds(lo, hi));
    }
#endif
    for (; i < count; ++i) {
        first[i] = Sample(in, 2 * i);
        second[i] = Sample(in, 2 * i + 1);
    }
}

void SumPairsSse2(const uint8_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const __m128i lo = Swap(Load(in + 4 * i));
        const __m128i hi = Swap(Load(in + 4 * i + 16));
        // The saturating add clips at 65535, as Saturate does in the tail. For example, 65535 + 2
        // gives 65535.
        Store(out + 2 * i, _mm_adds_epu16(Evens(lo, hi), Odds(lo, hi)));
    }
#endif
    for (; i < count; ++i) {
        StoreSample(out, i, Saturate(uint32_t{Sample(in, 2 * i)} + Sample(in, 2 * i + 1)));
    }
}

void SumQuadsSse2(const uint8_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const uint8_t* p = in + 8 * i;
        const __m128i v0 = Swap(Load(p)), v1 = Swap(Load(p + 16)), v2 = Swap(Load(p + 32)),
                      v3 = Swap(Load(p + 48));
        // pairs0 holds the sums of pairs 0 to 7 (samples 0 to 15) and pairs1 those of pairs 8 to
        // 15. Adding adjacent pair sums then gives quad sums 0 to 7. Each partial sum is clipped,
        // which the header shows gives the same pixel.
        const __m128i pairs0 = _mm_adds_epu16(Evens(v0, v1), Odds(v0, v1));
        const __m128i pairs1 = _mm_adds_epu16(Evens(v2, v3), Odds(v2, v3));
        Store(out + 2 * i, _mm_adds_epu16(Evens(pairs0, pairs1), Odds(pairs0, pairs1)));
    }
#endif
    for (; i < count; ++i) {
        uint32_t sum = 0;
        for (size_t s = 0; s < 4; ++s) {
            sum += Sample(in, 4 * i + s);
        }
        StoreSample(out, i, Saturate(sum));
    }
}

void AddClippedSse2(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        // a and b already hold host-order values, so no byte swap is applied before the add.
        Store(out + 2 * i, _mm_adds_epu16(Load(a + i), Load(b + i)));
    }
#endif
    for (; i < count; ++i) {
        StoreSample(out, i, Saturate(uint32_t{a[i]} + b[i]));
    }
}

void AddPairsClippedSse2(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        // lo holds a + b for elements 0 to 7 and hi for 8 to 15. Adjacent sums are then added, so
        // 16 inputs from each array give 8 pixels.
        const __m128i lo = _mm_adds_epu16(Load(a + 2 * i), Load(b + 2 * i));
        const __m128i hi = _mm_adds_epu16(Load(a + 2 * i + 8), Load(b + 2 * i + 8));
        Store(out + 2 * i, _mm_adds_epu16(Evens(lo, hi), Odds(lo, hi)));
    }
#endif
    for (; i < count; ++i) {
        const uint16_t left = Saturate(uint32_t{a[2 * i]} + b[2 * i]);
        const uint16_t right = Saturate(uint32_t{a[2 * i + 1]} + b[2 * i + 1]);
        StoreSample(out, i, Saturate(uint32_t{left} + right));
    }
}

void InterleaveSse2(const uint16_t* even, const uint16_t* odd, uint8_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const __m128i e = Load(even + i);
        const __m128i o = Load(odd + i);
        // unpacklo weaves even[0..3] with odd[0..3] into output samples 0 to 7, and unpackhi
        // weaves elements 4 to 7 into samples 8 to 15.
        Store(out + 4 * i, _mm_unpacklo_epi16(e, o));
        Store(out + 4 * i + 16, _mm_unpackhi_epi16(e, o));
    }
#endif
    for (; i < count; ++i) {
        StoreSample(out, 2 * i, even[i]);
        StoreSample(out, 2 * i + 1, odd[i]);
    }
}

#if defined(__x86_64__)
// The same loops on 256-bit vectors, for processors that have them (chosen once, at load).
namespace avx2 {

// Compiles just these functions with AVX2 instructions, so they may only run once WideKernels has
// seen AVX2 on the processor.
#define CELVIX_AVX2 __attribute__((target("avx2")))

CELVIX_AVX2 inline __m256i Load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
CELVIX_AVX2 inline void Store(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
CELVIX_AVX2 inline __m256i Swap(__m256i v) {
    return _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
}
// Within each 128-bit half, the even words to the low 8 bytes and the odd words to the high 8,
// the bytes of each word turned (Split swapped) or kept (Split).
CELVIX_AVX2 inline __m256i SplitSwapped(__m256i v) {
    const __m256i mask = _mm256_setr_epi8(1, 0, 5, 4, 9, 8, 13, 12, 3, 2, 7, 6, 11, 10, 15, 14, 1, 0, 5, 4, 9,
                                          8, 13, 12, 3, 2, 7, 6, 11, 10, 15, 14);
    return _mm256_shuffle_epi8(v, mask);
}
CELVIX_AVX2 inline __m256i Split(__m256i v) {
    const __m256i mask = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8,
                                          9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    return _mm256_shuffle_epi8(v, mask);
}
// Of two split vectors, the 16 even words (Evens) or odd words (Odds) in order: the unpack
// leaves the quarters as 0, 2, 1, 3, which the permute puts back.
CELVIX_AVX2 inline __m256i InOrder(__m256i v) {
    // The immediate picks 64-bit quarters 0, 2, 1, 3 in that order.
    return _mm256_permute4x64_epi64(v, 0xD8);
}
CELVIX_AVX2 inline __m256i Evens(__m256i a, __m256i b) {
    // After Split, each 128-bit half keeps its even words in its low 8 bytes. unpacklo therefore
    // yields quarters a-low, b-low, a-high, b-high, that is evens 0–3, 8–11, 4–7, 12–15, until
    // InOrder restores them.
    return InOrder(_mm256_unpacklo_epi64(a, b));
}
CELVIX_AVX2 inline __m256i Odds(__m256i a, __m256i b) {
    return InOrder(_mm256_unpackhi_epi64(a, b));
}
// Even plus odd words of two split vectors, in order.
CELVIX_AVX2 inline __m256i PairSums(__m256i a, __m256i b) {
    return InOrder(_mm256_adds_epu16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)));
}

CELVIX_AVX2 void SwapRun(const uint8_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Store(out + 2 * i, Swap(Load(in + 2 * i)));
    }
    // Fewer than 16 samples remain; the SSE2 kernel takes eight at a time, and its scalar loop
    // takes the rest.
    SwapRunSse2(in + 2 * i, out + 2 * i, count - i);
}

CELVIX_AVX2 void SwapEveryOther(const uint8_t* in, uint16_t* out, size_t count) {
    size_t i = 0;
    // Bounded one short for the same reason as the SSE2 loop: the second load reaches sample 2i +
    // 31, but only 2i + 30 is used.
    for (; i + 17 <= count; i += 16) {
        Store(out + i, Evens(SplitSwapped(Load(in + 4 * i)), SplitSwapped(Load(in + 4 * i + 32))));
    }
    // The SSE2 kernel applies its own one-short bound to what remains.
    SwapEveryOtherSse2(in + 4 * i, out + i, count - i);
}

CELVIX_AVX2 void SwapPairs(const uint8_t* in, uint16_t* first, uint16_t* second, size_t count) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i a = SplitSwapped(Load(in + 4 * i));
        const __m256i b = SplitSwapped(Load(in + 4 * i + 32));
        Store(first + i, Evens(a, b));
        Store(second + i, Odds(a, b));
    }
    SwapPairsSse2(in + 4 * i, first + i, second + i, count - i);
}

CELVIX_AVX2 void SumPairs(const uint8_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Store(out + 2 * i, PairSums(SplitSwapped(Load(in + 4 * i)), SplitSwapped(Load(in + 4 * i + 32))));
    }
    SumPairsSse2(in + 4 * i, out + 2 * i, count - i);
}

CELVIX_AVX2 void SumQuads(const uint8_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const uint8_t* p = in + 8 * i;
        const __m256i pairs0 = PairSums(SplitSwapped(Load(p)), SplitSwapped(Load(p + 32)));
        const __m256i pairs1 = PairSums(SplitSwapped(Load(p + 64)), SplitSwapped(Load(p + 96)));
        // pairs0 and pairs1 already hold host-order pair sums in order, so a plain Split (no swap)
        // separates them. PairSums then adds neighbouring pair sums into quad sums 0 to 15.
        Store(out + 2 * i, PairSums(Split(pairs0), Split(pairs1)));
    }
    SumQuadsSse2(in + 8 * i, out + 2 * i, count - i);
}

CELVIX_AVX2 void AddClipped(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Store(out + 2 * i, _mm256_adds_epu16(Load(a + i), Load(b + i)));
    }
    AddClippedSse2(a + i, b + i, out + 2 * i, count - i);
}

CELVIX_AVX2 void AddPairsClipped(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i lo = _mm256_adds_epu16(Load(a + 2 * i), Load(b + 2 * i));
        const __m256i hi = _mm256_adds_epu16(Load(a + 2 * i + 16), Load(b + 2 * i + 16));
        // Here, too, the words are already in host order, so Split is used and not SplitSwapped:
        // 32 elements of each array give 16 pixels.
        Store(out + 2 * i, PairSums(Split(lo), Split(hi)));
    }
    AddPairsClippedSse2(a + 2 * i, b + 2 * i, out + 2 * i, count - i);
}

CELVIX_AVX2 void Interleave(const uint16_t* even, const uint16_t* odd, uint8_t* out, size_t count) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i e = Load(even + i);
        const __m256i o = Load(odd + i);
        const __m256i lo = _mm256_unpacklo_epi16(e, o);  // quarters 0 and 2 of the result
        const __m256i hi = _mm256_unpackhi_epi16(e, o);  // quarters 1 and 3
        // 0x20 joins the low halves of lo and hi, giving pairs 0 to 7; 0x31 joins their high
        // halves, giving pairs 8 to 15.
        Store(out + 4 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
        Store(out + 4 * i + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    InterleaveSse2(even + i, odd + i, out + 4 * i, count - i);
}

#undef CELVIX_AVX2

}  // namespace avx2
#endif

}  // namespace

const KernelSet& BaselineKernels() {
    // A function-local static, so the table is built on first use and shared by every caller.
    static const KernelSet kSet{SwapRunSse2,  SwapEveryOtherSse2, SwapPairsSse2,       SumPairsSse2,
                                SumQuadsSse2, AddClippedSse2,     AddPairsClippedSse2, InterleaveSse2};
    return kSet;
}

const KernelSet* WideKernels() {
#if defined(__x86_64__)
    // The table is built even without AVX2, but it is handed out only after the run-time check
    // below.
    static const KernelSet kSet{avx2::SwapRun,         avx2::SwapEveryOther, avx2::SwapPairs,
                                avx2::SumPairs,        avx2::SumQuads,       avx2::AddClipped,
                                avx2::AddPairsClipped, avx2::Interleave};
    // The compiler builtin queries the running processor, not the build target.
    if (__builtin_cpu_supports("avx2")) {
        return &kSet;
    }
#endif
    return nullptr;
}

namespace {
// Chosen once during this file's static initialisation. WideKernels is called twice here, and both
// calls return the same static table.
const KernelSet& kKernels = WideKernels() != nullptr ? *WideKernels() : BaselineKernels();
}  // namespace

// Each exported function forwards its arguments to the entry chosen in kKernels.
void SwapRun(const uint8_t* in, uint8_t* out, size_t count) {
    kKernels.swapRun(in, out, count);
}
void SwapEveryOther(const uint8_t* in, uint16_t* out, size_t count) {
    kKernels.swapEveryOther(in, out, count);
}
void SwapPairs(const uint8_t* in, uint16_t* first, uint16_t* second, size_t count) {
    kKernels.swapPairs(in, first, second, count);
}
void SumPairs(const uint8_t* in, uint8_t* out, size_t count) {
    kKernels.sumPairs(in, out, count);
}
void SumQuads(const uint8_t* in, uint8_t* out, size_t count) {
    kKernels.sumQuads(in, out, count);
}
void AddClipped(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count) {
    kKernels.addClipped(a, b, out, count);
}
void AddPairsClipped(const uint16_t* a, const uint16_t* b, uint8_t* out, size_t count) {
    kKernels.addPairsClipped(a, b, out, count);
}
void Interleave(const uint16_t* even, const uint16_t* odd, uint8_t* out, size_t count) {
    kKernels.interleave(even, odd, out, count);
}

}  // namespace celvix::conversion
