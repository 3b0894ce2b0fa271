// Every command and read of ZEVCAM, as a simulated camera receives it through the transport.

#include <map>

#include "camctl/tests/CommandCases.h"
#include "camctl/tests/SimCameraFixture.h"

namespace {

using namespace celvix;
using namespace celvix::camctl::testing;

using CommandsOnCamera = SimCameraTest;

// A camera that understands the call: the filter wheel and the cooler boards need a camera that
// has them; everything else goes to a ZEV5S.
const sim::ProductProfile& CameraFor(const std::string& call) {
    // Calls that need a filter wheel or a TKB4 board map to a product that has one. The names must
    // be ones FindProfile knows, because its result is dereferenced without a check.
    static const std::map<std::string, const char*> products = {
        {"setColorWheelNEW", "ZEV37"},
        {"setTKB4", "ZEV7P"},
        {"setTKB4_TargetTemp_Interrupt", "ZEV7P"},
        {"getTKB4", "ZEV7P"},
        {"getTKB4_CurrentTemp_Interrupt", "ZEV7P"},
    };
    // TKB5 calls are matched before the map because no product has that board. They get the
    // fixture's ZEV52 profile with a TKB5 cooler, so their id is still ZEV52-0.
    if (call == "setTKB5" || call == "getTKB5") {
        return Tkb5Profile();
    }
    auto product = products.find(call);
    // Any call not in the map falls back to ZEV5S; for example, setTKB4 gets a ZEV7P while setGain
    // gets a ZEV5S.
    return *sim::FindProfile(product != products.end() ? product->second : "ZEV5S");
}

TEST_F(CommandsOnCamera, EachCommandArrivesAsItsMessage) {
    for (const CommandCase& c : CommandCases()) {
        SCOPED_TRACE(c.name);
        const sim::ProductProfile& profile = CameraFor(c.name);
        auto camera = Plug(profile);
        const std::string id = IdOf(profile);
        // Plug cleared the log after opening, so the single record checked below is this command
        // alone.
        EXPECT_EQ(c.send(id.c_str()), 1) << "the camera did not take it";

        auto log = camera->Log();
        // ASSERT ends the whole test at the first case that makes no transfer or several, since
        // log[0] needs exactly one.
        ASSERT_EQ(log.size(), 1u);
        const sim::TransferRecord& record = log[0];
        EXPECT_EQ(record.pipe, c.expected.pipe);
        EXPECT_EQ(record.data, c.expected.bytes);
        EXPECT_EQ(record.transferred, c.expected.bytes.size());
        EXPECT_EQ(record.status, winusb::TransferStatus::Ok);
        // Only control transfers carry a setup packet; value and index must be zero and Length
        // must equal the payload size.
        if (c.expected.pipe == kControlPipe) {
            EXPECT_EQ(record.setup.RequestType, c.expected.requestType);
            EXPECT_EQ(record.setup.Request, c.expected.request);
            EXPECT_EQ(record.setup.Value, 0);
            EXPECT_EQ(record.setup.Index, 0);
            EXPECT_EQ(record.setup.Length, c.expected.bytes.size());
        }

        // A transfer the camera refuses is reported as failed.
        camera->StallNext(c.expected.pipe, 1);
        EXPECT_EQ(c.send(id.c_str()), 0);
        // Detaching every device lets the next case plug a camera of its own.
        winusb::DetachAll();
    }
}

TEST_F(CommandsOnCamera, EachReadAsksForItsReport) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        const sim::ProductProfile& profile = CameraFor(c.name);
        auto camera = Plug(profile);
        // The returned values are not checked here, only the request the camera saw.
        c.read(IdOf(profile).c_str());

        auto log = camera->Log();
        ASSERT_EQ(log.size(), 1u);
        const sim::TransferRecord& record = log[0];
        EXPECT_EQ(record.pipe, c.pipe);
        EXPECT_EQ(record.requested, c.length);
        EXPECT_EQ(record.status, winusb::TransferStatus::Ok);
        EXPECT_GT(record.transferred, 0u);
        if (c.pipe == kControlPipe) {
            EXPECT_EQ(record.setup.RequestType, c.requestType);
            EXPECT_EQ(record.setup.Request, c.request);
            EXPECT_EQ(record.setup.Value, 0);
            EXPECT_EQ(record.setup.Index, 0);
            EXPECT_EQ(record.setup.Length, c.length);
        }
        winusb::DetachAll();
    }
}

TEST_F(CommandsOnCamera, AReplyShorterThanItsReportIsAFailedRead) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        const sim::ProductProfile& profile = CameraFor(c.name);
        auto camera = Plug(profile);
        const std::string id = IdOf(profile);
        camera->FailNext(c.pipe, 1);
        const std::vector<double> failed = c.read(id.c_str());
        // Replies cut to nothing, to half, and to all but one byte must all give the failure
        // values; a 64-byte report, for example, is tried with 0, 32 and 63 bytes.
        for (uint32_t kept : {uint32_t{0}, c.length / 2, c.length - 1}) {
            SCOPED_TRACE(kept);
            camera->ShortenNext(c.pipe, 1, kept);
            EXPECT_EQ(c.read(id.c_str()), failed);
        }
        // Without this unaltered read, a read that always returned the failure values would pass
        // the loop above.
        EXPECT_NE(c.read(id.c_str()), failed) << "a whole report is a reading";
        winusb::DetachAll();
    }
}

TEST_F(CommandsOnCamera, CommandsChangeTheCamera) {
    auto camera = Plug("ZEV37");
    const char* id = "ZEV37-0";
    ASSERT_EQ(setGain(id, 0x0102, 0x0304, 0x0506), 1);
    ASSERT_EQ(W_I2C_MICRON(id, 0x2B, 0x1234), 1);
    ASSERT_EQ(sendGuideCommand(id, 0x21, 0x43), 1);
    ASSERT_EQ(Shutter(id, 1), 1);
    ASSERT_EQ(setColorWheelNEW(id, 3), 1);
    ASSERT_EQ(setTrigEnable_INT(id, 1), 1);
    camera->WithState([](sim::CameraState& s) {
        // setGain's second argument is expected in slots 0 and 3, its third in slot 1 and its
        // first in slot 2.
        EXPECT_EQ(s.gains, (std::array<uint16_t, 4>{0x0304, 0x0506, 0x0102, 0x0304}));
        EXPECT_EQ(s.sensorRegisters.at(0x2B), 0x1234);
        EXPECT_EQ(s.guideCommand, (std::array<uint8_t, 2>{0x21, 0x43}));
        EXPECT_FALSE(s.registers.has_value());
        EXPECT_EQ(s.shutter, 1);
        EXPECT_TRUE(s.triggerEnabled);
        // WithState hands back the lambda's result, so even a lambda used only for checks returns
        // a value.
        return 0;
    });
    // Sleep runs on the fixture's virtual clock; three slot times let the wheel finish its move to
    // slot 3.
    Sleep(3 * sim::kFilterWheelMsPerSlot);
    EXPECT_EQ(camera->FilterWheelPosition(), 3);

    // The status byte: waiting for the trigger, then busy, then idle once the frame is in memory.
    CcdSettings settings{};
    settings.Exposure = 200;
    settings.HBin = settings.VBin = 1;
    settings.LineSize = 64;
    settings.LineCount = 8;
    uint32_t count = 0, patch = 0;
    ASSERT_EQ(sendRegisterZEVTECNew(id, settings, 1024, &count, &patch), 1);
    ASSERT_EQ(beginVideo(id), 1);
    // setTrigEnable_INT turned the trigger on, so the started exposure waits for Trigger.
    EXPECT_EQ(getCameraStatu(id), sim::kStatusWaitingForTrigger);
    camera->Trigger();
    EXPECT_EQ(getTrigStatu(id), sim::kStatusBusy);
    // A camera that answers 0xFF while busy: a read that was done.
    camera->ReportBusyAs(0xFF);
    uint8_t status = 0;
    EXPECT_EQ(getCameraStatu_Ex(id, &status), 1);
    EXPECT_EQ(status, 0xFF);
    ASSERT_EQ(sendForceStop(id), 1);
    Sleep(100);
    EXPECT_EQ(getCameraStatu(id), sim::kStatusIdle);
    // The whole frame sits in camera memory as count packets of 1024 bytes each.
    EXPECT_EQ(camera->BufferedBytes(), uint64_t{count} * 1024);
    ASSERT_EQ(memoryReset(id), 1);
    EXPECT_EQ(camera->BufferedBytes(), 0u);

    // The camera code comes back whole; a camera that is gone leaves a zeroed record and "busy",
    // and its status read fails.
    std::array<uint8_t, 10> code{};
    // The lambda returns the assignment's value, 1, and byte 7 of the code must then read back as
    // 1.
    camera->WithState([](sim::CameraState& s) { return s.cameraCode[7] = 1; });
    ASSERT_EQ(getCameraCode(id, code.data()), 1);
    EXPECT_EQ(code, (std::array<uint8_t, 10>{0x31, 0x0A, 0, 0, 0, 0, 0, 1, 0, 0}));
    ASSERT_TRUE(camera->Detach());
    // After Detach every call fails. The code buffer is zeroed, the plain status read returns
    // 0xFF, and the _Ex form returns 0.
    EXPECT_EQ(getCameraCode(id, code.data()), 0);
    EXPECT_EQ(code, (std::array<uint8_t, 10>{}));
    EXPECT_EQ(getCameraStatu(id), 0xFF);
    EXPECT_EQ(getCameraStatu_Ex(id, &status), 0);
    EXPECT_EQ(beginVideo(id), 0);
}

}  // namespace
