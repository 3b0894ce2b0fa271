#include <array>

#include "camctl/ZevCam.h"
#include "camctl/tests/CommandCases.h"
#include "camctl/tests/FakeTransportFixture.h"

namespace {

using namespace celvix::camctl::testing;
using celvix::fakeusb::Kind;

using Commands = FakeTransportTest;

Kind KindOf(const WireMessage& message, bool in) {
    if (message.pipe == kControlPipe) {
        return in ? Kind::ControlIn : Kind::ControlOut;
    }
    return in ? Kind::InterruptIn : Kind::InterruptOut;
}

TEST_F(Commands, EachCommandSendsItsMessage) {
    for (const auto& c : CommandCases()) {
        SCOPED_TRACE(c.name);
        celvix::fakeusb::Reset();
        EXPECT_EQ(c.send("ZEV5S-0"), 1);
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].id, "ZEV5S-0");
        EXPECT_EQ(calls[0].kind, KindOf(c.expected, false));
        EXPECT_EQ(calls[0].pipe, c.expected.pipe);
        EXPECT_EQ(calls[0].requestType, c.expected.requestType);
        EXPECT_EQ(calls[0].request, c.expected.request);
        EXPECT_EQ(calls[0].index, 0);
        EXPECT_EQ(calls[0].value, 0);
        EXPECT_EQ(calls[0].bytes, c.expected.bytes);
    }
}

TEST_F(Commands, AFailedSendIsReported) {
    for (const auto& c : CommandCases()) {
        SCOPED_TRACE(c.name);
        Answer(KindOf(c.expected, false), false);
        EXPECT_EQ(c.send("ZEV5S-0"), 0);
    }
}

TEST_F(Commands, EachReadAsksForItsReport) {
    for (const auto& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        celvix::fakeusb::Reset();
        c.read("ZEV37-0");
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].id, "ZEV37-0");
        EXPECT_EQ(calls[0].pipe, c.pipe);
        EXPECT_EQ(calls[0].requestType, c.requestType);
        EXPECT_EQ(calls[0].request, c.request);
        EXPECT_EQ(calls[0].length, c.length);
    }
}

TEST_F(Commands, CameraCodeIsCopiedOrZeroedWhenTheReadFails) {
    const std::vector<uint8_t> code = {0x31, 0x0A, 3, 4, 5, 6, 7, 8, 9, 10};
    std::array<uint8_t, 12> record;
    record.fill(0xEE);
    Answer(Kind::ControlIn, true, code);
    EXPECT_EQ(getCameraCode("ZEV6S-0", record.data()), 1);
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 10), code);
    EXPECT_EQ(record[10], 0xEE);  // nothing beyond the ten bytes

    record.fill(0xEE);
    Answer(Kind::ControlIn, false, code);  // the failed transfer leaves bytes behind
    EXPECT_EQ(getCameraCode("ZEV6S-0", record.data()), 0);
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 10), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(record[10], 0xEE);

    EXPECT_EQ(getCameraCode("ZEV6S-0", nullptr), 0);
}

TEST_F(Commands, StatusReadsGiveByteZeroOrBusyWhenTheReadFails) {
    for (auto read : {getTrigStatu, getCameraStatu}) {
        Answer(Kind::InterruptIn, true, {0x00, 0x11, 0x22, 0x33});
        EXPECT_EQ(read("ZEV5S-0"), 0x00);
        Answer(Kind::InterruptIn, true, {0x02, 0, 0, 0});
        EXPECT_EQ(read("ZEV5S-0"), 0x02);
        Answer(Kind::InterruptIn, false, {0x00, 0, 0, 0});
        EXPECT_EQ(read("ZEV5S-0"), 0xFF);
        celvix::library::SetOverride("ZEVUSB.dll", std::string("/nonexistent/libZEVUSB.so"));
        EXPECT_EQ(read("ZEV5S-0"), 0xFF);
        celvix::library::SetOverride("ZEVUSB.dll", celvix::fakeusb::LibraryPath());
    }
}

TEST_F(Commands, I2CWithoutAMessageSendsNothing) {
    EXPECT_EQ(sendI2C("ZEV5S-0", nullptr), 0);
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
