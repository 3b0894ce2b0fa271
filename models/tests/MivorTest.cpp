/*
 * Tests the Mivor exports end to end. A fixture attaches a simulated camera, opens it through
 * ZEVCAM and clears its transfer log, so each test sees only the transfers its own calls cause;
 * afterwards it closes the camera and detaches every device. Command tests compare the last logged
 * transfer with the expected bytes. The frame tests call the two-field conversions on small
 * hand-built buffers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "camctl/ZevCam.h"
#include "models/mivor/mivorDLL.h"
#include "platform/win/Clock.h"
#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/SimulatedCamera.h"

namespace {

using namespace celvix;

// The Mivor library drives a camera through ZEVCAM and the transport; a simulated camera logs
// what arrives.
class MivorCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        camera = sim::SimulatedCamera::Create("ZEV5S");
        ASSERT_TRUE(camera);
        ASSERT_NE(camera->Attach(), winusb::kNoDevice);
        ASSERT_EQ(openCamera(kId), 1);
        // The open itself logs transfers; clearing them keeps them from matching in LastOn.
        camera->ClearLog();
    }
    void TearDown() override {
        closeCamera(kId);
        winusb::DetachAll();
    }

    // The bytes of the last transfer that reached the camera on a pipe (control: with the request).
    std::vector<uint8_t> LastOn(uint8_t pipe, uint8_t request) const {
        std::vector<uint8_t> data;
        for (const sim::TransferRecord& record : camera->Log()) {
            // Only control transfers are told apart by request; on other pipes the request is
            // ignored.
            if (record.pipe == pipe && (pipe != winusb::kControlPipe || record.request == request)) {
                data = record.data;
            }
        }
        // Empty when nothing matched, so a message that never went out fails the comparison.
        return data;
    }

    static constexpr const char* kId = "ZEV5S-0";
    clock::VirtualTimeScope time{1'000'000};
    std::shared_ptr<sim::SimulatedCamera> camera;
};

// Each one-byte register holds its own block position (Reg32 = 0x20 = 32, Reg58 = 0x3A = 58). The
// struct order differs from the block order, so a field written to the wrong byte shows.
constexpr MivorSettings kSettings{0x0102, 0x0304, 0x20, 0x24, 0x3A, 0x21, 0x2A, 0x3C, 0x3D, 0x3B};

std::vector<uint8_t> ExpectedBlock(uint8_t first) {
    std::vector<uint8_t> block(64, 0);
    block[0] = first;
    block[7] = 0x01, block[8] = 0x02, block[17] = 0x03, block[18] = 0x04;
    block[32] = 0x20, block[33] = 0x21, block[36] = 0x24, block[42] = 0x2A;
    block[58] = 0x3A, block[59] = 0x3B, block[60] = 0x3C, block[61] = 0x3D;
    return block;
}

TEST_F(MivorCommands, RegisterBlockByVendorRequestAndByInterrupt) {
    EXPECT_EQ(sendRegisterMivor(kId, kSettings), 1);
    EXPECT_EQ(LastOn(winusb::kControlPipe, 0xB5), ExpectedBlock(0));
    setMivorRegister_INT(kId, kSettings);
    // Interrupt messages are read from pipe 0x01, where the request argument plays no part.
    EXPECT_EQ(LastOn(0x01, 0), ExpectedBlock(0x08));
}

TEST_F(MivorCommands, InterruptMessages) {
    struct Case {
        const char* name;
        std::function<uint8_t()> send;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"gain", [] { return setMivorGain_INT(kId, 0x1234); }, {0x02, 0x12, 0x34}},
        {"digital gain", [] { return setMivorDigitalGain_INT(kId, 0x56); }, {0x06, 0x56}},
        {"white balance", [] { return setMivorWB_INT(kId, 1, 2, 3, 4); }, {0x03, 1, 2, 3, 4}},
        {"exposure", [] { return setMivorExp_INT(kId, 70'000); }, {0x04, 0x01, 0x11, 0x70}},
        {"longest exposure", [] { return setMivorExp_INT(kId, 0x00FFFFFF); }, {0x04, 0xFF, 0xFF, 0xFF}},
        // 2^24 ms would lose its top bit and go out as 0 ms: sent as the longest instead.
        {"exposure past 24 bits", [] { return setMivorExp_INT(kId, 0x01000000); }, {0x04, 0xFF, 0xFF, 0xFF}},
        {"live exposure", [] { return setMivorLiveExp_INT(kId, 0xABCD); }, {0x05, 0xAB, 0xCD}},
        {"clock", [] { return setMivorClockADJ_INT(kId, 9, 8); }, {0x07, 9, 8}},
        {"clock, long form", [] { return setMivorClockADJ2_INT(kId, 5, 6, 7, 8); }, {0x07, 0, 0, 5, 6, 7, 8}},
        {"trigger", [] { return setMivorTrigEnable_INT(kId, 1); }, {0xFE, 1}},
        {"guider", [] { return setMivorGuider_INT(kId, 3, 0x0102); }, {0x09, 3, 0x01, 0x02}},
        {"guider off", [] { return setDisableGuider_INT(kId); }, {0xFD}},
    };
    for (const Case& c : cases) {
        c.send();
        EXPECT_EQ(LastOn(0x01, 0), c.bytes) << c.name;
    }
}

TEST_F(MivorCommands, AbsentCameraFails) {
    // An id with no open camera: both the interrupt path and the vendor-request path return 0.
    EXPECT_EQ(setMivorGain_INT("ZEV6L-0", 1), 0);
    EXPECT_EQ(sendRegisterMivor("ZEV6L-0", kSettings), 0);
}

TEST(MivorTwoFields, EightBitLinesAfterTheLead) {
    // Lead of one 16-bit word: two bytes x0, x1.
    std::vector<uint8_t> frame{0xE0, 0xE1, 10, 11, 12, 13, 14, 15};
    // Width 3 bytes, height 2, and a skip of 1 word (2 bytes). The six line bytes move to the
    // front, and the last two bytes keep their old values 14 and 15.
    convertTwoFieldCCD8BIT(frame.data(), 3, 2, 1);
    EXPECT_EQ(frame, (std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 14, 15}));
}

TEST(MivorTwoFields, SixteenBitLinesKeepTheirByteOrder) {
    // Sent: lines 0 and 2 of the image, then 1 and 3; one word of lead.
    std::vector<uint16_t> frame{0xEEEE, 0x0A00, 0x0A01, 0x0C00, 0x0C01, 0x0B00, 0x0B01, 0x0D00, 0x0D01};
    convertTwoFieldCCD14BIT(frame.data(), 2, 4, 1);
    EXPECT_EQ(std::vector<uint16_t>(frame.begin(), frame.begin() + 8),
              (std::vector<uint16_t>{0x0A00, 0x0A01, 0x0B00, 0x0B01, 0x0C00, 0x0C01, 0x0D00, 0x0D01}));
    // An odd height: the first field has the extra line.
    std::vector<uint16_t> odd{1, 1, 3, 3, 2, 2};
    convertTwoFieldCCD14BIT(odd.data(), 2, 3, 0);
    EXPECT_EQ(odd, (std::vector<uint16_t>{1, 1, 2, 2, 3, 3}));
    // A null buffer or a zero width is refused, and the frame converted above is left as it was.
    convertTwoFieldCCD14BIT(nullptr, 2, 3, 0);
    convertTwoFieldCCD14BIT(odd.data(), 0, 3, 0);
    convertTwoFieldCCD8BIT(nullptr, 2, 3, 0);
    EXPECT_EQ(odd, (std::vector<uint16_t>{1, 1, 2, 2, 3, 3}));
}

}  // namespace
