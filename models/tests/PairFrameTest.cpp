#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

using Expected = std::function<SampleImage(const SampleImage&)>;

// One call: the readout (VBin, lines, lead), the buffer, the converter and the output size.
RoundTripCase Call(const PairLibrary& library, const char* name, uint8_t vBin, uint16_t lines, uint16_t lead,
                   size_t bufferBytes, Converter convert, size_t width, size_t height, Expected expected) {
    RoundTripCase c{library.model + " " + name,
                    library.family,
                    {1, vBin, static_cast<uint16_t>(library.lineWidth), lines, lead, 0},
                    bufferBytes,
                    [convert, lead](uint8_t* frame) { convert(frame, lead); },
                    width,
                    height,
                    std::move(expected)};
    return c;
}

// A strip conversion turns all its rows, also those past the sent ones.
RoundTripCase StripCall(const PairLibrary& library, const char* name, uint16_t lines, uint16_t lead,
                        size_t bufferBytes, size_t stripRows, Expected expected) {
    RoundTripCase c = Call(library, name, 99, lines, lead, bufferBytes, library.focus, library.lineWidth / 2,
                           size_t{2} * lines, std::move(expected));
    c.writtenBytes = 2 * library.lineWidth * stripRows;
    return c;
}

std::vector<RoundTripCase> Zev52Calls() {
    const PairLibrary& l = kZev52;
    const auto bin11 = [](const SampleImage& m) { return MosaicWithSharedColumn(m, 2348, 2354, 2320); };
    return {
        Call(l, "capture 1x1", 1, 4680, 1190, kCaptureBytes, l.bin11, 3328, 4640, bin11),
        Call(l, "capture 2x2", 2, 2340, 1190, kCaptureBytes, l.bin22, 1664, 2320, PairSums),
        // In place, the output's path over the sent rows depends on the lead.
        Call(l, "capture 2x2 without lead", 2, 2340, 0, kCaptureBytes, l.bin22, 1664, 2320, PairSums),
        Call(l, "capture 4x4", 4, 1170, 1190, kCaptureBytes, l.bin44, 832, 1160, QuadSums),
        Call(l, "preview", 4, 1170, 1190, kPreviewBytes, l.bin44, 832, 1160, QuadSums),
        StripCall(l, "focus", 100, 0, kFocusBytes, 1170, Same),
        StripCall(l, "capture strip", 200, 1190, kCaptureBytes, 1170, Same),
    };
}

// The ZEV34 pairing leaves column 0 of every even line of the split image at zero, so a plane
// that starts at column 0 reads a zero on those lines.
std::vector<RoundTripCase> Zev34Calls() {
    const PairLibrary& l = kZev34;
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
        Call(l, "capture 1x1", 1, 3964, 1190, kCaptureBytes, l.bin11, 2816, 3940, bin11),
        Call(l, "capture 1x1 without lead", 1, 3964, 0, kCaptureBytes, l.bin11, 2816, 3940, bin11),
        Call(l, "capture 2x2", 2, 1982, 1190, kCaptureBytes, l.bin22, 1408, 1970, bin22),
        Call(l, "capture 4x4", 4, 992, 1190, kCaptureBytes, l.bin44, 704, 985, bin44),
        Call(l, "preview", 4, 992, 1190, kPreviewBytes, l.bin44, 704, 985, bin44),
        StripCall(l, "focus", 100, 0, kFocusBytes, 991, strip),
        StripCall(l, "capture strip", 991, 1190, kCaptureBytes, 991, strip),
    };
}

TEST_P(RoundTrip, PairFrameCallAtFullSize) {
    RunRoundTrip(GetParam());
}
INSTANTIATE_TEST_SUITE_P(PairFrameConversion, RoundTrip, ::testing::ValuesIn(Zev52Calls()), CaseName);
INSTANTIATE_TEST_SUITE_P(PairFrameConversionZev34, RoundTrip, ::testing::ValuesIn(Zev34Calls()), CaseName);

}  // namespace
