/*
 * Checks each kernel set, the baseline one and the wide one when present, against plain scalar
 * statements. Sample reads a sent sample most significant byte first, Clip caps a sum at 65535,
 * and Word reads an output word in the machine's byte order. The first test sweeps counts and byte
 * offsets, with guard values after each output. The second runs the passes that overwrite their
 * own input, with the output a lead of samples behind.
 */
#include "models/core/Kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace celvix::conversion;

// Plain statements of what each kernel computes.
uint16_t Sample(const uint8_t* in, size_t i) {
    return static_cast<uint16_t>(in[2 * i] << 8 | in[2 * i + 1]);
}
uint16_t Clip(uint32_t v) {
    return v > 65535 ? 65535 : static_cast<uint16_t>(v);
}
uint16_t Word(const uint8_t* out, size_t i) {
    uint16_t v;
    std::memcpy(&v, out + 2 * i, 2);
    return v;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) {
        // A linear congruential step. Only the top byte of each state is kept, since the low bits
        // of such a generator repeat with short periods.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

std::vector<const KernelSet*> Sets() {
    std::vector<const KernelSet*> sets{&BaselineKernels()};
    // WideKernels can return null, in which case only the baseline set is tested.
    if (WideKernels() != nullptr) {
        sets.push_back(WideKernels());
    }
    return sets;
}

// Every count up to a few vectors, at odd and even byte offsets, so each vector loop and each
// tail runs.
TEST(ConversionKernels, MatchTheirPlainStatement) {
    const std::vector<uint8_t> source = RandomBytes(2048, 3);
    std::vector<uint16_t> words(300), other(300);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = Sample(source.data(), i);
        other[i] = Sample(source.data(), 300 + i);
    }
    for (const KernelSet* set : Sets()) {
        for (size_t offset : {0, 1}) {
            const uint8_t* in = source.data() + offset;
            for (size_t n = 0; n <= 70; ++n) {
                SCOPED_TRACE(testing::Message() << "count " << n << ", offset " << offset);
                // Room for 2n words, the most any kernel writes (interleave), plus the offset and
                // one guard byte. At n = 70 that is 283 bytes: the writes end by byte 280, and the
                // last byte must stay 0xEE.
                std::vector<uint8_t> out(2 * 2 * n + 3, 0xEE);
                uint8_t* o = out.data() + offset;
                // One word longer than the run, so the slot at index n shows any write past it.
                std::vector<uint16_t> a(n + 1, 0xEEEE), b(n + 1, 0xEEEE);

                set->swapRun(in, o, n);
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(Word(o, i), Sample(in, i)) << i;
                set->swapEveryOther(in, a.data(), n);
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(a[i], Sample(in, 2 * i)) << i;
                ASSERT_EQ(a[n], 0xEEEE);
                set->swapPairs(in, a.data(), b.data(), n);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(a[i], Sample(in, 2 * i)) << i;
                    ASSERT_EQ(b[i], Sample(in, 2 * i + 1)) << i;
                }
                set->sumPairs(in, o, n);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(Word(o, i), Clip(uint32_t{Sample(in, 2 * i)} + Sample(in, 2 * i + 1))) << i;
                }
                // Half the count, since each output reads four samples; the reads stay within the
                // 2n samples the other kernels use.
                set->sumQuads(in, o, n / 2);
                for (size_t i = 0; i < n / 2; ++i) {
                    uint32_t sum = 0;
                    for (size_t s = 0; s < 4; ++s)
                        sum += Sample(in, 4 * i + s);
                    ASSERT_EQ(Word(o, i), Clip(sum)) << i;
                }
                set->addClipped(words.data(), other.data(), o, n);
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(Word(o, i), Clip(uint32_t{words[i]} + other[i])) << i;
                // Reads 2n words from each input; words and other hold 300, enough for n up to 70.
                set->addPairsClipped(words.data(), other.data(), o, n);
                for (size_t i = 0; i < n; ++i) {
                    const uint32_t sum =
                        uint32_t{words[2 * i]} + other[2 * i] + words[2 * i + 1] + other[2 * i + 1];
                    ASSERT_EQ(Word(o, i), Clip(sum)) << i;
                }
                set->interleave(words.data(), other.data(), o, n);
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(Word(o, 2 * i), words[i]) << i;
                    ASSERT_EQ(Word(o, 2 * i + 1), other[i]) << i;
                }
                ASSERT_EQ(out.back(), 0xEE) << "written past the run";
            }
        }
    }
}

// The in-place passes write over their own input, the output a lead of samples ahead of it.
TEST(ConversionKernels, RunInPlaceBehindTheirInput) {
    for (const KernelSet* set : Sets()) {
        for (size_t lead : {0, 1, 3, 17, 40}) {
            const size_t n = 133;
            // Enough bytes for the lead and the 4n samples sumQuads reads. A lead of 0 makes input
            // and output start at the same byte.
            const std::vector<uint8_t> sent = RandomBytes(2 * (lead + 4 * n), static_cast<uint32_t>(lead));
            // Expectations read from the untouched copy, since frame is overwritten as the pass
            // runs.
            const uint8_t* in = sent.data() + 2 * lead;
            std::vector<uint8_t> frame = sent;
            set->swapRun(frame.data() + 2 * lead, frame.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(Word(frame.data(), i), Sample(in, i)) << lead << " " << i;
            frame = sent;
            set->sumPairs(frame.data() + 2 * lead, frame.data(), n);
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(Word(frame.data(), i), Clip(uint32_t{Sample(in, 2 * i)} + Sample(in, 2 * i + 1)));
            }
            frame = sent;
            set->sumQuads(frame.data() + 2 * lead, frame.data(), n);
            for (size_t i = 0; i < n; ++i) {
                uint32_t sum = 0;
                for (size_t s = 0; s < 4; ++s)
                    sum += Sample(in, 4 * i + s);
                ASSERT_EQ(Word(frame.data(), i), Clip(sum)) << lead << " " << i;
            }
        }
    }
}

}  // namespace
