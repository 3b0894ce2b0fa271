// Frames of the simulated cameras, read over the simulated USB transfers as the program reads
// them, through the conversion the program calls: the pattern image comes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "models/outside/ZEV6DLL.h"
#include "models/outside/ZEV7PRODLL.h"
#include "models/tests/Frames.h"
#include "models/zev34/ZEV34DLL.h"
#include "models/zev52/ZEV52DLL.h"
#include "models/zev6l/ZEV6LDLL.h"
#include "sim/camera/FrameContent.h"
#include "sim/camera/tests/CameraFixture.h"

namespace {

using namespace celvix::sim;

// Describes one capture: the product to open, the register values to send, the packet size used
// for the reads, the conversion the program calls, and the size of the image it must leave.
struct CameraCall {
    std::string name;
    const char* productId;
    uint8_t hBin, vBin;
    uint16_t lineSize, lineCount, lead;
    uint16_t reg19;
    uint32_t packetSize;
    std::function<void(uint8_t*)> convert;
    uint32_t width, height;
    // ZEV34 frames lose column 0 of every other row to the pairing: compare from column 1.
    uint32_t firstColumn = 0;
};

// CameraTest supplies Open, SendRegisters, StartExposure, ReadPackets and camera; the parameter
// supplies the capture.
class SimulatedFrame : public celvix::sim::testing::CameraTest,
                       public ::testing::WithParamInterface<CameraCall> {};

TEST_P(SimulatedFrame, ConvertsToThePatternImage) {
    const CameraCall& c = GetParam();
    Open(c.productId);
    RegisterSettings r;
    r.exposureMs = 10;
    r.hBin = c.hBin;
    r.vBin = c.vBin;
    r.lineSize = c.lineSize;
    r.lineCount = c.lineCount;
    r.leadPixels = c.lead;
    r.reg19 = c.reg19;
    r.readoutSpeed = 1;
    // The returned count is the number of packets read back below. The order matters: open the
    // product, send the registers, start the exposure, then read.
    const uint32_t count = SendRegisters(r, c.packetSize);
    ASSERT_TRUE(StartExposure());
    const std::vector<uint8_t> read = ReadPackets(c.packetSize, count);
    // Stops before conversion if any earlier step recorded a failure, so a broken transfer is not
    // reported as wrong pixels.
    ASSERT_FALSE(HasFailure());
    // The strip conversions turn all their rows, more than a focus transfer fills: the frame
    // lands in a buffer of the program's size.
    std::vector<uint8_t>& frame = celvix::testing::FrameBuffer(celvix::testing::kCaptureBytes);
    // Only the bytes read are copied. The rest of the capture-sized buffer keeps what FrameBuffer
    // put there, which the strip conversions also turn.
    std::copy(read.begin(), read.end(), frame.begin());
    c.convert(frame.data());

    // The frame serial ties the expected pattern to the frame just read.
    const Image expected = RenderPattern(c.width, c.height, camera->FrameSerial());
    size_t wrong = 0;
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = c.firstColumn; x < c.width; ++x) {
            uint16_t got;
            // memcpy reads the converted word in host order without assuming the address is
            // aligned.
            std::memcpy(&got, frame.data() + 2 * (size_t{y} * c.width + x), 2);
            // Every mismatch is counted, but only the first five are reported.
            if (got != expected.At(x, y) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got << ", expected "
                              << expected.At(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

CameraCall Call(std::string name, const char* productId, uint8_t hBin, uint8_t vBin, uint16_t lineSize,
                uint16_t lineCount, uint16_t lead, uint32_t packetSize, std::function<void(uint8_t*)> convert,
                uint32_t width, uint32_t height) {
    // reg19 starts at 0 and firstColumn keeps its default; Calls changes both afterwards where
    // needed.
    return {std::move(name), productId,          hBin,  vBin,  lineSize, lineCount, lead, 0,
            packetSize,      std::move(convert), width, height};
}

std::vector<CameraCall> Calls() {
    std::vector<CameraCall> calls = {
        Call(
            "ZEV6L capture 1x1", "ZEV6L", 1, 1, 3328, 2030, 1200, 26624,
            [](uint8_t* f) { ConvertZEV6LDataBIN11(f, 3328, 2030, 1200); }, 3328, 2030),
        Call(
            "ZEV6L capture 4x4", "ZEV6L", 2, 4, 1664, 508, 0, 1690624,
            [](uint8_t* f) { ConvertZEV6LDataBIN44(f, 832, 508, 0); }, 832, 508),
        Call(
            "ZEV52 preview", "ZEV52", 1, 4, 3328, 1170, 1190, 33280,
            [](uint8_t* f) { ConvertZEV52DataBIN44(f, 1190); }, 832, 1160),
        Call(
            "ZEV52 capture 2x2", "ZEV52", 1, 2, 3328, 2340, 1190, 33280,
            [](uint8_t* f) { ConvertZEV52DataBIN22(f, 1190); }, 1664, 2320),
        Call(
            "ZEV52 focus", "ZEV52", 1, 99, 3328, 100, 0, 332800,
            [](uint8_t* f) { ConvertZEV52DataFocus(f, 0); }, 1664, 200),
        Call(
            "ZEV34 capture 2x2", "ZEV34", 1, 2, 2816, 1982, 1190, 28160,
            [](uint8_t* f) { ConvertZEV34DataBIN22(f, 1190); }, 1408, 1970),
        Call(
            "ZEV34 focus", "ZEV34", 1, 99, 2816, 100, 0, 281600,
            [](uint8_t* f) { ConvertZEV34DataFocus(f, 0); }, 1408, 200),
        Call(
            "ZEV6 capture 1x1", "ZEV6S", 1, 1, 6656, 1015, 2500, 26624,
            [](uint8_t* f) { ConvertZEV6DataBIN11(f, 3328, 2030, 2500); }, 3328, 2030),
        Call(
            "ZEV6PRO preview", "ZEV6P", 2, 2, 3120, 507, 0, 3164160,
            [](uint8_t* f) { ConvertZEV6DataBIN44(f, 780, 507, 0); }, 780, 507),
        Call(
            "ZEV6 capture 2x2", "ZEV6S", 2, 1, 3328, 1015, 2300, 26624,
            [](uint8_t* f) { ConvertZEV6DataBIN22(f, 1664, 1015, 2300); }, 1664, 1015),
        Call(
            "VRN4P capture 4x4", "VRN4P", 2, 4, 720, 263, 0, 94720,
            [](uint8_t* f) { ConvertZEV6DataBIN22(f, 360, 263, 0); }, 360, 263),
        Call(
            "ZEV4E capture 4x4", "ZEV4E", 2, 4, 720, 263, 0, 94720,
            [](uint8_t* f) { ConvertZEV6DataBIN22(f, 360, 263, 0); }, 360, 263),
        Call(
            "ZEV7 capture 1x1", "ZEV7S", 1, 1, 800, 596, 0, 954368,
            [](uint8_t* f) { ConvertZEV7PRODataBIN11(f); }, 800, 596),
        Call(
            "ZEV7PRO preview", "ZEV7P", 2, 2, 400, 298, 0, 238592,
            [](uint8_t* f) { ConvertZEV7PRODataBIN22(f); }, 400, 298),
    };
    // The ZEV7's focus frame is interlaced (register 19 set) and goes through the two-field conversion.
    CameraCall focus = Call(
        "ZEV7 focus", "ZEV7S", 1, 1, 800, 596, 0, 953856,
        [](uint8_t* f) { ConvertZEV6LDataBIN11(f, 800, 596, 0); }, 800, 596);
    // Register 19 is set only for this call, after Call has built it with 0.
    focus.reg19 = 1;
    calls.push_back(focus);
    for (CameraCall& call : calls) {
        // Only the two ZEV34 calls, capture 2x2 and focus, skip column 0 in the comparison.
        if (call.name.starts_with("ZEV34")) {
            call.firstColumn = 1;
        }
    }
    return calls;
}

// Keeps only alphanumeric characters so the name is a valid test name, e.g. "ZEV52 capture 2x2"
// becomes ZEV52capture2x2.
INSTANTIATE_TEST_SUITE_P(Cameras, SimulatedFrame, ::testing::ValuesIn(Calls()), [](const auto& info) {
    std::string name;
    for (char ch : info.param.name) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            name += ch;
        }
    }
    return name;
});

}  // namespace
