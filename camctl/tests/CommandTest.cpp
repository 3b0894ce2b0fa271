/*
 * Drives the tables from CommandCases.h through the fake transport, then checks what the tables
 * cannot: what getCameraCode and the status reads write when the transfer fails, and that a null
 * buffer or a missing transport gives 0.
 */
#include <array>

#include "camctl/ZevCam.h"
#include "camctl/tests/CommandCases.h"
#include "camctl/tests/FakeTransportFixture.h"

namespace {

using namespace celvix::camctl::testing;
using celvix::fakeusb::Kind;

using Commands = FakeTransportTest;

// Any pipe other than the control pipe is taken as an interrupt pipe; `in` picks the direction.
Kind KindOf(const WireMessage& message, bool in) {
    if (message.pipe == kControlPipe) {
        return in ? Kind::ControlIn : Kind::ControlOut;
    }
    return in ? Kind::InterruptIn : Kind::InterruptOut;
}

TEST_F(Commands, EachCommandSendsItsMessage) {
    for (const auto& c : CommandCases()) {
        SCOPED_TRACE(c.name);
        // Clears the recorded calls so Calls holds only this command's transfer.
        celvix::fakeusb::Reset();
        EXPECT_EQ(c.send("ZEV5S-0"), 1);
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].id, "ZEV5S-0");
        EXPECT_EQ(calls[0].kind, KindOf(c.expected, false));
        EXPECT_EQ(calls[0].pipe, c.expected.pipe);
        EXPECT_EQ(calls[0].requestType, c.expected.requestType);
        EXPECT_EQ(calls[0].request, c.expected.request);
        // No command here uses an index or value, so both must stay 0.
        EXPECT_EQ(calls[0].index, 0);
        EXPECT_EQ(calls[0].value, 0);
        EXPECT_EQ(calls[0].bytes, c.expected.bytes);
    }
}

TEST_F(Commands, AFailedSendIsReported) {
    for (const auto& c : CommandCases()) {
        SCOPED_TRACE(c.name);
        // Makes the command's transfer fail; the command must then report 0.
        Answer(KindOf(c.expected, false), false);
        EXPECT_EQ(c.send("ZEV5S-0"), 0);
    }
}

TEST_F(Commands, EachReadAsksForItsReport) {
    for (const auto& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        celvix::fakeusb::Reset();
        // The read's result is not checked here, only the single request it makes.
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
    // Two bytes longer than the code, so any write past ten bytes changes record[10].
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

// Only the result of getCameraStatu_Ex tells a failed read from a camera that sends 0xFF; the
// byte of the two older reads stays what it was: 0xFF for a failed read.
TEST_F(Commands, StatusReadsGiveTheByteAndTellAFailedReadByTheirResult) {
    struct Case {
        bool done;     // the transfer
        uint8_t sent;  // byte 0 of the report (a failed transfer leaves it behind)
        uint8_t result;
        uint8_t status;
    };
    const Case cases[] = {
        {true, 0x00, 1, 0x00}, {true, 0x02, 1, 0x02}, {true, 0xFF, 1, 0xFF}, {false, 0x00, 0, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + " " + std::to_string(c.sent));
        Answer(Kind::InterruptIn, c.done, {c.sent, 0x11, 0x22, 0x33});
        uint8_t status = 0xEE;
        EXPECT_EQ(getCameraStatu_Ex("ZEV5S-0", &status), c.result);
        EXPECT_EQ(status, c.status);
        // Both older reads return the byte getCameraStatu_Ex wrote, 0xFF for a failed read
        // included.
        for (auto read : {getTrigStatu, getCameraStatu}) {
            Answer(Kind::InterruptIn, c.done, {c.sent, 0x11, 0x22, 0x33});
            EXPECT_EQ(read("ZEV5S-0"), c.status);
        }
    }

    // Points the transport name at a library that does not exist, so each status read finds no
    // transport at all.
    celvix::library::SetOverride("ZEVUSB.dll", std::string("/nonexistent/libZEVUSB.so"));
    EXPECT_EQ(getTrigStatu("ZEV5S-0"), 0xFF);
    EXPECT_EQ(getCameraStatu("ZEV5S-0"), 0xFF);
    uint8_t status = 0xEE;
    EXPECT_EQ(getCameraStatu_Ex("ZEV5S-0", &status), 0);
    EXPECT_EQ(status, 0xFF);
    // Restores the fake transport for the rest of the fixture.
    celvix::library::SetOverride("ZEVUSB.dll", celvix::fakeusb::LibraryPath());

    // Nowhere to put the byte: nothing is read.
    celvix::fakeusb::Reset();
    EXPECT_EQ(getCameraStatu_Ex("ZEV5S-0", nullptr), 0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Commands, I2CWithoutAMessageSendsNothing) {
    EXPECT_EQ(sendI2C("ZEV5S-0", nullptr), 0);
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
