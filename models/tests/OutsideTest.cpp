/*
 * Round-trip tests of the two outside libraries and of further simulated cameras. Each
 * RoundTripCase gives a readout family, its settings, the buffer size the program uses, the
 * converter to call, the expected width and height, and a function that maps a known image to the
 * expected result; RunRoundTrip runs it. FinalImage runs the same calls plus ZEV52 and ZEV6L ones
 * with Known::Final. Hand-built frames then check clipping, an odd last row and refused arguments.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "models/outside/ZEV6DLL.h"
#include "models/outside/ZEV7PRODLL.h"
#include "models/tests/Frames.h"
#include "models/tests/RoundTrip.h"
#include "models/zev52/ZEV52DLL.h"
#include "models/zev6l/ZEV6LDLL.h"

namespace {

using namespace celvix::testing;
using celvix::sim::ReadoutFamily;
using celvix::sim::ReadoutSettings;
using celvix::sim::SampleImage;

RoundTripCase Zev7Call(const char* name, ReadoutSettings settings, size_t bufferBytes,
                       void (*convert)(uint8_t*)) {
    // ZEV7 frames only change byte order, so the expected size is the settings' line size by line
    // count, and the image is the same.
    return {name,    ReadoutFamily::Zev7, settings,           bufferBytes,
            convert, settings.lineSize,   settings.lineCount, Same};
}

// The two lines a sent line carries are added (2 x 1), and with them their neighbours (2 x 2).
SampleImage LinePairSums(const SampleImage& s) {
    return BlockSums(s, 1, 2);
}
SampleImage SquareSums(const SampleImage& s) {
    return BlockSums(s, 2, 2);
}
SampleImage NeighbourSums(const SampleImage& s) {
    return BlockSums(s, 2, 1);
}

// In the calls below, each ZEV6 sent line carries two image lines, so 1015 lines of 6656 samples
// become 2030 rows of 3328 pixels. At 2 x 2 each pixel sums two samples, so 3328 gives 1664. At 4
// x 4 each sums four, so 3328 gives 832 and 3120 gives 780.
const ReadoutFamily kZev6 = ReadoutFamily::Zev6;

// Every call the capture program makes to the two outside libraries.
const RoundTripCase kCalls[] = {
    FrameConverterCall("ZEV6 capture 1x1", kZev6, {1, 1, 6656, 1015, 2500, 0}, kCaptureBytes,
                       ConvertZEV6DataBIN11, 3328, 2030, Same),
    FrameConverterCall("ZEV6 capture 1x1 with the camera code flag", kZev6, {1, 1, 6656, 1015, 1500, 0},
                       kCaptureBytes, ConvertZEV6DataBIN11, 3328, 2030, Same),
    FrameConverterCall("ZEV6 focus", kZev6, {1, 1, 6224, 100, 0, 0}, kFocusBytes, ConvertZEV6DataBIN11, 3112,
                       200, Same),
    FrameConverterCall("ZEV6 capture 2x2", kZev6, {2, 1, 3328, 1015, 2300, 0}, kCaptureBytes,
                       ConvertZEV6DataBIN22, 1664, 1015, LinePairSums),
    FrameConverterCall("ZEV6 capture 2x2 with the camera code flag", kZev6, {2, 1, 3328, 1015, 1250, 0},
                       kCaptureBytes, ConvertZEV6DataBIN22, 1664, 1015, LinePairSums),
    FrameConverterCall("VRN4P capture 4x4", ReadoutFamily::Vrn4p, {2, 4, 720, 263, 0, 0}, kCaptureBytes,
                       ConvertZEV6DataBIN22, 360, 263, NeighbourSums),
    FrameConverterCall("ZEV6 capture 4x4", kZev6, {2, 2, 3328, 507, 0, 0}, kCaptureBytes,
                       ConvertZEV6DataBIN44, 832, 507, SquareSums),
    FrameConverterCall("ZEV6 preview", kZev6, {2, 2, 3120, 507, 0, 0}, kPreviewBytes, ConvertZEV6DataBIN44,
                       780, 507, SquareSums),
    Zev7Call("ZEV7 capture 1x1", {1, 1, 800, 596, 0, 0}, kCaptureBytes, ConvertZEV7PRODataBIN11),
    Zev7Call("ZEV7 capture 2x2", {2, 2, 400, 298, 0, 0}, kCaptureBytes, ConvertZEV7PRODataBIN22),
    Zev7Call("ZEV7 preview", {2, 2, 400, 298, 0, 0}, kPreviewBytes, ConvertZEV7PRODataBIN22),
};

TEST_P(RoundTrip, OutsideCallAtFullSize) {
    RunRoundTrip(GetParam());
}
INSTANTIATE_TEST_SUITE_P(OutsideConversion, RoundTrip, ::testing::ValuesIn(kCalls), CaseName);

// The simulated cameras send the image the program is to show, shared out over the samples
// that the conversion adds up: the program shows it exactly.
class FinalImage : public RoundTrip {};
TEST_P(FinalImage, ComesBackThroughTheConversion) {
    RunRoundTrip(GetParam(), Known::Final);
}

std::vector<RoundTripCase> FinalImageCalls() {
    std::vector<RoundTripCase> calls(std::begin(kCalls), std::end(kCalls));
    // Wraps a ZEV52 converter so it takes only the frame, passing the same 1190 that the settings
    // carry.
    const auto zev52 = [](const char* name, uint8_t vBin, uint16_t lines, void (*convert)(uint8_t*, int32_t),
                          size_t width, size_t height) {
        return RoundTripCase{name,
                             ReadoutFamily::Zev52,
                             {1, vBin, 3328, lines, 1190, 0},
                             kCaptureBytes,
                             [convert](uint8_t* frame) { convert(frame, 1190); },
                             width,
                             height,
                             Same};
    };
    calls.push_back(zev52("ZEV52 capture 2x2", 2, 2340, ConvertZEV52DataBIN22, 1664, 2320));
    calls.push_back(zev52("ZEV52 capture 4x4", 4, 1170, ConvertZEV52DataBIN44, 832, 1160));
    calls.push_back({"ZEV6L capture 4x4",
                     ReadoutFamily::Zev6l,
                     {2, 4, 1664, 508, 0, 1},
                     kCaptureBytes,
                     [](uint8_t* frame) { ConvertZEV6LDataBIN44(frame, 832, 508, 0); },
                     832,
                     508,
                     Same});
    return calls;
}
INSTANTIATE_TEST_SUITE_P(SimulatedCameras, FinalImage, ::testing::ValuesIn(FinalImageCalls()), CaseName);

TEST(OutsideConversion, SumsClipAndOddRowsComeAlone) {
    // 0x8000 + 0x8000 = 0x10000, which clips to 0xFFFF; 1 + 2 gives 3.
    std::vector<uint8_t> frame = {0x80, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x02};  // 0x8000, 0x8000, 1, 2
    ConvertZEV6DataBIN22(frame.data(), 2, 1, 0);
    EXPECT_EQ(Pixel(frame, 0), 0xFFFF);
    EXPECT_EQ(Pixel(frame, 1), 3);
    frame = {0x80, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x02};
    // One pixel from all four samples: the sum again passes 0xFFFF and clips.
    ConvertZEV6DataBIN44(frame.data(), 1, 1, 0);
    EXPECT_EQ(Pixel(frame, 0), 0xFFFF);
    // Three rows of 2: one sent line of pairs (rows 0 and 1), then row 2 alone.
    frame = {0, 0xA0, 0, 0xB0, 0, 0xA1, 0, 0xB1, 0, 0xC0, 0, 0xC1};
    // The first sent line A0, B0, A1, B1 splits into row 0 (A0, A1) and row 1 (B0, B1); row 2
    // arrives in image order.
    ConvertZEV6DataBIN11(frame.data(), 2, 3, 0);
    EXPECT_EQ((std::vector<uint16_t>{Pixel(frame, 0), Pixel(frame, 1), Pixel(frame, 2), Pixel(frame, 3),
                                     Pixel(frame, 4), Pixel(frame, 5)}),
              (std::vector<uint16_t>{0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xC1}));
}

TEST(OutsideConversion, RefusedArgumentsLeaveTheFrameAlone) {
    const std::vector<uint8_t> original(64, kSentinel);
    std::vector<uint8_t> frame = original;
    // Zero width, negative height, negative lead and a null buffer are each refused before any
    // byte is touched.
    for (FrameConverter convert : {ConvertZEV6DataBIN11, ConvertZEV6DataBIN22, ConvertZEV6DataBIN44}) {
        convert(frame.data(), 0, 4, 0);
        convert(frame.data(), 4, -1, 0);
        convert(frame.data(), 4, 4, -3);
        convert(nullptr, 4, 4, 0);
    }
    ConvertZEV7PRODataBIN11(nullptr);
    ConvertZEV7PRODataBIN22(nullptr);
    EXPECT_EQ(frame, original);
}

}  // namespace
