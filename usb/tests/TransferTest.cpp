/*
 * Tests the ZEVUSB exchange calls against a simulated ZEV5S camera running in virtual time. The
 * ControlTest fixture plugs the camera in, gives it handlers for vendor requests 0xA1 to 0xA5,
 * opens the slot and clears the transfer log. Each test then makes calls and compares the camera's
 * log (pipe, setup packet, bytes sent and requested length) with what it expects. Caller buffers
 * carry a sentinel byte past the requested length, so any overrun shows up. Failure cases set up a
 * stall, bus failure, short reply, freeze or closed slot, check that the call returns 0 within a
 * bounded wait, then reopen the slot and check that the pipes work again.
 */
#include <functional>
#include <string>
#include <vector>

#include "usb/tests/TransportFixture.h"

namespace {

using namespace celvix;
using namespace celvix::usb;
using celvix::usb::testing::Numbered;
using celvix::usb::testing::PutFrame;
using celvix::usb::testing::TransportTest;

constexpr const char* kId = "ZEV5S-0";

// Requests the camera answers whatever they carry: an OUT request takes its data stage, an IN
// request returns request + 0, request + 1, ...
class ControlTest : public TransportTest {
  protected:
    void SetUp() override {
        camera = Plug("ZEV5S");
        // The loop covers 0xA1 to 0xA5 inclusive. Any other request, such as the 0x99 in the
        // failure cases, has no handler and is expected to fail.
        for (uint8_t request = 0xA1; request <= 0xA5; ++request) {
            camera->SetVendorHandler(request,
                                     [](sim::CameraState&, const WINUSB_SETUP_PACKET& setup,
                                        std::span<uint8_t> data) -> std::optional<uint32_t> {
                                         // Bit 7 of RequestType marks a device-to-host request.
                                         // For example, request 0xA2 with 4 bytes fills the buffer
                                         // with A2 A3 A4 A5.
                                         if ((setup.RequestType & 0x80) != 0) {
                                             for (size_t i = 0; i < data.size(); ++i) {
                                                 data[i] = static_cast<uint8_t>(setup.Request + i);
                                             }
                                         }
                                         // The handler reports the full length, so every exchange
                                         // completes whole. OUT data is left untouched and shows
                                         // up only in the log.
                                         return static_cast<uint32_t>(data.size());
                                     });
        }
        ASSERT_EQ(ZEVUSB_Open(kId), 1);
        // Removes the open-time traffic from the log, so each test sees only its own transfers.
        camera->ClearLog();
    }

    std::shared_ptr<sim::SimulatedCamera> camera;
};

struct ExchangeCase {
    const char* name;
    std::function<uint8_t(uint8_t* buffer)> call;
    uint8_t pipe;
    WINUSB_SETUP_PACKET setup;  // control transfers only
    // Each sent buffer holds one trailing byte beyond the call's length (9 or 7). That byte is
    // left out of wire and must survive the call.
    std::vector<uint8_t> sent;  // the buffer before the call
    std::vector<uint8_t> wire;  // what the log shows travelling
};

TEST_F(ControlTest, EachExchangeCarriesExactlyItsSetupPacketAndData) {
    // 0x40 is a vendor OUT request and 0xC0 a vendor IN request. The _Ex calls take the index
    // before the value: vTXD_Ex(…, 0x1234, 0x5678) must put Value 0x5678 and Index 0x1234 on the
    // wire.
    const ExchangeCase cases[] = {
        {"vTXD",
         [](uint8_t* b) { return ZEVUSB_vTXD(kId, 0xA1, 3, b); },
         0x00,
         {0x40, 0xA1, 0, 0, 3},
         {1, 2, 3, 9},
         {1, 2, 3}},
        {"vTXD without data stage",
         [](uint8_t* b) { return ZEVUSB_vTXD(kId, 0xA5, 0, b); },
         0x00,
         {0x40, 0xA5, 0, 0, 0},
         {7, 7},
         {}},
        {"vRXD",
         [](uint8_t* b) { return ZEVUSB_vRXD(kId, 0xA2, 4, b); },
         0x00,
         {0xC0, 0xA2, 0, 0, 4},
         {0, 0, 0, 0, 9},
         {0xA2, 0xA3, 0xA4, 0xA5}},
        {"vTXD_Ex",
         [](uint8_t* b) { return ZEVUSB_vTXD_Ex(kId, 0xA3, 2, 0x1234, 0x5678, b); },
         0x00,
         {0x40, 0xA3, 0x5678, 0x1234, 2},
         {0x11, 0x22, 9},
         {0x11, 0x22}},
        {"vRXD_Ex",
         [](uint8_t* b) { return ZEVUSB_vRXD_Ex(kId, 0xA4, 3, 0x9ABC, 0xDEF0, b); },
         0x00,
         {0xC0, 0xA4, 0xDEF0, 0x9ABC, 3},
         {0, 0, 0, 9},
         {0xA4, 0xA5, 0xA6}},
        {"iTXD",
         [](uint8_t* b) { return ZEVUSB_iTXD(kId, 2, b); },
         kInterruptOutPipe,
         {},
         {sim::kCommandTriggerEnable, 1, 9},
         {sim::kCommandTriggerEnable, 1}},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        camera->ClearLog();
        std::vector<uint8_t> buffer = c.sent;
        ASSERT_EQ(c.call(buffer.data()), 1);
        const auto log = camera->Log();
        ASSERT_EQ(log.size(), 1u);
        const sim::TransferRecord& record = log[0];
        EXPECT_EQ(record.pipe, c.pipe);
        EXPECT_EQ(record.data, c.wire);
        // Only control transfers carry a setup packet. The iTXD case leaves setup zeroed, so its
        // RequestType of 0 also keeps it out of the IN check below.
        if (c.pipe == winusb::kControlPipe) {
            EXPECT_EQ(record.setup.RequestType, c.setup.RequestType);
            EXPECT_EQ(record.setup.Request, c.setup.Request);
            EXPECT_EQ(record.setup.Value, c.setup.Value);
            EXPECT_EQ(record.setup.Index, c.setup.Index);
            EXPECT_EQ(record.setup.Length, c.setup.Length);
        }
        // An IN exchange fills exactly its length; nothing past it is touched.
        if ((c.setup.RequestType & 0x80) != 0) {
            EXPECT_TRUE(std::equal(c.wire.begin(), c.wire.end(), buffer.begin()));
        }
        // The trailing sentinel must be unchanged for OUT and IN cases alike, which shows the call
        // used no more than its length.
        EXPECT_EQ(buffer.back(), c.sent.back());
    }
}

TEST_F(ControlTest, InterruptReadBringsTheCameraReport) {
    camera->SetInterruptReport([](const sim::CameraState&) { return std::vector<uint8_t>{5, 6, 7, 8}; });
    // The fifth byte, 0xEE, lies past the 4 bytes requested and must come back unchanged.
    uint8_t report[5] = {0, 0, 0, 0, 0xEE};
    ASSERT_EQ(ZEVUSB_iRXD(kId, 4, report), 1);
    EXPECT_EQ(std::vector<uint8_t>(report, report + 5), (std::vector<uint8_t>{5, 6, 7, 8, 0xEE}));
    const auto log = camera->Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].pipe, kInterruptInPipe);
    EXPECT_EQ(log[0].requested, 4u);

    // A board whose report is three bytes long: whole when three are asked for, short for four.
    camera->SetInterruptReport([](const sim::CameraState&) { return std::vector<uint8_t>{5, 6, 7}; });
    // A reply shorter than the requested length counts as a failure. Asking for 3 gets the whole
    // report and returns 1, while asking for 4 gets only 3 bytes and returns 0.
    EXPECT_EQ(ZEVUSB_iRXD(kId, 3, report), 1);
    EXPECT_EQ(ZEVUSB_iRXD(kId, 4, report), 0);
}

TEST_F(ControlTest, FailuresAreReportedAndNoExchangeHangs) {
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct FailureCase {
        const char* name;
        std::function<void()> arrange;
        std::function<uint8_t()> call;
        // This is the least virtual time the failing call must take. It is the control timeout for
        // a frozen camera and 0 otherwise, and every case must also finish within a further 1000
        // ms.
        uint64_t minimumWaitMs;
    };
    const FailureCase cases[] = {
        {"unknown request stalls", [] {}, [&] { return ZEVUSB_vTXD(kId, 0x99, 1, buffer); }, 0},
        {"stalled interrupt command", [&] { camera->StallNext(kInterruptOutPipe, 1); },
         [&] { return ZEVUSB_iTXD(kId, 1, buffer); }, 0},
        {"bus failure", [&] { camera->FailNext(winusb::kControlPipe, 1); },
         [&] { return ZEVUSB_vRXD(kId, 0xA2, 4, buffer); }, 0},
        {"control reply a byte short", [&] { camera->ShortenNext(winusb::kControlPipe, 1, 3); },
         [&] { return ZEVUSB_vRXD(kId, 0xA2, 4, buffer); }, 0},
        {"control reply without data", [&] { camera->ShortenNext(winusb::kControlPipe, 1, 0); },
         [&] { return ZEVUSB_vRXD_Ex(kId, 0xA4, 3, 1, 2, buffer); }, 0},
        {"interrupt report cut short", [&] { camera->ShortenNext(kInterruptInPipe, 1, 2); },
         [&] { return ZEVUSB_iRXD(kId, 4, buffer); }, 0},
        {"frozen camera, control out", [&] { camera->Freeze(); },
         [&] { return ZEVUSB_vTXD(kId, 0xA1, 2, buffer); }, winusb::kControlTimeoutMs},
        {"frozen camera, control in", [&] { camera->Freeze(); },
         [&] { return ZEVUSB_vRXD_Ex(kId, 0xA2, 2, 1, 2, buffer); }, winusb::kControlTimeoutMs},
        {"frozen camera, interrupt out", [&] { camera->Freeze(); },
         [&] { return ZEVUSB_iTXD(kId, 1, buffer); }, winusb::kControlTimeoutMs},
        {"frozen camera, interrupt in", [&] { camera->Freeze(); },
         [&] { return ZEVUSB_iRXD(kId, 4, buffer); }, winusb::kControlTimeoutMs},
        {"missing data stage", [] {}, [] { return ZEVUSB_vTXD(kId, 0xA1, 2, nullptr); }, 0},
        {"closed slot", [] { ZEVUSB_Close(kId); }, [&] { return ZEVUSB_vTXD(kId, 0xA1, 1, buffer); }, 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const uint64_t start = clock::NowMs();
        EXPECT_EQ(c.call(), 0);
        const uint64_t waited = clock::NowMs() - start;
        EXPECT_GE(waited, c.minimumWaitMs);
        EXPECT_LT(waited, c.minimumWaitMs + 1000);
        // Thaw undoes a freeze. The test expects Open to succeed whether or not the case left the
        // slot open, including after the closed-slot case.
        camera->Thaw();
        ASSERT_EQ(ZEVUSB_Open(kId), 1);
        // The pipe works again afterwards.
        EXPECT_EQ(ZEVUSB_vTXD(kId, 0xA1, 1, buffer), 1);
        EXPECT_EQ(ZEVUSB_iRXD(kId, 4, buffer), 1);
    }
}

TEST_F(ControlTest, SingleReadsTakeTheWholeSizeInOneTransfer) {
    // 1536 patterned bytes with seed 3.
    const auto frame = Numbered(3 * 512, 3);
    PutFrame(*camera, frame);
    std::vector<uint8_t> read(3 * 512);
    // 512 × 3 must travel as one bulk request for 1536 bytes, not as three 512-byte ones.
    ASSERT_EQ(ZEVUSB_readUSB2(kId, 512, 3, read.data()), 1);
    EXPECT_EQ(read, frame);

    PutFrame(*camera, frame);
    std::vector<uint8_t> package(1000);
    // Reads the first 1000 bytes of the frame as a single package.
    ASSERT_EQ(ZEVUSB_readUSB2_OnePackage3(kId, 1000, package.data()), 1);
    EXPECT_TRUE(std::equal(package.begin(), package.end(), frame.begin()));

    // Both reads must appear on bulk pipe 0x86 as single transfers of exactly the requested size.
    const auto bulk = OnPipe(*camera, 0x86);
    ASSERT_EQ(bulk.size(), 2u);
    EXPECT_EQ(bulk[0].requested, 3u * 512);
    EXPECT_EQ(bulk[1].requested, 1000u);
}

TEST_F(ControlTest, SingleReadRefusesASizeBeyondThirtyTwoBits) {
    uint8_t buffer[16] = {};
    // 65536 x 65536 is 0 in 32 bits: the read must not become a zero-length one.
    EXPECT_EQ(ZEVUSB_readUSB2(kId, 65536, 65536, buffer), 0);
    // 0xFFFFFFFF × 2 is 0x1FFFFFFFE, which truncates to 0xFFFFFFFE in 32 bits, so the call must
    // refuse it rather than issue a truncated read.
    EXPECT_EQ(ZEVUSB_readUSB2(kId, 0xFFFFFFFFu, 2, buffer), 0);
    // A null destination is refused even when the size is valid.
    EXPECT_EQ(ZEVUSB_readUSB2(kId, 16, 1, nullptr), 0);
    // None of the refused reads may reach the bulk pipe.
    EXPECT_TRUE(OnPipe(*camera, 0x86).empty());
}

}  // namespace
