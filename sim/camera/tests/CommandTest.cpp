/*
 * Exercises a SimulatedCamera end to end through a UsbHost, using the CameraTest fixture that runs
 * in virtual time. Each test opens a camera of some product and sends vendor requests and
 * interrupt commands as a host would. It then checks the camera's state, its interrupt report, the
 * bulk frame data or the host's error codes. Sleep and clock::NowMs follow the virtual clock, so
 * exposures, wheel moves and time-outs are timed exactly. Fault injection, freezing, the transfer
 * log and added handlers are driven from the camera object, while the host sees only their effect
 * on its transfers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/camera/Thermistor.h"
#include "sim/camera/tests/CameraFixture.h"

namespace {

using namespace celvix;
using namespace celvix::sim;
using sim::testing::CameraTest;

// The samples alone are 2 × 64 × 16 = 2048 bytes; with 2048-byte packets the tests below expect
// one packet, and with 512-byte packets four.
RegisterSettings SmallFrame(uint32_t exposureMs) {
    RegisterSettings r;
    r.hBin = r.vBin = 1;
    r.lineSize = 64;
    r.lineCount = 16;
    r.exposureMs = exposureMs;
    return r;
}

TEST_F(CameraTest, VendorRequestsChangeWhatTheyAddress) {
    Open("ZEV37");
    const uint8_t guide[] = {0x12, 0x34};
    ASSERT_TRUE(host->VendorOut(kRequestRegisterBlock, guide));
    // Byte 1 names register 0x35 and bytes 2–3 give its value, read high byte first as 0x0102; the
    // rest of the 19-byte block is zero.
    uint8_t i2c[19] = {0x00, 0x35, 0x01, 0x02};
    ASSERT_TRUE(host->VendorOut(kRequestSensorRegister, i2c));
    // After the leading 0x02, bytes 1–8 become the four gains as big-endian pairs: 03 04, 05 06,
    // 01 02, 03 04.
    uint8_t gains[19] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x01, 0x02, 0x03, 0x04};
    ASSERT_TRUE(host->VendorOut(kRequestSensorRegister, gains));
    const uint8_t shutter[] = {1};
    ASSERT_TRUE(host->VendorOut(kRequestShutter, shutter));
    const uint8_t slot[] = {3};
    ASSERT_TRUE(host->VendorOut(kRequestFilterWheel, slot));

    // WithState hands back the lambda's result, so every lambda passed to it returns a value, here
    // a dummy 0.
    camera->WithState([](CameraState& s) {
        EXPECT_EQ(s.guideCommand, (std::array<uint8_t, 2>{0x12, 0x34}));
        EXPECT_FALSE(s.registers.has_value());  // the guide command is no register block
        EXPECT_EQ(s.sensorRegisters.at(0x35), 0x0102);
        EXPECT_EQ(s.gains, (std::array<uint16_t, 4>{0x0304, 0x0506, 0x0102, 0x0304}));
        EXPECT_EQ(s.shutter, 1);
        return 0;
    });
    // The wheel turns three slots forward, a while per slot.
    EXPECT_EQ(camera->FilterWheelPosition(), 0);
    // Sleep advances the virtual clock, so three slot-times are exactly the move from slot 0 to
    // slot 3.
    Sleep(3 * kFilterWheelMsPerSlot);
    EXPECT_EQ(camera->FilterWheelPosition(), 3);

    // The camera code comes back, cut to the length asked for.
    camera->WithState([](CameraState& s) { return s.cameraCode[7] = 5; });
    std::vector<uint8_t> code(10);
    ULONG done = 0;
    // The reply is built from the camera's state at the time of the request, so the byte 7 set
    // just above comes back; ten bytes asked for, ten given.
    ASSERT_TRUE(host->VendorIn(kRequestCameraCode, code, &done));
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(code[0], 0x31);
    EXPECT_EQ(code[1], 0x0A);
    EXPECT_EQ(code[7], 5);
    std::vector<uint8_t> head(4);
    ASSERT_TRUE(host->VendorIn(kRequestCameraCode, head, &done));
    // A four-byte request gets four bytes: the reply is cut to the length in the setup packet.
    EXPECT_EQ(done, 4u);

    // A sensor reset forgets the sensor registers.
    ASSERT_TRUE(Command({kCommandSensorReset}));
    EXPECT_TRUE(camera->WithState([](CameraState& s) { return s.sensorRegisters.empty(); }));
}

TEST_F(CameraTest, FilterWheelTakesTheFormatOfItsModel) {
    Open("ZEV5S");
    // This model's request carries a 0x5A byte before the slot number.
    const uint8_t prefixed[] = {0x5A, 2};
    EXPECT_TRUE(host->VendorOut(kRequestFilterWheel, prefixed));
    const uint8_t beyond[] = {0x5A, 5};
    // An out-of-range slot fails the request and leaves the wheel heading for the earlier slot 2.
    EXPECT_FALSE(host->VendorOut(kRequestFilterWheel, beyond));
    // Ten slot-times are more than the move to slot 2 needs, so a move towards 5 would show if it
    // had been taken.
    Sleep(10 * kFilterWheelMsPerSlot);
    EXPECT_EQ(camera->FilterWheelPosition(), 2);
}

TEST_F(CameraTest, InterruptReportCarriesStatusAndSensorReading) {
    Open("ZEV58");
    camera->WithState([](CameraState& s) { return s.sensorTemperatureC = -10; });
    std::array<uint8_t, 4> report{};
    ULONG done = 0;
    ASSERT_TRUE(host->InterruptIn(report, &done));
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(report[0], kStatusIdle);
    // Bytes 1–2 hold the reading, high byte first, cast back to signed so that negative readings
    // compare correctly.
    auto reading = static_cast<int16_t>(report[1] << 8 | report[2]);
    EXPECT_EQ(reading, ThermistorReading(-10));

    // Busy from the start of the exposure until the frame is in memory.
    SendRegisters(SmallFrame(500), 2048);
    // The 500 ms exposure's frame is one 2048-byte packet, as the buffered count checked below
    // shows.
    ASSERT_TRUE(StartExposure());
    ASSERT_TRUE(host->InterruptIn(report));
    EXPECT_EQ(report[0], kStatusBusy);
    // 600 ms outlasts the 500 ms exposure, so the frame is in memory and the status is idle again.
    Sleep(600);
    ASSERT_TRUE(host->InterruptIn(report));
    EXPECT_EQ(report[0], kStatusIdle);
    EXPECT_EQ(camera->BufferedBytes(), 2048u);

    // A camera told to say "busy" with another byte says it while busy only.
    camera->ReportBusyAs(0xFF);
    // Settings and packet size are unchanged, so this exposure also lasts 500 ms.
    ASSERT_TRUE(StartExposure());
    ASSERT_TRUE(host->InterruptIn(report));
    EXPECT_EQ(report[0], 0xFF);
    Sleep(600);
    ASSERT_TRUE(host->InterruptIn(report));
    EXPECT_EQ(report[0], kStatusIdle);
}

TEST(Thermistor, ReadingFollowsTheSensorCurve) {
    // At 25 °C this gives 25.723 mV, so the reading is lround(25.723 / 1.024) = lround(25.12) =
    // 25, as checked below.
    EXPECT_NEAR(ThermistorMilliVolts(25), 25.723, 0.001);
    EXPECT_NEAR(ThermistorMilliVolts(-50), -1536.366, 0.001);
    // -60 °C is clamped to -50 °C and gives the same value.
    EXPECT_NEAR(ThermistorMilliVolts(-60), -1536.366, 0.001);
    EXPECT_NEAR(ThermistorMilliVolts(50), 706.736, 0.001);
    EXPECT_EQ(ThermistorReading(25), 25);
}

TEST_F(CameraTest, TriggerModeWaitsForTheTrigger) {
    Open("ZEV63");
    // With 4096-byte packets the 2048-byte frame is one packet.
    const uint32_t count = SendRegisters(SmallFrame(1000), 4096);
    ASSERT_TRUE(Command({kCommandTriggerEnable, 1}));
    ASSERT_TRUE(StartExposure());
    EXPECT_EQ(camera->Phase(), CameraPhase::WaitingForTrigger);
    std::array<uint8_t, 4> report{};
    ASSERT_TRUE(host->InterruptIn(report));
    EXPECT_EQ(report[0], kStatusWaitingForTrigger);
    // The one-second bulk probe times out because no frame comes before the trigger.
    EXPECT_TRUE(NothingLeftToRead());

    camera->Trigger();
    const uint64_t triggered = clock::NowMs();
    // Reads without a time-out wait until the 1000 ms exposure, begun at the trigger, has ended,
    // so at least 1000 virtual ms pass.
    ReadPackets(4096, count);
    EXPECT_GE(clock::NowMs() - triggered, 1000u);

    // Switched off, the next exposure starts at once.
    ASSERT_TRUE(Command({kCommandTriggerEnable, 0}));
    ASSERT_TRUE(StartExposure());
    EXPECT_EQ(camera->Phase(), CameraPhase::Exposing);
}

TEST_F(CameraTest, MemoryResetAndAbortDropFrames) {
    Open("ZEV2S");
    const uint32_t count = SendRegisters(SmallFrame(100), 1024);
    ASSERT_TRUE(StartExposure());
    // 500 ms outlasts the 100 ms exposure, so the whole frame, count packets of 1024 bytes, is in
    // memory.
    Sleep(500);
    EXPECT_EQ(camera->BufferedBytes(), static_cast<uint64_t>(count) * 1024);
    ASSERT_TRUE(Command({kCommandMemoryReset}));
    EXPECT_EQ(camera->BufferedBytes(), 0u);

    ASSERT_TRUE(StartExposure());
    // Aborting during the exposure returns the camera to idle with no frame left to read.
    ASSERT_TRUE(Command({kCommandAbort}));
    EXPECT_EQ(camera->Phase(), CameraPhase::Idle);
    EXPECT_TRUE(NothingLeftToRead());
}

// The camera has one frame memory. An unread frame, or its unread rest, is read until the next
// exposure's frame is in memory, which replaces it whole; unread frames never pile up.
TEST_F(CameraTest, TheFrameMemoryHoldsOneFrameUntilTheNextReplacesIt) {
    Open("ZEV2S");
    const uint32_t count = SendRegisters(SmallFrame(0), 512);
    // The camera buffers a frame as count whole packets, padding included.
    const uint64_t frameBytes = uint64_t{count} * 512;
    auto firstSample = [](const std::vector<uint8_t>& bytes) {
        return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    };
    ASSERT_TRUE(StartExposure());
    Sleep(100);
    std::vector<uint8_t> packet(512);
    // Reading one packet leaves the rest of the frame, three of its four 512-byte packets,
    // buffered.
    ASSERT_TRUE(host->BulkIn(BulkPipe(), packet));
    EXPECT_EQ(camera->BufferedBytes(), frameBytes - 512);

    // The next frame replaces the unread rest: never mixed into one read.
    ASSERT_TRUE(StartExposure());
    Sleep(100);
    EXPECT_EQ(camera->BufferedBytes(), frameBytes);
    // 4096 bytes is room for two frames, yet one read brings back exactly the one buffered frame,
    // the second exposure's, serial 2.
    std::vector<uint8_t> whole(4096);
    ULONG done = 0;
    ASSERT_TRUE(host->BulkIn(BulkPipe(), whole, &done));
    EXPECT_EQ(done, frameBytes);
    EXPECT_EQ(firstSample(whole), PatternValue(2, 0));

    // Twenty unread exposures hold one frame, the last.
    for (int i = 0; i < 20; ++i) {
        // Each 0 ms exposure finishes within the 100 ms sleep and replaces the frame before it.
        ASSERT_TRUE(StartExposure());
        Sleep(100);
    }
    EXPECT_EQ(camera->BufferedBytes(), frameBytes);
    // Reading count packets drains the last exposure's frame and leaves nothing behind.
    EXPECT_EQ(firstSample(ReadPackets(512, count)), PatternValue(camera->FrameSerial(), 0));
    EXPECT_EQ(camera->BufferedBytes(), 0u);

    // While the next exposure runs, the unread frame is still there to be read.
    ASSERT_TRUE(StartExposure());
    Sleep(100);
    const uint32_t kept = camera->FrameSerial();
    // The frame size is the same at 1000 ms, so count still holds; the frame of serial `kept`
    // stays readable while this exposure runs.
    SendRegisters(SmallFrame(1000), 512);
    ASSERT_TRUE(StartExposure());
    // The first reads get the kept frame; the next ones wait, with no time-out, until the 1000 ms
    // exposure's frame, serial kept + 1, is in memory.
    EXPECT_EQ(firstSample(ReadPackets(512, count)), PatternValue(kept, 0));
    EXPECT_EQ(firstSample(ReadPackets(512, count)), PatternValue(kept + 1, 0));
}

TEST_F(CameraTest, InjectedFaultsHitTheNextTransfersOfTheirPipe) {
    Open("ZEV76");
    std::array<uint8_t, 4> report{};

    // The next two reads of pipe 0x81 stall and the third goes through.
    camera->StallNext(0x81, 2);
    EXPECT_FALSE(host->InterruptIn(report));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_FALSE(host->InterruptIn(report));
    EXPECT_TRUE(host->InterruptIn(report));

    // One failed control transfer, which the host sees as ERROR_IO_DEVICE.
    camera->FailNext(winusb::kControlPipe, 1);
    const uint8_t shutter[] = {1};
    EXPECT_FALSE(host->VendorOut(kRequestShutter, shutter));
    EXPECT_EQ(GetLastError(), ERROR_IO_DEVICE);
    EXPECT_TRUE(host->VendorOut(kRequestShutter, shutter));

    // Cut-off replies: done, but with fewer bytes; what they do not reach is left alone.
    camera->ShortenNext(0x81, 2, 2);
    // After ShortenNext the next two interrupt reads end after 2 bytes, so report[2] keeps its
    // 0xEE fill; the third read brings all 4.
    for (int read = 0; read < 3; ++read) {
        SCOPED_TRACE(read);
        report.fill(0xEE);
        ULONG done = 0;
        ASSERT_TRUE(host->InterruptIn(report, &done));
        EXPECT_EQ(done, read < 2 ? 2u : 4u);
        EXPECT_EQ(report[2] == 0xEE, read < 2);
    }
    // A single control reply of zero bytes counts as success and leaves the buffer untouched.
    camera->ShortenNext(winusb::kControlPipe, 1, 0);
    std::array<uint8_t, 10> code{};
    code.fill(0xEE);
    ULONG codeBytes = 0;
    ASSERT_TRUE(host->VendorIn(kRequestCameraCode, code, &codeBytes));
    EXPECT_EQ(codeBytes, 0u);
    EXPECT_EQ(code[0], 0xEE);
    ASSERT_TRUE(host->VendorIn(kRequestCameraCode, code, &codeBytes));
    EXPECT_EQ(codeBytes, 10u);
    EXPECT_EQ(code[0], 0x31);

    // Garbage in place of the first packet, the rest intact.
    const uint32_t count = SendRegisters(SmallFrame(0), 512);
    // Only the next bulk transfer is garbled; the packets after it are intact.
    camera->GarbleNext(BulkPipe(), 1);
    ASSERT_TRUE(StartExposure());
    std::vector<uint8_t> frame = ReadPackets(512, count);
    int matching = 0;
    // The first 512-byte packet holds samples 0–255; up to seven may match the pattern by chance.
    for (size_t k = 0; k < 256; ++k) {
        matching += static_cast<uint16_t>(frame[2 * k] << 8 | frame[2 * k + 1]) ==
                    PatternValue(camera->FrameSerial(), k);
    }
    EXPECT_LT(matching, 8);
    // Byte 512 starts sample 256, the first sample of the intact second packet.
    EXPECT_EQ(static_cast<uint16_t>(frame[512] << 8 | frame[513]), PatternValue(camera->FrameSerial(), 256));

    // A short frame ends early; the rest never comes.
    camera->ShortenNextFrame(700);
    ASSERT_TRUE(StartExposure());
    std::vector<uint8_t> packet(512);
    ULONG done = 0;
    ASSERT_TRUE(host->BulkIn(BulkPipe(), packet, &done));
    EXPECT_EQ(done, 512u);
    ASSERT_TRUE(host->BulkIn(BulkPipe(), packet, &done));
    // The 700 bytes come as one full 512-byte packet and then 700 − 512 = 188 bytes.
    EXPECT_EQ(done, 188u);
    EXPECT_TRUE(NothingLeftToRead());
}

TEST_F(CameraTest, FrozenCameraAnswersNothingUntilThawed) {
    Open("ZEV89");
    camera->Freeze();
    const uint64_t start = clock::NowMs();
    std::array<uint8_t, 10> code{};
    EXPECT_FALSE(host->VendorIn(kRequestCameraCode, code));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    // The failed request took exactly the control time-out in virtual time.
    EXPECT_EQ(clock::NowMs() - start, winusb::kControlTimeoutMs);
    // An interrupt command times out the same way while the camera is frozen.
    EXPECT_FALSE(Command({kCommandForceStop}));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    camera->Thaw();
    EXPECT_TRUE(host->VendorIn(kRequestCameraCode, code));

    // Unplugging cures it.
    camera->Freeze();
    ASSERT_TRUE(camera->Detach());
    camera->Attach();
    // A fresh host opens the reattached device; the frozen state did not survive the detach.
    host = std::make_unique<UsbHost>(camera->Profile().interfaceClass);
    EXPECT_TRUE(host->VendorIn(kRequestCameraCode, code));
}

TEST_F(CameraTest, LogRecordsEveryTransferWithTimePipeRequestAndBytes) {
    Open("ZEV5S");
    camera->ClearLog();
    // 250 virtual ms set the first transfer's start time apart from the moment of the clear.
    Sleep(250);
    const uint64_t sentAt = clock::NowMs();
    const uint8_t start[] = {kExposureStartByte};
    ASSERT_TRUE(host->VendorOut(kRequestExposureStart, start));
    ASSERT_TRUE(Command({kCommandTriggerEnable, 1}));
    std::array<uint8_t, 4> report{};
    ASSERT_TRUE(host->InterruptIn(report));
    EXPECT_FALSE(Command({0x42}));

    auto log = camera->Log();
    // Four transfers make four entries; the failed one is logged too.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].startMs, sentAt);
    EXPECT_EQ(log[0].pipe, winusb::kControlPipe);
    EXPECT_EQ(log[0].setup.RequestType, 0x40);
    EXPECT_EQ(log[0].setup.Request, kRequestExposureStart);
    EXPECT_EQ(log[0].setup.Length, 1);
    EXPECT_EQ(log[0].data, std::vector<uint8_t>{100});
    EXPECT_EQ(log[1].pipe, 0x01);
    EXPECT_EQ(log[1].request, kCommandTriggerEnable);
    // The command's first byte is logged as the request and also stays in the data.
    EXPECT_EQ(log[1].data, (std::vector<uint8_t>{0xFE, 0x01}));
    EXPECT_EQ(log[1].transferred, 2u);
    EXPECT_EQ(log[2].pipe, 0x81);
    EXPECT_EQ(log[2].data, std::vector<uint8_t>(report.begin(), report.end()));
    // The unknown one-byte command 0x42 stalls, and its entry keeps that status along with the
    // byte.
    EXPECT_EQ(log[3].status, winusb::TransferStatus::Stall);
    EXPECT_EQ(log[3].data, std::vector<uint8_t>{0x42});
}

TEST_F(CameraTest, HandlersCanBeAddedWithoutChangingTheCamera) {
    Open("ZEV7P");
    int targets = 0;
    // Handles two-byte commands that start with 0x01 and adds their second byte, 20 below.
    camera->SetInterruptHandler(0x01, 2, [&](CameraState&, std::span<const uint8_t> command) {
        targets += command[1];
        return true;
    });
    // Answers vendor request 0xC3 by filling the whole buffer and reporting its length.
    camera->SetVendorHandler(0xC3, [](CameraState&, const WINUSB_SETUP_PACKET&, std::span<uint8_t> data) {
        std::fill(data.begin(), data.end(), 0x77);
        return std::optional<uint32_t>(static_cast<uint32_t>(data.size()));
    });
    // Replaces the interrupt report with three bytes, the last being the camera's status byte.
    camera->SetInterruptReport([](const CameraState& s) {
        return std::vector<uint8_t>{0x27, 0x10, s.StatusByte()};
    });

    EXPECT_TRUE(Command({0x01, 20}));
    EXPECT_TRUE(Command({kCommandSensorReset}));  // the one-byte command is still the camera's
    EXPECT_EQ(targets, 20);
    std::vector<uint8_t> status(10);
    ASSERT_TRUE(host->VendorIn(0xC3, status));
    EXPECT_EQ(status[9], 0x77);
    std::array<uint8_t, 4> report{};
    ULONG done = 0;
    ASSERT_TRUE(host->InterruptIn(report, &done));
    // The report is as long as the replacement, 3 bytes, not the 4 that the buffer holds.
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(report[0], 0x27);
}

}  // namespace
