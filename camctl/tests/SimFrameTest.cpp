// Register block, exposure start and frame read through ZEVCAM, against simulated cameras.

#include <algorithm>
#include <functional>

#include "camctl/tests/CommandCases.h"
#include "camctl/tests/SimCameraFixture.h"
#include "sim/camera/FrameContent.h"

namespace {

using namespace celvix;
using namespace celvix::camctl::testing;

using FramesFromCamera = SimCameraTest;

// Every buffer starts filled with this byte, so any byte the read leaves alone still holds it. The
// kGuard bytes past the last packet must keep it.
constexpr uint8_t kStale = 0xA5;  // what the program's buffer held before the read
constexpr size_t kGuard = 64;

// The caller gives the geometry with unit binning; the other fields are fixed nonzero values
// shared by the frame tests.
CcdSettings FrameSettings(uint16_t lineSize, uint16_t lineCount, uint16_t leadPixels) {
    CcdSettings s{};
    s.Gain = 12;
    s.Offset = 40;
    s.Exposure = 150;
    s.HBin = 1;
    s.VBin = 1;
    s.LineSize = lineSize;
    s.LineCount = lineCount;
    s.Reg32 = 1;
    s.ReadoutSpeed = 1;
    s.LeadPixels = leadPixels;
    s.Reg58 = 100;
    return s;
}

// The pattern frame `serial` as the camera sends it: lead samples, then the image line after
// line, big-endian on the old layout and little-endian on the new one.
std::vector<uint8_t> ExpectedFrame(const CcdSettings& s, uint32_t serial, bool littleEndian) {
    // Lead samples come first, then the image, at two bytes each. For example, 640 x 120 with 32
    // lead samples is 76,832 samples, or 153,664 bytes.
    const size_t samples = s.LeadPixels + size_t{s.LineSize} * s.LineCount;
    std::vector<uint8_t> bytes(2 * samples);
    for (size_t k = 0; k < samples; ++k) {
        const uint16_t value = k < s.LeadPixels ? sim::LeadValue(serial, static_cast<uint32_t>(k))
                                                : sim::PatternValue(serial, k - s.LeadPixels);
        // For example, the value 0x1234 becomes 12 34 on the old layout and 34 12 on the new one.
        bytes[2 * k + (littleEndian ? 1 : 0)] = static_cast<uint8_t>(value >> 8);
        bytes[2 * k + (littleEndian ? 0 : 1)] = static_cast<uint8_t>(value);
    }
    return bytes;
}

// Both register layouts receive the same settings and must decode them to the same fields. The
// payload must also equal the expected block re-encoded, byte for byte.
TEST_F(FramesFromCamera, RegisterBlockArrivesAsTheCameraDecodesIt) {
    // Every field differs from every other, so a swapped or shifted field shows.
    CcdSettings s{};
    s.Gain = 0x11;
    s.Offset = 0x12;
    s.Exposure = 0x00131415;
    s.HBin = 0x16;
    s.VBin = 0x17;
    s.LineSize = 0x0118;
    s.LineCount = 0x0119;
    s.SkipTop = 0x011A;
    s.SkipBottom = 0x011B;
    s.Reg15 = 0x011C;
    s.Reg19 = 0x011D;
    s.Reg22 = 0x1E;
    s.Reg32 = 0x1F;
    s.ReadoutSpeed = 0x20;
    s.Reg35 = 0x21;
    s.ShortExposure = 0x22;
    s.Reg37 = 0x23;
    s.Clamp = 0x24;
    s.Reg42 = 0x25;
    s.Reg46 = 0x26;
    s.LeadPixels = 0x0127;
    s.ShutterMode = 0x28;
    s.Reg52 = 0x29;
    s.Reg58 = 0x2A;
    s.FineTone = 0x012B;
    s.Reg63 = 0x2C;
    // 0x1D has a high nibble set, so keeping only four bits shows up as 0x0D.
    s.MotorHeating = 0x1D;
    s.Reg53High = 0x2E;
    s.Reg57 = 0x2F;

    sim::RegisterSettings expected;
    expected.gain = 0x11;
    expected.offset = 0x12;
    expected.exposureMs = 0x131415;
    expected.hBin = 0x16;
    expected.vBin = 0x17;
    expected.lineSize = 0x0118;
    expected.lineCount = 0x0119;
    expected.skipTop = 0x011A;
    expected.skipBottom = 0x011B;
    expected.reg15 = 0x011C;
    expected.reg19 = 0x011D;
    expected.reg22 = 0x1E;
    expected.fineTone = 0x012B;
    expected.reg32 = 0x1F;
    expected.readoutSpeed = 0x20;
    expected.reg35 = 0x21;
    expected.shortExposure = 0x22;
    expected.reg37 = 0x23;
    expected.clamp = 0x24;
    expected.reg42 = 0x25;
    expected.reg46 = 0x26;
    expected.leadPixels = 0x0127;
    expected.shutterMode = 0x28;
    expected.reg52 = 0x29;
    expected.motorHeating = 0x0D;  // four bits each
    expected.reg53High = 0x0E;
    expected.reg57 = 0x2F;
    expected.reg58 = 0x2A;
    expected.reg63 = 0x2C;

    // Both senders share one signature. The new one goes to ZEV5S and the old one to ZEV52, and
    // each must decode to the same expected fields.
    struct Variant {
        const char* product;
        decltype(&sendRegisterZEVTECNew) send;
    } variants[] = {{"ZEV5S", sendRegisterZEVTECNew}, {"ZEV52", sendRegisterZEVTECOld}};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.product);
        auto camera = Plug(v.product);
        uint32_t count = 0, patch = 0;
        const std::string id = std::string(v.product) + "-0";
        ASSERT_EQ(v.send(id.c_str(), s, 65536, &count, &patch), 1);
        // The packet patch is whatever the library computed, so it is copied in before the
        // comparison rather than fixed in advance.
        expected.packetPatch = static_cast<uint16_t>(patch);
        EXPECT_EQ(camera->Registers(), expected);
        // Bytes without a field arrive as zero.
        auto log = camera->Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].setup.Request, sim::kRequestRegisterBlock);
        const auto block = expected.Encode();
        EXPECT_EQ(log[0].data, std::vector<uint8_t>(block.begin(), block.end()));
        winusb::DetachAll();
    }
}

// register block -> beginVideo -> readUSB2B(PacketSize, PacketCount), twice in a row: each frame
// arrives whole, in place, and nothing of it is left in the camera for the next one.
TEST_F(FramesFromCamera, FrameReadTakesExactlyTheFrame) {
    // Packet counts are the frame bytes rounded up to whole packets. ZEV2S needs 160,128 bytes, so
    // it takes four packets of 51,200 with the last one padded. ZEV58's 100,200 bytes fill five
    // packets of 20,040 exactly.
    struct Case {
        const char* name;
        const char* product;
        uint16_t lineSize, lineCount, leadPixels;
        uint32_t packetSize;
        uint32_t packets;
    } cases[] = {
        {"new layout, last packet padded", "ZEV5S", 640, 120, 32, 51200, 4},
        {"new layout, whole packets", "ZEV58", 500, 100, 100, 20040, 5},
        {"old layout, last packet padded", "ZEV2S", 800, 100, 64, 51200, 4},
        {"old layout, whole packets", "ZEV5L", 300, 64, 192, 4848, 8},
        {"old layout, one packet", "VRN9P", 100, 10, 16, 4096, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto camera = Plug(c.product);
        const std::string id = std::string(c.product) + "-0";
        // The layout picks both the sender and the byte order of the expected frame.
        const bool newLayout = camera->Profile().layout == sim::RegisterLayout::New;
        const auto send = newLayout ? sendRegisterZEVTECNew : sendRegisterZEVTECOld;
        const CcdSettings settings = FrameSettings(c.lineSize, c.lineCount, c.leadPixels);
        uint32_t count = 0, patch = 0;
        ASSERT_EQ(send(id.c_str(), settings, c.packetSize, &count, &patch), 1);
        ASSERT_EQ(count, c.packets);

        // A second frame in a row shows that the first left nothing behind in the camera. Each
        // frame uses its own serial, taken after beginVideo.
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            camera->ClearLog();
            ASSERT_EQ(beginVideo(id.c_str()), 1);
            const uint32_t serial = camera->FrameSerial();
            const size_t packetBytes = size_t{count} * c.packetSize;
            std::vector<uint8_t> buffer(packetBytes + kGuard, kStale);
            // Starting at -1 shows that the read wrote the progress; it must end at the last
            // packet index, count - 1.
            int32_t progress = -1;
            ASSERT_EQ(readUSB2B(id.c_str(), c.packetSize, count, buffer.data(), &progress), 1);
            EXPECT_EQ(progress, static_cast<int32_t>(count) - 1);

            const std::vector<uint8_t> expected = ExpectedFrame(settings, serial, newLayout);
            ASSERT_LE(expected.size(), packetBytes);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin())) << "frame differs";
            // Only zeros may appear between the frame's end and the last packet's end, for example
            // 51,136 bytes in the padded ZEV5S case.
            EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<ptrdiff_t>(expected.size()),
                                    buffer.begin() + static_cast<ptrdiff_t>(packetBytes),
                                    [](uint8_t b) { return b == 0; }))
                << "padding differs";
            EXPECT_TRUE(std::all_of(buffer.end() - kGuard, buffer.end(), [](uint8_t b) {
                return b == kStale;
            })) << "bytes past the last packet were written";

            EXPECT_EQ(camera->BufferedBytes(), 0u) << "bytes left unread";
            EXPECT_EQ(camera->Phase(), sim::CameraPhase::Idle);
            const auto reads = OnPipe(*camera, camera->Profile().bulkInPipe);
            // There must be one bulk read per packet, each asked for and given a whole packet.
            ASSERT_EQ(reads.size(), count);
            for (const auto& read : reads) {
                EXPECT_EQ(read.requested, c.packetSize);
                EXPECT_EQ(read.transferred, c.packetSize);
            }
        }
        winusb::DetachAll();
    }
}

// The single-read pass-throughs take the frame in one bulk read of the size asked for.
TEST_F(FramesFromCamera, SingleReadsTakeTheFrameInOneTransfer) {
    // 256 x 16 with 8 lead samples is 8,208 bytes, so 2,048-byte packets give five.
    auto camera = Plug("ZEV2S");
    const char* id = "ZEV2S-0";
    const CcdSettings settings = FrameSettings(256, 16, 8);
    uint32_t count = 0, patch = 0;
    ASSERT_EQ(sendRegisterZEVTECOld(id, settings, 2048, &count, &patch), 1);
    ASSERT_EQ(count, 5u);

    // readUSB2 gets the packet size and count separately, yet it must still make a single transfer
    // of count x 2048 bytes.
    struct Read {
        const char* name;
        std::function<uint8_t(uint8_t*)> read;
    } reads[] = {
        {"readUSB2_OnePackage3", [&](uint8_t* b) { return readUSB2_OnePackage3(id, count * 2048, b); }},
        {"readUSB2", [&](uint8_t* b) { return readUSB2(id, 2048, count, b); }},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        camera->ClearLog();
        ASSERT_EQ(beginVideo(id), 1);
        // There is no guard here; only the frame bytes are compared.
        std::vector<uint8_t> buffer(count * 2048, kStale);
        ASSERT_EQ(r.read(buffer.data()), 1);
        const auto expected = ExpectedFrame(settings, camera->FrameSerial(), false);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
        const auto bulk = OnPipe(*camera, camera->Profile().bulkInPipe);
        ASSERT_EQ(bulk.size(), 1u);
        EXPECT_EQ(bulk[0].requested, count * 2048);
        EXPECT_EQ(bulk[0].transferred, count * 2048);
        EXPECT_EQ(camera->BufferedBytes(), 0u);
    }
}

}  // namespace
