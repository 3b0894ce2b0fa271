#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "models/tests/Frames.h"
#include "models/tests/RoundTrip.h"
#include "models/zev34/ZEV34DLL.h"
#include "models/zev52/ZEV52DLL.h"

namespace {

using namespace celvix::testing;
using celvix::sim::ReadoutFamily;
using celvix::sim::SampleImage;

using Converter = void (*)(uint8_t*, int32_t);

struct PairLibrary {
    std::string model;
    ReadoutFamily family;
    size_t lineWidth;
    Converter bin11, bin22, bin44, focus;
};

const PairLibrary kZev52{"ZEV52",
                         ReadoutFamily::Zev52,
                         3328,
                         ConvertZEV52DataBIN11,
                         ConvertZEV52DataBIN22,
                         ConvertZEV52DataBIN44,
                         ConvertZEV52DataFocus};
const PairLibrary kZev34{"ZEV34",
                         ReadoutFamily::Zev34,
                         2816,
                         ConvertZEV34DataBIN11,
                         ConvertZEV34DataBIN22,
                         ConvertZEV34DataBIN44,
                         ConvertZEV34DataFocus};

// A focus frame whose first row carries the pairs (1, 2), (3, 4), ...
std::vector<uint8_t>& FocusFrameOfCountingPairs(size_t lineWidth) {
    std::vector<uint8_t>& frame = FrameBuffer(kFocusBytes);
    for (size_t i = 0; i < lineWidth; ++i) {
        PutBigEndian(frame, i, static_cast<uint16_t>(i + 1));
    }
    return frame;
}

TEST(PairFrameConversion, Zev52FocusRowSplitsIntoHalves) {
    const size_t w = 3328;
    std::vector<uint8_t>& frame = FocusFrameOfCountingPairs(w);
    ConvertZEV52DataFocus(frame.data(), 0);
    for (size_t j = 0; j < w / 2; ++j) {
        ASSERT_EQ(Pixel(frame, j), 2 * j + 1) << j;
        ASSERT_EQ(Pixel(frame, w / 2 + j), 2 * j + 2) << j;
    }
}

TEST(PairFrameConversion, Zev34FocusRowIsShiftedByOne) {
    const size_t w = 2816;
    std::vector<uint8_t>& frame = FocusFrameOfCountingPairs(w);
    ConvertZEV34DataFocus(frame.data(), 0);
    // Left half: 0, then B_0, B_1, ... (2, 4, ...); right half: the last B, then A_1, A_2, ...
    EXPECT_EQ(Pixel(frame, 0), 0);
    for (size_t j = 1; j < w / 2; ++j) {
        ASSERT_EQ(Pixel(frame, j), 2 * j) << j;
    }
    EXPECT_EQ(Pixel(frame, w / 2), w);
    for (size_t j = 1; j < w / 2; ++j) {
        ASSERT_EQ(Pixel(frame, w / 2 + j), 2 * j + 1) << j;
    }
}

TEST(PairFrameConversion, BinnedSumsClip) {
    struct Case {
        Converter convert;
        size_t outputPixels;
    } cases[] = {{ConvertZEV52DataBIN44, 832 * 1160},
                 {ConvertZEV52DataBIN22, 1664 * 2320},
                 {ConvertZEV34DataBIN22, 1408 * 1970}};
    for (const Case& c : cases) {
        std::vector<uint8_t>& frame = FrameBuffer(kCaptureBytes);
        for (size_t i = 0; i < frame.size() / 2; ++i) {
            PutBigEndian(frame, i, 40000);
        }
        c.convert(frame.data(), 1190);
        size_t clipped = 0;
        for (size_t i = 0; i < c.outputPixels; ++i) {
            clipped += Pixel(frame, i) == 65535;
        }
        // ZEV34 2 x 2: column 0 of every other row has only one plane (its zero column).
        EXPECT_GE(clipped, c.outputPixels - 985);
        EXPECT_EQ(Pixel(frame, 1), 65535);
    }
}

TEST(PairFrameConversion, RefusedArgumentsLeaveTheFrameAlone) {
    const std::vector<uint8_t> original(64, kSentinel);
    std::vector<uint8_t> frame = original;
    for (const PairLibrary* library : {&kZev52, &kZev34}) {
        for (Converter convert : {library->bin11, library->bin22, library->bin44, library->focus}) {
            convert(frame.data(), -1);
            convert(nullptr, 0);
        }
    }
    EXPECT_EQ(frame, original);
}

// --- Round trips ------------------------------------------------------------------------------

SampleImage PairSums(const SampleImage& s) {
    return HorizontalSums(s, 2);
}
SampleImage QuadSums(const SampleImage& s) {
    return HorizontalSums(s, 4);
}

// Full resolution: the plane of odd columns of even rows (read bottom up from x = 1) ends on the
// first column of the odd-row plane of odd columns where the two overlap, so both mosaic pixels
// come from that one sample; the camera sends the odd-row pixel.
SampleImage MosaicWithSharedColumn(const SampleImage& m, size_t y3, size_t y4, size_t n) {
    SampleImage out = m;
    for (size_t i = 0; i < n; ++i) {
        const size_t line = y3 + n - 1 - i;
        if (line >= y4 && line < y4 + n) {
            out.At(m.width - 1, 2 * i) = m.At(1, 2 * (line - y4) + 1);
        }
    }
    return out;
}

std::function<void(uint8_t*)> Call(Converter convert, int32_t lead) {
    return [=](uint8_t* frame) { convert(frame, lead); };
}

std::vector<RoundTripCase> Zev52Calls() {
    const PairLibrary& l = kZev52;
    const auto call = Call;
    return {
        {"capture 1x1",
         l.family,
         {1, 1, 3328, 4680, 1190, 0},
         kCaptureBytes,
         call(l.bin11, 1190),
         3328,
         4640,
         [](const SampleImage& m) { return MosaicWithSharedColumn(m, 2348, 2354, 2320); }},
        {"capture 2x2",
         l.family,
         {1, 2, 3328, 2340, 1190, 0},
         kCaptureBytes,
         call(l.bin22, 1190),
         1664,
         2320,
         PairSums},
        {"capture 4x4",
         l.family,
         {1, 4, 3328, 1170, 1190, 0},
         kCaptureBytes,
         call(l.bin44, 1190),
         832,
         1160,
         QuadSums},
        {"preview",
         l.family,
         {1, 4, 3328, 1170, 1190, 0},
         kPreviewBytes,
         call(l.bin44, 1190),
         832,
         1160,
         QuadSums},
        {"focus",
         l.family,
         {1, 99, 3328, 100, 0, 0},
         kFocusBytes,
         call(l.focus, 0),
         1664,
         200,
         Same,
         3328 * 1170 * 2},
        {"capture strip",
         l.family,
         {1, 99, 3328, 200, 1190, 0},
         kCaptureBytes,
         call(l.focus, 1190),
         1664,
         400,
         Same,
         3328 * 1170 * 2},
    };
}

// The ZEV34 pairing leaves column 0 of every even line of the split image at zero, so a plane
// that starts at column 0 reads a zero on those lines.
std::vector<RoundTripCase> Zev34Calls() {
    const PairLibrary& l = kZev34;
    const auto call = Call;
    const auto bin11 = [](const SampleImage& m) {
        SampleImage out = MosaicWithSharedColumn(m, 1994, 1986, 1970);
        // Odd mosaic rows, even columns: plane row i is split line 1981 - i, even for odd i.
        for (size_t i = 1; i < 1970; i += 2) {
            out.At(0, 2 * i + 1) = 0;
        }
        return out;
    };
    const auto bin22 = [](const SampleImage& s) {
        SampleImage out = PairSums(s);
        // The flipped plane's row i is split line 1981 - i.
        for (size_t i = 1; i < out.height; i += 2) {
            out.At(0, i) = s.At(1, i);
        }
        return out;
    };
    const auto bin44 = [](const SampleImage& s) {
        SampleImage out = QuadSums(s);
        // The flipped plane's row i is split line 990 - i: line 990 was never sent (zero), and
        // even lines start with a zero.
        for (size_t x = 0; x < out.width; ++x) {
            out.At(x, 0) = Clip(uint32_t{s.At(4 * x + 1, 0)} + s.At(4 * x + 3, 0));
        }
        for (size_t i = 2; i < out.height; i += 2) {
            out.At(0, i) = Clip(uint32_t{s.At(1, i)} + Clip(uint32_t{s.At(2, i)} + s.At(3, i)));
        }
        return out;
    };
    const auto strip = [](const SampleImage& s) {
        SampleImage out = s;
        for (size_t y = 0; y < out.height; y += 2) {
            out.At(0, y) = 0;
        }
        return out;
    };
    return {
        {"capture 1x1",
         l.family,
         {1, 1, 2816, 3964, 1190, 0},
         kCaptureBytes,
         call(l.bin11, 1190),
         2816,
         3940,
         bin11},
        {"capture 2x2",
         l.family,
         {1, 2, 2816, 1982, 1190, 0},
         kCaptureBytes,
         call(l.bin22, 1190),
         1408,
         1970,
         bin22},
        {"capture 4x4",
         l.family,
         {1, 4, 2816, 992, 1190, 0},
         kCaptureBytes,
         call(l.bin44, 1190),
         704,
         985,
         bin44},
        {"preview",
         l.family,
         {1, 4, 2816, 992, 1190, 0},
         kPreviewBytes,
         call(l.bin44, 1190),
         704,
         985,
         bin44},
        {"focus",
         l.family,
         {1, 99, 2816, 100, 0, 0},
         kFocusBytes,
         call(l.focus, 0),
         1408,
         200,
         strip,
         2816 * 991 * 2},
        {"capture strip",
         l.family,
         {1, 99, 2816, 991, 1190, 0},
         kCaptureBytes,
         call(l.focus, 1190),
         1408,
         1982,
         strip,
         2816 * 991 * 2},
    };
}

TEST_P(RoundTrip, PairFrameCallAtFullSize) {
    RunRoundTrip(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Zev52, RoundTrip, ::testing::ValuesIn(Zev52Calls()), CaseName);
INSTANTIATE_TEST_SUITE_P(Zev34, RoundTrip, ::testing::ValuesIn(Zev34Calls()), CaseName);

}  // namespace
