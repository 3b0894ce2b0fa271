/*
 * Checks the 64-byte register block that sendRegisterZEVTECNew and sendRegisterZEVTECOld send as
 * one ControlOut request 0xB5, together with the packet count and fill they compute. The tests
 * cover field placement against a golden block, the packet rule, refusal of frames the fields
 * cannot carry, exposure clamping, the two nibbles of byte 53, and outputs on a failed send.
 * RegisterBlockSend::Send resets the fake, makes one call and returns its result, outputs and the
 * recorded block.
 */
#include <array>

#include "camctl/ZevCam.h"
#include "camctl/tests/FakeTransportFixture.h"

namespace {

using celvix::camctl::testing::FakeTransportTest;
using celvix::fakeusb::Kind;

using RegisterBlock = FakeTransportTest;

using SendRegister = uint8_t (*)(const char*, CcdSettings, uint32_t, uint32_t*, uint32_t*);

// Every field differs from every other, so a swapped or shifted field shows.
CcdSettings DistinctSettings() {
    CcdSettings s{};
    s.Gain = 0x11;
    s.Offset = 0x12;
    s.Exposure = 0x00131415;
    s.HBin = 0x16;
    s.VBin = 0x17;
    s.LineSize = 0x0A0B;
    s.LineCount = 0x0C0D;
    s.SkipTop = 0x1819;
    s.SkipBottom = 0x1A1B;
    s.Reg15 = 0x1C1D;
    s.Reg19 = 0x1E1F;
    s.Reg22 = 0x20;
    s.Reg32 = 0x21;
    s.ReadoutSpeed = 0x22;
    s.Reg35 = 0x23;
    s.ShortExposure = 0x24;
    s.Reg37 = 0x25;
    s.Clamp = 0x26;
    s.Reg42 = 0x27;
    s.Reg46 = 0x28;
    s.LeadPixels = 0x2E2F;
    s.ShutterMode = 0x29;
    s.Reg52 = 0x2A;
    s.Reg58 = 0x2B;
    s.FineTone = 0x2C2D;
    s.Reg63 = 0x30;
    s.MotorHeating = 0x31;
    s.Reg53High = 0x35;
    s.Reg57 = 0x32;
    return s;
}

// 2 x 2571 x 3085 + 2 x 11823 = 15,886,716 bytes in packets of 51,200: 311 packets, 36,484 bytes
// short; new fill 18,242 + 16 = 18,258 (0x4752), old fill 36,484 (0x8E84).
const std::array<uint8_t, 64> kGoldenNewBlock = {
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x0A, 0x0B, 0x0C, 0x0D, 0x18, 0x19, 0x1A, 0x1B, 0x1C,  // 0-15
    0x1D, 0x47, 0x52, 0x1E, 0x1F, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x2D, 0x00,  // 16-31
    0x21, 0x22, 0x00, 0x23, 0x24, 0x25, 0x26, 0x00, 0x00, 0x00, 0x27, 0x00, 0x00, 0x00, 0x28, 0x2E,  // 32-47
    0x2F, 0x00, 0x00, 0x29, 0x2A, 0x51, 0x00, 0x00, 0x00, 0x32, 0x2B, 0x00, 0x00, 0x00, 0x00, 0x30,  // 48-63
};

struct Sent {
    uint8_t result;
    uint32_t packetCount;
    uint32_t packetPatch;
    std::vector<uint8_t> block;  // empty when nothing was sent
};

class RegisterBlockSend : public RegisterBlock {
  protected:
    Sent Send(SendRegister send, const CcdSettings& settings, uint32_t packetSize) {
        celvix::fakeusb::Reset();
        // Outputs start at a value no case expects, so a send that writes nothing shows; refused
        // sends must overwrite them with 0.
        Sent sent{0, 0xDEADBEEF, 0xDEADBEEF, {}};
        sent.result = send("ZEV5S-0", settings, packetSize, &sent.packetCount, &sent.packetPatch);
        auto calls = Calls();
        // A refused send records no call, which leaves block empty.
        if (!calls.empty()) {
            EXPECT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].kind, Kind::ControlOut);
            EXPECT_EQ(calls[0].request, 0xB5);
            sent.block = calls[0].bytes;
        }
        return sent;
    }
};

TEST_F(RegisterBlockSend, GoldenBlockOfBothLayouts) {
    Sent fresh = Send(sendRegisterZEVTECNew, DistinctSettings(), 51200);
    EXPECT_EQ(fresh.result, 1);
    EXPECT_EQ(fresh.packetCount, 311u);
    EXPECT_EQ(fresh.packetPatch, 18258u);
    EXPECT_EQ(fresh.block, std::vector<uint8_t>(kGoldenNewBlock.begin(), kGoldenNewBlock.end()));

    // The old layout differs only in the fill, bytes 17-18.
    Sent old = Send(sendRegisterZEVTECOld, DistinctSettings(), 51200);
    EXPECT_EQ(old.result, 1);
    EXPECT_EQ(old.packetCount, 311u);
    EXPECT_EQ(old.packetPatch, 36484u);
    std::vector<uint8_t> expected(kGoldenNewBlock.begin(), kGoldenNewBlock.end());
    expected[17] = 0x8E;
    expected[18] = 0x84;
    EXPECT_EQ(old.block, expected);
}

// The cases follow one rule. Frame bytes = 2 x LineSize x LineCount + 2 x LeadPixels, and count =
// bytes rounded up to whole packets. The shortfall is count x packetSize - bytes; the old fill is
// the shortfall, the new fill half of it, rounded down, plus 16. E.g. 800 x 100 gives 160,000
// bytes, 4 packets of 51,200, a shortfall of 44,800 and a new fill of 22,416.
TEST_F(RegisterBlockSend, PacketRule) {
    struct Case {
        const char* name;
        uint16_t lineSize, lineCount, lead;
        uint32_t packetSize;
        uint32_t count, patchNew, patchOld;
    } cases[] = {
        {"no bytes", 0, 100, 0, 512, 0, 16, 0},
        {"exactly one packet", 256, 1, 0, 512, 1, 16, 0},
        {"two packets and two bytes", 513, 1, 0, 512, 3, (512 - 2) / 2 + 16, 512 - 2},
        {"800 x 100 in 51200", 800, 100, 0, 51200, 4, 22416, 44800},
        {"lead pixels only", 0, 0, 1190, 33280, 1, (33280 - 2380) / 2 + 16, 33280 - 2380},
        {"3328 x 1170 with 1190 lead in 33280", 3328, 1170, 1190, 33280, 235, 15466, 30900},
        {"3584 x 2574 in 7168", 3584, 2574, 0, 7168, 2574, 16, 0},
        {"odd packet, odd shortfall", 1, 1, 0, 7, 1, 5 / 2 + 16, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CcdSettings settings = DistinctSettings();
        settings.LineSize = c.lineSize;
        settings.LineCount = c.lineCount;
        settings.LeadPixels = c.lead;
        Sent fresh = Send(sendRegisterZEVTECNew, settings, c.packetSize);
        EXPECT_EQ(fresh.packetCount, c.count);
        EXPECT_EQ(fresh.packetPatch, c.patchNew);
        ASSERT_EQ(fresh.block.size(), 64u);
        // The fill sits big-endian in bytes 17-18, high byte first.
        EXPECT_EQ(fresh.block[17] << 8 | fresh.block[18], c.patchNew);
        Sent old = Send(sendRegisterZEVTECOld, settings, c.packetSize);
        EXPECT_EQ(old.packetCount, c.count);
        EXPECT_EQ(old.packetPatch, c.patchOld);
        ASSERT_EQ(old.block.size(), 64u);
        EXPECT_EQ(old.block[17] << 8 | old.block[18], c.patchOld);
    }
}

// Frames the transfer or the fill field cannot describe are refused before anything is sent.
TEST_F(RegisterBlockSend, RefusesWhatTheFieldsCannotCarry) {
    // The cases probe packet size 0, a frame or a packet-rounded frame above UINT32_MAX, and a
    // fill above 65535. E.g. 2 x 65535 x 32768 = 4,294,901,760 bytes fits, but in 1,048,576-byte
    // packets it rounds up to 4096 packets, exactly 2^32. In 262,140-byte packets it is exactly
    // 16,384 packets and is accepted.
    struct Case {
        const char* name;
        uint16_t lineSize, lineCount, lead;
        uint32_t packetSize;
        bool refusedNew, refusedOld;
    } cases[] = {
        {"packet size 0", 800, 100, 0, 0, true, true},
        {"frame beyond 32 bits", 65535, 65535, 0, 512, true, true},
        {"padding beyond 32 bits", 65535, 32768, 0, 1048576, true, true},
        {"largest 32-bit frame", 65535, 32768, 0, 65535 * 4, false, false},
        {"old fill beyond 16 bits", 1, 1, 0, 70000, false, true},
        {"new fill beyond 16 bits", 1, 1, 0, 200000, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CcdSettings settings = DistinctSettings();
        settings.LineSize = c.lineSize;
        settings.LineCount = c.lineCount;
        settings.LeadPixels = c.lead;
        // The same settings go to both layouts because they refuse at different limits. 2 bytes in
        // a 70,000-byte packet leave an old fill of 69,998, too large, while the new one is 34,999
        // + 16 = 35,015.
        for (auto [send, refused] : {std::pair<SendRegister, bool>{sendRegisterZEVTECNew, c.refusedNew},
                                     std::pair<SendRegister, bool>{sendRegisterZEVTECOld, c.refusedOld}}) {
            Sent sent = Send(send, settings, c.packetSize);
            if (refused) {
                EXPECT_EQ(sent.result, 0);
                // A refusal writes 0 to both outputs and sends nothing.
                EXPECT_EQ(sent.packetCount, 0u);
                EXPECT_EQ(sent.packetPatch, 0u);
                EXPECT_TRUE(sent.block.empty());
            } else {
                EXPECT_EQ(sent.result, 1);
                EXPECT_EQ(sent.block.size(), 64u);
                // Accepted frames keep count times packet size within 32 bits.
                EXPECT_LE(uint64_t{sent.packetCount} * c.packetSize, uint64_t{UINT32_MAX});
            }
        }
    }
}

// Exposure goes big-endian into bytes 2-4. Anything above 0xFFFFFF becomes 0xFFFFFF rather than
// being truncated, so 0x01000000 gives FF FF FF, not 00 00 00.
TEST_F(RegisterBlockSend, ExposureTakesThreeBytesAndIsClampedAboveThem) {
    struct Case {
        uint32_t exposure;
        std::array<uint8_t, 3> bytes;
    } cases[] = {
        {0x00020304, {0x02, 0x03, 0x04}}, {0, {0, 0, 0}},
        {0x00FFFFFF, {0xFF, 0xFF, 0xFF}}, {0x01000000, {0xFF, 0xFF, 0xFF}},
        {0x01020304, {0xFF, 0xFF, 0xFF}}, {0xFFFFFFFF, {0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposure);
        CcdSettings settings = DistinctSettings();
        settings.Exposure = c.exposure;
        Sent sent = Send(sendRegisterZEVTECNew, settings, 51200);
        ASSERT_EQ(sent.block.size(), 64u);
        EXPECT_EQ((std::array<uint8_t, 3>{sent.block[2], sent.block[3], sent.block[4]}), c.bytes);
        EXPECT_EQ(sent.block[1], 0x12);  // the neighbours stay in place
        EXPECT_EQ(sent.block[5], 0x16);
    }
}

// Byte 53 takes the low nibble of MotorHeating and, above it, the low nibble of Reg53High: 0xA7
// and 0x3C give 0xC7, and the upper nibble of 0x12 is dropped.
TEST_F(RegisterBlockSend, Byte53CarriesTwoNibbles) {
    struct Case {
        uint8_t motorHeating, reg53High, byte53;
    } cases[] = {{2, 0, 0x02}, {0x12, 0, 0x02}, {0, 0x1F, 0xF0}, {0xA7, 0x3C, 0xC7}};
    for (const auto& c : cases) {
        CcdSettings settings = DistinctSettings();
        settings.MotorHeating = c.motorHeating;
        settings.Reg53High = c.reg53High;
        Sent sent = Send(sendRegisterZEVTECOld, settings, 51200);
        ASSERT_EQ(sent.block.size(), 64u);
        EXPECT_EQ(sent.block[53], c.byte53);
    }
}

TEST_F(RegisterBlockSend, OutputsAreWrittenAlsoWhenTheSendFails) {
    // The scripted failure is used up by the first ControlOut; the second send finds the queue
    // empty and succeeds.
    Answer(Kind::ControlOut, false);
    uint32_t count = 0, patch = 0;
    EXPECT_EQ(sendRegisterZEVTECNew("ZEV5S-0", DistinctSettings(), 51200, &count, &patch), 0);
    EXPECT_EQ(count, 311u);
    EXPECT_EQ(patch, 18258u);
    // Without places for the outputs the block still goes out.
    EXPECT_EQ(sendRegisterZEVTECOld("ZEV5S-0", DistinctSettings(), 51200, nullptr, nullptr), 1);
    // Both sends reached the transport, the second even with null output pointers.
    EXPECT_EQ(Calls().size(), 2u);
}

}  // namespace
