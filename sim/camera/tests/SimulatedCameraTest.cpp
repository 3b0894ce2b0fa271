/*
 * Drives simulated cameras through the fixture's USB host and checks what the host can read back.
 * The tests cover frames delivered in whole packets for both register layouts, padding and byte
 * decoding of the register block, a force stop that ends a long exposure, stalls on malformed
 * requests, and camera state that survives a reopen but not a detach. Sample and Frame are shared
 * helpers: Frame fills in settings, and Sample reads samples out of the received bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/camera/tests/CameraFixture.h"

namespace {

using namespace celvix;
using namespace celvix::sim;
using sim::testing::CameraTest;

// Reads the 16-bit sample at position index from two consecutive bytes. For example, bytes 0x12
// 0x34 give 0x1234 when big-endian and 0x3412 when little-endian.
uint16_t Sample(const std::vector<uint8_t>& bytes, size_t index, bool bigEndian) {
    uint8_t first = bytes[2 * index], second = bytes[2 * index + 1];
    return static_cast<uint16_t>(bigEndian ? first << 8 | second : second << 8 | first);
}

// Settings for a frame at binning 1 with fixed gain, offset, reg32 and reg58. Fields that are not
// assigned keep their defaults, including skipTop, skipBottom and packetPatch.
RegisterSettings Frame(uint16_t lineSize, uint16_t lineCount, uint16_t lead, uint32_t exposureMs,
                       uint8_t speed = 0) {
    RegisterSettings r;
    r.gain = 20;
    r.offset = 100;
    r.exposureMs = exposureMs;
    r.hBin = 1;
    r.vBin = 1;
    r.lineSize = lineSize;
    r.lineCount = lineCount;
    r.readoutSpeed = speed;
    r.leadPixels = lead;
    r.reg32 = 1;
    r.reg58 = 100;
    return r;
}

// One delivery case: the product, the number of lead samples sent before the image, and the byte
// order of the samples.
struct DeliveryCase {
    const char* productId;
    uint16_t lead;
    bool bigEndian;
};

class FrameDelivery : public CameraTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(FrameDelivery, DeliversExactlyTheFrameInWholePacketsAndNothingMore) {
    const DeliveryCase& c = GetParam();
    Open(c.productId);
    const uint32_t packetSize = 51200;
    const RegisterSettings r = Frame(800, 100, c.lead, 2000, 1);
    const uint32_t count = SendRegisters(r, packetSize);
    // 800 × 100 samples plus the lead take 160,000 + 2 × lead bytes. With lead 0 or 37 that
    // exceeds three packets of 51,200 bytes (153,600) but fits in four (204,800).
    ASSERT_EQ(count, 4u);

    ASSERT_TRUE(StartExposure());
    // The serial is read after the start, because it seeds the expected lead and pattern values of
    // this frame.
    const uint32_t serial = camera->FrameSerial();
    const uint64_t started = clock::NowMs();
    std::vector<uint8_t> frame = ReadPackets(packetSize, count);
    ASSERT_FALSE(HasFailure());

    // Lead samples, the image line after line, then the fill up to the last packet's end.
    for (uint32_t i = 0; i < c.lead; ++i) {
        ASSERT_EQ(Sample(frame, i, c.bigEndian), LeadValue(serial, i)) << "lead sample " << i;
    }
    const size_t pixels = 800 * 100;
    for (size_t k = 0; k < pixels; ++k) {
        ASSERT_EQ(Sample(frame, c.lead + k, c.bigEndian), PatternValue(serial, k)) << "pixel " << k;
    }
    // Everything after the lead and the image, up to the end of the fourth packet, must be zero
    // fill.
    EXPECT_TRUE(std::all_of(frame.begin() + static_cast<std::ptrdiff_t>(2 * (c.lead + pixels)), frame.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(camera->BufferedBytes(), 0u);
    EXPECT_TRUE(NothingLeftToRead());

    // The data came after the exposure and the readout at high speed.
    camera->WithState([&](CameraState& s) {
        // The data must arrive no earlier than the 2,000 ms exposure plus the readout time that
        // the camera state computes for these settings at speed 1.
        EXPECT_GE(clock::NowMs() - started, 2000 + s.ReadoutMs(r));
        return 0;
    });

    // The other bulk address is not the camera's.
    std::vector<uint8_t> probe(16);
    EXPECT_FALSE(host->BulkIn(BulkPipe() == 0x82 ? 0x86 : 0x82, probe));
}

// ZEV5S is checked little-endian with no lead, and ZEV2S big-endian with 37 lead samples. Each
// case is named after its product id.
INSTANTIATE_TEST_SUITE_P(Layouts, FrameDelivery,
                         ::testing::Values(DeliveryCase{"ZEV5S", 0, false}, DeliveryCase{"ZEV2S", 37, true}),
                         [](const auto& info) { return std::string(info.param.productId); });

TEST(RegisterBlock, NewLayoutPadsInSamplesOldLayoutInBytes) {
    // Worked example: 800 × 100 pixels in packets of 51200 bytes leave 44800 bytes to fill,
    // sent as 22416 (new) or 44800 (old).
    RegisterSettings r = Frame(800, 100, 0, 0);
    // In the new layout the expectations fit (packetPatch − 16) × 2 bytes, so 22,416 gives 44,800
    // and 16 gives 0. The old layout takes the value as bytes. A patch of 0 gives 0 in both
    // layouts.
    r.packetPatch = 22416;
    EXPECT_EQ(r.PaddingBytes(RegisterLayout::New), 44800u);
    r.packetPatch = 44800;
    EXPECT_EQ(r.PaddingBytes(RegisterLayout::Old), 44800u);
    r.packetPatch = 16;
    EXPECT_EQ(r.PaddingBytes(RegisterLayout::New), 0u);
    r.packetPatch = 0;
    EXPECT_EQ(r.PaddingBytes(RegisterLayout::Old), 0u);
    EXPECT_EQ(r.PaddingBytes(RegisterLayout::New), 0u);
}

// Multi-byte fields are big-endian. The three exposure bytes 0x01 0x11 0x70 make 0x011170, which
// is 70,000.
TEST(RegisterBlock, FieldsAreDecodedFromTheirBytesMostSignificantFirst) {
    std::array<uint8_t, kRegisterBlockSize> block{};
    auto put16 = [&](size_t at, uint16_t v) {
        block[at] = static_cast<uint8_t>(v >> 8);
        block[at + 1] = static_cast<uint8_t>(v);
    };
    block[0] = 63;
    block[1] = 120;
    block[2] = 0x01, block[3] = 0x11, block[4] = 0x70;  // 70,000 ms
    block[5] = 2;
    block[6] = 99;
    put16(7, 3328);
    put16(9, 200);
    put16(11, 800);
    put16(13, 170);
    put16(15, 1);
    put16(17, 22416);
    put16(19, 7);
    block[22] = 5;
    put16(29, 0x1234);
    block[32] = 1;
    block[33] = 2;
    block[36] = 1;
    block[38] = 1;
    block[46] = 30;
    put16(47, 1190);
    block[51] = 1;
    // Byte 53 carries two fields: its high nibble 5 decodes to reg53High and its low nibble 2 to
    // motorHeating.
    block[53] = 0x52;
    block[57] = 9;
    block[58] = 100;
    block[63] = 4;
    RegisterSettings r = RegisterSettings::Decode(block);
    EXPECT_EQ(r.gain, 63);
    EXPECT_EQ(r.offset, 120);
    EXPECT_EQ(r.exposureMs, 70'000u);
    EXPECT_EQ(r.hBin, 2);
    EXPECT_EQ(r.vBin, 99);
    EXPECT_EQ(r.lineSize, 3328);
    EXPECT_EQ(r.lineCount, 200);
    EXPECT_EQ(r.skipTop, 800);
    EXPECT_EQ(r.skipBottom, 170);
    EXPECT_EQ(r.reg15, 1);
    EXPECT_EQ(r.packetPatch, 22416);
    EXPECT_EQ(r.reg19, 7);
    EXPECT_EQ(r.reg22, 5);
    EXPECT_EQ(r.fineTone, 0x1234);
    EXPECT_EQ(r.reg32, 1);
    EXPECT_EQ(r.readoutSpeed, 2);
    EXPECT_EQ(r.shortExposure, 1);
    EXPECT_EQ(r.clamp, 1);
    EXPECT_EQ(r.reg46, 30);
    EXPECT_EQ(r.leadPixels, 1190);
    EXPECT_EQ(r.shutterMode, 1);
    EXPECT_EQ(r.reg53High, 5);
    EXPECT_EQ(r.motorHeating, 2);
    EXPECT_EQ(r.reg57, 9);
    EXPECT_EQ(r.reg58, 100);
    EXPECT_EQ(r.reg63, 4);
    // Encoding must give back the identical block, so bytes that no field uses stay zero.
    EXPECT_EQ(r.Encode(), block);
}

TEST_F(CameraTest, ForceStopEndsALongExposureAndTheFrameStillComes) {
    Open("ZEV6L");
    const uint32_t packetSize = 26624;
    // The exposure is one hour, and the lead takes 1,120 samples.
    const uint32_t count = SendRegisters(Frame(1664, 50, 1120, 3'600'000), packetSize);
    ASSERT_TRUE(StartExposure());
    const uint64_t started = clock::NowMs();
    std::array<uint8_t, 4> report{};
    ASSERT_TRUE(host->InterruptIn(report));
    EXPECT_EQ(report[0], kStatusBusy);

    Sleep(10'000);
    ASSERT_TRUE(Command({kCommandForceStop}));
    std::vector<uint8_t> frame = ReadPackets(packetSize, count);
    // The force stop after 10 s cuts the hour short, so the whole frame must arrive within 11 s of
    // the start.
    EXPECT_LT(clock::NowMs() - started, 11'000u);
    // The first image sample follows the 1,120 lead samples and must carry the pattern value of
    // pixel 0.
    EXPECT_EQ(Sample(frame, 1120, true), PatternValue(camera->FrameSerial(), 0));
    EXPECT_TRUE(NothingLeftToRead());
    ASSERT_TRUE(host->InterruptIn(report));
    EXPECT_EQ(report[0], kStatusIdle);
}

// Each request must fail with ERROR_GEN_FAILURE and leave exactly one logged transfer with Stall
// status. The log is cleared before each case, so that entry belongs to that case alone.
TEST_F(CameraTest, UnknownOrMalformedRequestsStall) {
    Open("ZEV5S");
    struct Case {
        const char* what;
        std::function<bool()> send;
    };
    const std::vector<uint8_t> one{1}, five(5), eighteen(18);
    std::vector<uint8_t> i2cUnknown(19);
    i2cUnknown[0] = 0x01;
    const std::vector<uint8_t> wrongStart{99}, singleWheel{3};
    const Case cases[] = {
        {"unknown vendor request", [&] { return host->VendorOut(0xAA, one); }},
        {"exposure start read from the camera",
         [&] {
             std::vector<uint8_t> in(1);
             return host->VendorIn(kRequestExposureStart, in);
         }},
        {"exposure start with another byte",
         [&] { return host->VendorOut(kRequestExposureStart, wrongStart); }},
        {"register block of 5 bytes", [&] { return host->VendorOut(kRequestRegisterBlock, five); }},
        {"sensor message of 18 bytes", [&] { return host->VendorOut(kRequestSensorRegister, eighteen); }},
        {"unknown sensor sub-command", [&] { return host->VendorOut(kRequestSensorRegister, i2cUnknown); }},
        {"wheel command in the other format",
         [&] { return host->VendorOut(kRequestFilterWheel, singleWheel); }},
        {"standard request",
         [&] {
             std::vector<uint8_t> status(2);
             // A standard device-to-host request with bRequest 0 and a length of 2, which is the
             // USB GET_STATUS form.
             WINUSB_SETUP_PACKET setup{0x80, 0x00, 0, 0, 2};
             ULONG done = 0;
             return WinUsb_ControlTransfer(host->Interface(), setup, status.data(), 2, &done, nullptr) != 0;
         }},
        {"unknown interrupt command", [&] { return Command({0x77}); }},
        {"force stop byte with a second byte",
         [&] {
             return Command({0x00, 0x00});
         }},
        {"trigger command without its argument", [&] { return Command({kCommandTriggerEnable}); }},
        {"empty interrupt command", [&] { return Command({}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera->ClearLog();
        EXPECT_FALSE(c.send());
        EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
        auto log = camera->Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].status, winusb::TransferStatus::Stall);
    }
    // Nothing of it changed the camera, and the pipes work on.
    EXPECT_FALSE(camera->Registers().has_value());
    EXPECT_EQ(camera->FrameSerial(), 0u);
    EXPECT_TRUE(Command({kCommandTriggerEnable, 0}));
}

TEST_F(CameraTest, StateSurvivesCloseAndReopenButNotUnplugging) {
    Open("ZEV52");
    const uint32_t packetSize = 33280;
    const RegisterSettings r = Frame(3328, 20, 1190, 100);
    const uint32_t count = SendRegisters(r, packetSize);
    ASSERT_TRUE(StartExposure());
    // One second covers the 100 ms exposure and its readout.
    Sleep(1000);  // the frame is in memory now

    // The program reopens the camera every two seconds; the frame and the settings stay.
    for (int reopen = 0; reopen < 3; ++reopen) {
        // Each new UsbHost opens the camera's interface class afresh, while the camera object
        // itself stays attached.
        host = std::make_unique<UsbHost>(camera->Profile().interfaceClass);
        ASSERT_TRUE(host->IsOpen());
    }
    std::vector<uint8_t> frame = ReadPackets(packetSize, count);
    // The frame held through the reopens is serial 1, and the next exposure gives serial 2.
    // Settings sent before the reopens still apply to both frames.
    EXPECT_EQ(Sample(frame, 1190, true), PatternValue(1, 0));
    ASSERT_TRUE(StartExposure());
    frame = ReadPackets(packetSize, count);
    EXPECT_EQ(Sample(frame, 1190, true), PatternValue(2, 0));
    ASSERT_TRUE(camera->Registers().has_value());
    EXPECT_EQ(camera->Registers()->lineSize, 3328);

    // Unplugged, it forgets.
    ASSERT_TRUE(camera->Detach());
    // Detaching and attaching again discards the stored register block.
    ASSERT_NE(camera->Attach(), winusb::kNoDevice);
    EXPECT_FALSE(camera->Registers().has_value());
}

}  // namespace
