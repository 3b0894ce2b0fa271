/*
 * Checks the cooler exports against the fake transport: the bytes the board commands send, how
 * sensor and TKB4 reports are decoded, and how the three controllers behave across calls. A
 * controller call is one half of a cycle, measure or act, so StepController::Cycle queues the
 * answers, makes two calls and returns the interrupt commands of the second. Controller state
 * lasts as long as the library, so each controller test uses product ids no other test uses. Reset
 * before each step keeps Calls and Sent to that step alone.
 */
#include <array>
#include <cmath>
#include <optional>

#include "camctl/ZevCam.h"
#include "camctl/tests/FakeTransportFixture.h"

namespace {

using celvix::camctl::testing::FakeTransportTest;
using celvix::fakeusb::Call;
using celvix::fakeusb::Kind;

// The cooler state of a product lives as long as the library, so every test uses products of
// its own.
using CoolerBoards = FakeTransportTest;
using CoolerControllers = FakeTransportTest;

// Status byte, the reading as two big-endian bytes, then a pad byte; -1000 becomes {0, 0xFC, 0x18,
// 0}.
std::vector<uint8_t> SensorReport(int16_t reading, uint8_t status = 0) {
    auto raw = static_cast<uint16_t>(reading);
    return {status, static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw), 0};
}

std::vector<uint8_t> Tkb4Report(double degrees, uint8_t power) {
    // Hundredths of a degree plus 10000, rounded: -4.5 degrees gives 9550, sent as 0x25, 0x4E,
    // then the power byte.
    auto raw = static_cast<uint16_t>(std::lround(degrees * 100 + 10000));
    return {static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw), power};
}

// The interrupt commands sent since the last reset.
std::vector<std::vector<uint8_t>> Sent() {
    std::vector<std::vector<uint8_t>> sent;
    // Only interrupt-out calls count, so the reads a controller makes never show in Sent.
    for (const Call& call : celvix::fakeusb::Calls()) {
        if (call.kind == Kind::InterruptOut) {
            sent.push_back(call.bytes);
        }
    }
    return sent;
}

int16_t MilliVolts(int16_t reading) {
    // Truncates toward zero, as the step controller's temperature output shows: reading 1000 gives
    // 1024 mV, reading -3 gives -3.
    return static_cast<int16_t>(std::trunc(reading * 1.024));
}

TEST_F(CoolerBoards, DriveFlags) {
    struct Case {
        uint8_t power, flag, flags;
    } cases[] = {{0, 0, 0x00}, {0, 255, 0x01}, {10, 255, 0x81}, {10, 0, 0x80}, {1, 1, 0x81}, {255, 2, 0x81}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.power} << "/" << int{c.flag});
        celvix::fakeusb::Reset();
        setTKB7FromInterrupt("ZEV52-0", c.power, c.flag);
        setTKB5FromInterrupt("ZEV52-0", c.power, c.flag);
        setTKB5("ZEV52-0", c.power, c.flag);
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].bytes, (std::vector<uint8_t>{0x01, c.power, c.flags}));
        EXPECT_EQ(calls[1].bytes, (std::vector<uint8_t>{0x01, c.power, c.flags}));
        // setTKB5 sends the same two bytes by control transfer, without the leading 0x01.
        EXPECT_EQ(calls[2].bytes, (std::vector<uint8_t>{c.power, c.flags}));
    }
}

TEST_F(CoolerBoards, SensorReadingIsSignedAndZeroWhenTheReadFails) {
    struct Case {
        std::vector<uint8_t> report;
        bool ok;
        int16_t reading;
    } cases[] = {
        {{0, 0x01, 0x02, 0}, true, 0x0102},    {{0, 0xFC, 0x18, 0}, true, -1000},
        {{0, 0x80, 0x00, 0}, true, INT16_MIN}, {{0, 0x7F, 0xFF, 0}, true, INT16_MAX},
        {{0xFF, 0x12, 0x34, 0xFF}, false, 0},  // a failed read's leftovers are not a reading
    };
    for (const auto& c : cases) {
        Answer(Kind::InterruptIn, c.ok, c.report);
        EXPECT_EQ(getTKB7FromInterrupt("ZEV52-0"), c.reading);
        Answer(Kind::InterruptIn, c.ok, c.report);
        EXPECT_EQ(getTKB5FromInterrupt("ZEV52-0"), c.reading);
        // getTKB5 reads by control transfer, so its answer is set for ControlIn.
        Answer(Kind::ControlIn, c.ok, c.report);
        EXPECT_EQ(getTKB5("ZEV52-0"), c.reading);
    }
}

TEST_F(CoolerBoards, Tkb4StatusIsDecodedOrRefused) {
    uint8_t state = 0;
    float temp = 0, volts1 = 0, volts2 = 0;
    int32_t target = 0;
    // -12.34 degrees (8766), raw voltages 1000 and 2, state 3, target byte 20 (-10 degrees).
    Answer(Kind::ControlIn, true, {0x22, 0x3E, 0x03, 0xE8, 0x00, 0x02, 3, 20, 0xAA, 0});
    // Bytes 0-1 are 0x223E = 8766, and (8766 - 10000) / 100 = -12.34 degrees; each raw voltage
    // scales by 0.0186 per count, 1000 giving 18.6 and 2 giving 0.0372; byte 7 minus 30 gives the
    // target.
    EXPECT_EQ(getTKB4("ZEV7P-0", &state, &temp, &target, &volts1, &volts2), 1);
    EXPECT_NEAR(temp, -12.34f, 1e-4);
    EXPECT_NEAR(volts1, 18.6f, 1e-4);
    EXPECT_NEAR(volts2, 0.0372f, 1e-6);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(target, -10);

    // An invalid status, or a failed read, writes nothing.
    for (bool ok : {true, false}) {
        // Same layout, but with ok true the last byte is 1, which getTKB4 refuses, and with ok
        // false the transfer fails; either way the earlier outputs stay.
        Answer(Kind::ControlIn, ok, {0x27, 0x10, 0, 0, 0, 0, 9, 9, 0, ok ? uint8_t{1} : uint8_t{0}});
        EXPECT_EQ(getTKB4("ZEV7P-0", &state, &temp, &target, &volts1, &volts2), 0);
        EXPECT_EQ(state, 3);
        EXPECT_NEAR(temp, -12.34f, 1e-4);
        EXPECT_EQ(target, -10);
    }
}

TEST_F(CoolerBoards, Tkb4ReportIsSignedAndLeftAloneWhenTheReadFails) {
    double temp = 99;
    uint8_t power = 99;
    Answer(Kind::InterruptIn, true, {0x1B, 0x58, 200});  // 7000: -30 degrees
    getTKB4_CurrentTemp_Interrupt("ZEV7P-0", &temp, &power);
    EXPECT_NEAR(temp, -30.0, 1e-9);
    EXPECT_EQ(power, 200);
    Answer(Kind::InterruptIn, true, {0x27, 0x10 + 55, 0});  // 10055: 0.55 degrees
    getTKB4_CurrentTemp_Interrupt("ZEV7P-0", &temp, &power);
    EXPECT_NEAR(temp, 0.55, 1e-9);
    EXPECT_EQ(power, 0);
    // A failed read leaves both outputs at the previous report's values, even though this answer
    // carries a power of 77.
    Answer(Kind::InterruptIn, false, {0x00, 0x00, 77});
    getTKB4_CurrentTemp_Interrupt("ZEV7P-0", &temp, &power);
    EXPECT_NEAR(temp, 0.55, 1e-9);
    EXPECT_EQ(power, 0);
}

TEST_F(CoolerBoards, Tkb4TargetIsClampedNeverWrapped) {
    struct Case {
        int8_t target;
        uint8_t byte;
    } cases[] = {{-10, 20}, {-30, 0}, {-31, 0}, {-128, 0}, {0, 30}, {127, 157}};
    // The byte is the target plus 30, held at 0 below -30: -10 gives 20, 127 gives 157, and -128
    // gives 0 where an 8-bit wrap of -98 would have given 158.
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.target});
        celvix::fakeusb::Reset();
        setTKB4_TargetTemp_Interrupt("ZEV7P-0", c.target);
        // setTKB4 carries the same byte between its other two arguments.
        setTKB4("ZEV7P-0", 100, c.target, 4);
        auto calls = Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].bytes, (std::vector<uint8_t>{0x01, c.byte}));
        EXPECT_EQ(calls[1].bytes, (std::vector<uint8_t>{100, c.byte, 4}));
    }
}

// Drives TempControl through measure-and-act cycles on one product.
class StepController {
  public:
    StepController(const char* id, double target, uint8_t maxPower)
        : id_(id), target_(target), max_(maxPower) {}

    // The act of a new product's first call has no reading to act on.
    void Start() {
        celvix::fakeusb::Reset();
        Call();
        EXPECT_TRUE(Sent().empty());
    }

    // One measure of `reading` and the act that follows; returns the commands sent, taken by
    // the board or not.
    std::vector<std::vector<uint8_t>> Cycle(int16_t reading, bool readOk = true, bool sendOk = true) {
        celvix::fakeusb::Reset();
        // One answer for the measure's read and one for the act's send; sendOk false makes the
        // board refuse the command.
        celvix::fakeusb::QueueAnswer(Kind::InterruptIn, {readOk, SensorReport(reading)});
        celvix::fakeusb::QueueAnswer(Kind::InterruptOut, {sendOk, {}});
        // The first call measures and the second acts; only the second call's commands are
        // returned.
        Call();
        EXPECT_TRUE(Sent().empty()) << "the measure sends nothing";
        Call();
        return Sent();
    }

    uint8_t Call() {
        uint8_t result = TempControl(id_, target_, max_, &temp, &power);
        // TempControl's result is the power it writes out, so the two must agree.
        EXPECT_EQ(result, power);
        return result;
    }

    void SetTarget(double target) { target_ = target; }
    void SetMaxPower(uint8_t maxPower) { max_ = maxPower; }

    // Outputs of the latest call, written by TempControl through these pointers.
    double temp = 0;
    uint8_t power = 0;

  private:
    const char* id_;
    double target_;
    uint8_t max_;
};

std::vector<std::vector<uint8_t>> Drive(uint8_t power) {
    // The flags byte keeps 0x01 set even at power 0, unlike PidDrive.
    return {{0x01, power, power != 0 ? uint8_t{0x81} : uint8_t{0x01}}};
}

// The PID controller switches the cooler off with flag 0.
std::vector<std::vector<uint8_t>> PidDrive(uint8_t power) {
    return {{0x01, power, power != 0 ? uint8_t{0x81} : uint8_t{0x00}}};
}

// Readings around the target of -10 degrees, in sensor counts.
int16_t ReadingAt(double degrees) {
    // Millivolts back to sensor counts, rounded to the nearest count, so the reading's temperature
    // is close to `degrees` but not exact.
    return static_cast<int16_t>(std::lround(DegreeTomV(degrees) / 1.024));
}

TEST_F(CoolerControllers, StepControllerBands) {
    StepController controller("VRN5L-0", -10, 255);
    controller.Start();
    // Bands seen below: more than 5 degrees warm steps the power up 5, 1 to 5 warm up 1, 0.5 to 1
    // warm resends it unchanged, within 0.5 sends nothing, 0.5 to 5 cold steps down 1, and more
    // than 5 cold down 5.
    const int16_t warmFar = ReadingAt(-3), warmMid = ReadingAt(-8), warmNear = ReadingAt(-9.25);
    const int16_t coldFar = ReadingAt(-17), coldMid = ReadingAt(-12), coldNear = ReadingAt(-10.75);
    const int16_t centre = ReadingAt(-10);

    EXPECT_EQ(controller.Cycle(warmFar), Drive(5));
    EXPECT_EQ(controller.Cycle(warmFar), Drive(10));
    EXPECT_EQ(controller.Cycle(warmMid), Drive(11));
    EXPECT_EQ(controller.Cycle(warmNear), Drive(11));  // sent again, unchanged
    EXPECT_TRUE(controller.Cycle(centre).empty());
    EXPECT_EQ(controller.power, 11);
    EXPECT_EQ(controller.Cycle(coldMid), Drive(10));
    EXPECT_EQ(controller.Cycle(coldNear), Drive(9));
    EXPECT_EQ(controller.Cycle(coldFar), Drive(4));
    EXPECT_EQ(controller.Cycle(coldFar), Drive(0));  // never below 0
    EXPECT_EQ(controller.Cycle(coldNear), Drive(0));
    // The temperature output comes from the truncated millivolts, matching to within 1e-12.
    EXPECT_NEAR(controller.temp, mVToDegree(MilliVolts(coldNear)), 1e-12);

    // Up to 253, then a large warm step is capped at the maximum power.
    for (int i = 0; i < 50; ++i) {
        controller.Cycle(warmFar);
    }
    for (int i = 0; i < 3; ++i) {
        controller.Cycle(warmMid);
    }
    // Fifty far-warm steps of 5 reach 250 from 0 and three mid-warm steps add 3; the next far-warm
    // step would give 258 and is cut to 255.
    EXPECT_EQ(controller.power, 253);
    EXPECT_EQ(controller.Cycle(warmFar), Drive(255));
    EXPECT_EQ(controller.Cycle(warmFar), Drive(255));
    // Lowering the maximum caps even a resend: the warm-near cycle sends 100 rather than 255, and
    // a cold-near step then goes to 99.
    controller.SetMaxPower(100);
    EXPECT_EQ(controller.Cycle(warmNear), Drive(100));
    EXPECT_EQ(controller.Cycle(coldNear), Drive(99));
}

TEST_F(CoolerControllers, StepControllerFromPowerSeven) {
    StepController controller("VRN5H-0", -10, 255);
    controller.Start();
    // Powers 5, 6 and 7 come from one far-warm and two mid-warm cycles.
    controller.Cycle(ReadingAt(-3));
    controller.Cycle(ReadingAt(-8));
    controller.Cycle(ReadingAt(-8));
    ASSERT_EQ(controller.power, 7);
    EXPECT_EQ(controller.Cycle(ReadingAt(-10.75)), Drive(6));
}

// A target whose threshold DegreeTomV(target + offset) is exactly the millivolt value of a reading.
std::optional<std::pair<double, int16_t>> TargetOnThreshold(double offset) {
    // For each reading, nudges the target one representable double at a time, at most 64 times,
    // until DegreeTomV lands exactly on the truncated millivolts; it moves up when the threshold
    // is too low, as DegreeTomV rises with temperature.
    for (int16_t reading = -1200; reading < -700; ++reading) {
        const int16_t m = MilliVolts(reading);
        double target = mVToDegree(m) - offset;
        for (int i = 0; i < 64; ++i) {
            const double threshold = DegreeTomV(target + offset);
            // Exact equality is the aim: the double threshold must equal the integer millivolts
            // for the reading to sit on a band edge.
            if (threshold == m) {
                return std::pair{target, reading};
            }
            target = std::nextafter(target, threshold < m ? 1e9 : -1e9);
        }
    }
    return std::nullopt;
}

TEST_F(CoolerControllers, StepControllerDoesNotStepOnAThreshold) {
    const char* ids[] = {"VRN5X-0", "VRN5S-0", "VRN9S-0", "VRN4S-0", "VRN7S-0", "VRN2S-0"};
    const double offsets[] = {5, 1, 0.5, -5, -1, -0.5};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(offsets[i]);
        auto found = TargetOnThreshold(offsets[i]);
        ASSERT_TRUE(found.has_value());
        StepController controller(ids[i], found->first, 255);
        controller.Start();
        controller.Cycle(ReadingAt(found->first + 7));  // power 5 first, so a cold step would show
        ASSERT_EQ(controller.power, 5);
        // At +5 exactly the 1-to-5 band applies (up 1), at +1 the resend band, at -1 and -5 a step
        // of 1 down, and at plus or minus 0.5 nothing is sent.
        auto sent = controller.Cycle(found->second);
        // On the threshold the next band inward applies (or none within half a degree).
        if (offsets[i] == 5) {
            EXPECT_EQ(sent, Drive(6));
        } else if (offsets[i] == -5) {
            EXPECT_EQ(sent, Drive(4));
        } else if (offsets[i] == 1) {
            EXPECT_EQ(sent, Drive(5));
        } else if (offsets[i] == -1) {
            EXPECT_EQ(sent, Drive(4));
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST_F(CoolerControllers, StepControllerDoesNotActOnAFailedRead) {
    StepController controller("VRN3S-0", -10, 255);
    controller.Start();
    EXPECT_EQ(controller.Cycle(ReadingAt(-3)), Drive(5));
    const double temp = controller.temp;
    // A failed read of a reading 30 degrees cold sends nothing and keeps both outputs; the next
    // good read of it steps 5 down to 0.
    EXPECT_TRUE(controller.Cycle(ReadingAt(-40), false).empty());
    EXPECT_EQ(controller.power, 5);
    EXPECT_EQ(controller.temp, temp);
    EXPECT_EQ(controller.Cycle(ReadingAt(-40)), Drive(0));
}

TEST_F(CoolerControllers, StepControllerKeepsThePowerTheBoardTookAndSendsARefusedStepAgain) {
    StepController controller("VRN8S-0", -10, 255);
    controller.Start();
    const int16_t warmFar = ReadingAt(-3), warmMid = ReadingAt(-8), centre = ReadingAt(-10);
    EXPECT_EQ(controller.Cycle(warmFar), Drive(5));
    // Refused: the power is still the one the board has, and the step goes again at the next
    // act, in band too; once taken, nothing is left to send.
    EXPECT_EQ(controller.Cycle(warmFar, true, false), Drive(10));
    EXPECT_EQ(controller.power, 5);
    EXPECT_EQ(controller.Cycle(centre), Drive(10));
    EXPECT_EQ(controller.power, 10);
    EXPECT_TRUE(controller.Cycle(centre).empty());
    // Without a new reading as well.
    EXPECT_EQ(controller.Cycle(warmFar, true, false), Drive(15));
    // A failed read still lets the pending 15 go out, and this time the board takes it.
    EXPECT_EQ(controller.Cycle(warmFar, false), Drive(15));
    EXPECT_EQ(controller.power, 15);
    // A new step replaces a refused one, from the power the board has.
    EXPECT_EQ(controller.Cycle(warmFar, true, false), Drive(20));
    // The mid-warm step goes up 1 from the board's 15, giving 16, not 21 from the refused 20.
    EXPECT_EQ(controller.Cycle(warmMid), Drive(16));
    EXPECT_EQ(controller.power, 16);
}

TEST_F(CoolerControllers, StepControllerSaturatesAGarbageReading) {
    StepController controller("VRN6S-0", -10, 255);
    controller.Start();
    // INT16_MAX times 1.024 does not fit 16 bits; the millivolts are held at INT16_MAX, so the
    // temperature is mVToDegree(INT16_MAX), far warm, and the power goes up 5.
    EXPECT_EQ(controller.Cycle(INT16_MAX), Drive(5));
    EXPECT_NEAR(controller.temp, mVToDegree(INT16_MAX), 1e-9);
    // INT16_MIN is far cold: 5 minus 5 gives 0.
    EXPECT_EQ(controller.Cycle(INT16_MIN), Drive(0));
}

TEST_F(CoolerControllers, PidLawWithItsErrorRing) {
    const char* id = "VRNKV-0";
    const int16_t reading = ReadingAt(-5);
    // The PID path converts without truncation, so this matches its temperature output to within
    // 1e-12.
    const double temp = mVToDegree(reading * 1.024);
    double outTemp = 0;
    uint8_t outPower = 0;

    // The first call acts: the cooler is switched off.
    EXPECT_EQ(TempControl_PID(id, -10, &outTemp, &outPower), 0);
    EXPECT_EQ(Sent(), PidDrive(0));

    // Errors 1, 2, 3, 4.5, 5, then 0 overwrites the first entry (previous error: the fifth), then
    // the caps at 0 and 255.
    struct Step {
        double error;
        uint8_t power;
    } steps[] = {{1, 11}, {2, 23}, {3, 36}, {4.5, 56}, {5, 67}, {0, 18}, {-40, 0}, {30, 255}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.error);
        celvix::fakeusb::Reset();
        Answer(Kind::InterruptIn, true, SensorReport(reading));
        // The measure call already returns the new power and writes both outputs, but sends
        // nothing; the act call that follows sends it.
        EXPECT_EQ(TempControl_PID(id, temp - step.error, &outTemp, &outPower), step.power);
        EXPECT_EQ(outPower, step.power);
        EXPECT_NEAR(outTemp, temp, 1e-12);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(TempControl_PID(id, temp - step.error, &outTemp, &outPower), step.power);
        EXPECT_EQ(Sent(), PidDrive(step.power));
    }
}

TEST_F(CoolerControllers, PidFirstMeasure) {
    const char* id = "VRNK7-0";
    const int16_t reading = ReadingAt(-8);
    const double temp = mVToDegree(reading * 1.024);
    // The first call acts with no reading and accepts null outputs.
    TempControl_PID(id, -10, nullptr, nullptr);
    Answer(Kind::InterruptIn, true, SensorReport(reading));
    // e = 2.0 with an empty history: 0 + 2.0 + 0.5 x 0.4 + 10 x 2.0 = 22.2.
    EXPECT_EQ(TempControl_PID(id, temp - 2.0, nullptr, nullptr), 22);
}

TEST_F(CoolerControllers, PidKeepsItsStateOverAFailedRead) {
    const char* id = "VRN91-0";
    const int16_t reading = ReadingAt(-8);
    const double temp = mVToDegree(reading * 1.024);
    TempControl_PID(id, -10, nullptr, nullptr);
    Answer(Kind::InterruptIn, true, SensorReport(reading));
    // Error 1 on an empty ring gives 11, as in the ring test.
    EXPECT_EQ(TempControl_PID(id, temp - 1, nullptr, nullptr), 11);
    TempControl_PID(id, temp - 1, nullptr, nullptr);

    double outTemp = 0;
    Answer(Kind::InterruptIn, false, SensorReport(ReadingAt(40)));
    // A failed read returns the held power 11 and leaves the temperature output at the last good
    // reading.
    EXPECT_EQ(TempControl_PID(id, temp - 2, &outTemp, nullptr), 11);
    EXPECT_NEAR(outTemp, temp, 1e-12);
    celvix::fakeusb::Reset();
    EXPECT_EQ(TempControl_PID(id, temp - 2, nullptr, nullptr), 11);
    EXPECT_EQ(Sent(), Drive(11));  // the power held, not a new one
    // The ring did not move: the next error follows the first one as if nothing had failed.
    Answer(Kind::InterruptIn, true, SensorReport(reading));
    // Error 2 as the ring's second entry gives 23, the same as the second step of
    // PidLawWithItsErrorRing.
    EXPECT_EQ(TempControl_PID(id, temp - 2, nullptr, nullptr), 23);
}

TEST_F(CoolerControllers, Tkb4AlternatesTargetAndReading) {
    const char* id = "VRN77-0";
    double temp = 0;
    uint8_t power = 0;
    // The first call sends the target byte: -10.7 is cut to -10, and plus 30 gives 20.
    TempControl_TKB4(id, -10.7, &temp, &power);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{{0x01, 20}}));

    celvix::fakeusb::Reset();
    Answer(Kind::InterruptIn, true, Tkb4Report(-4.5, 180));
    TempControl_TKB4(id, -10.7, &temp, &power);
    EXPECT_TRUE(Sent().empty());
    EXPECT_NEAR(temp, -4.5, 1e-9);
    EXPECT_EQ(power, 180);

    struct Case {
        double target;
        uint8_t byte;
    } cases[] = {{-31, 0}, {-30.9, 0}, {300, 255}, {224.9, 254}, {0.9, 30}, {-0.9, 30}};
    // Targets are cut toward zero, then held to 0..255 after adding 30: -30.9 becomes -30 and
    // gives 0, 224.9 becomes 224 and gives 254, 300 gives 255, and both 0.9 and -0.9 give 30.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        celvix::fakeusb::Reset();
        // A target-phase call sends the byte and writes the stored last reading to the outputs.
        TempControl_TKB4(id, c.target, &temp, &power);
        EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{{0x01, c.byte}}));
        EXPECT_NEAR(temp, -4.5, 1e-9);  // the outputs keep the last reading
        EXPECT_EQ(power, 180);
        Answer(Kind::InterruptIn, false, {0, 0, 0});
        TempControl_TKB4(id, c.target, &temp, &power);  // a failed read changes nothing
        EXPECT_NEAR(temp, -4.5, 1e-9);
        EXPECT_EQ(power, 180);
    }
}

TEST_F(CoolerControllers, Tkb4ReadingsArePerProduct) {
    double temp = 0;
    uint8_t power = 0;
    TempControl_TKB4("VRN9E-0", -10, &temp, &power);
    TempControl_TKB4("VRN85-0", -10, &temp, &power);
    Answer(Kind::InterruptIn, true, Tkb4Report(-1, 40));
    TempControl_TKB4("VRN9E-0", -10, &temp, &power);
    Answer(Kind::InterruptIn, true, Tkb4Report(-2, 90));
    TempControl_TKB4("VRN85-0", -10, &temp, &power);
    // A target-phase call writes that product's own last reading, not the latest reading of any
    // product.
    TempControl_TKB4("VRN9E-0", -10, &temp, &power);
    EXPECT_NEAR(temp, -1, 1e-9);
    EXPECT_EQ(power, 40);
    TempControl_TKB4("VRN85-0", -10, &temp, &power);
    EXPECT_NEAR(temp, -2, 1e-9);
    EXPECT_EQ(power, 90);
}

// TempControl and TempControl_TKB4 of one product share one phase byte.
TEST_F(CoolerControllers, StepAndTkb4ShareThePhase) {
    const char* id = "KOLMA-0";
    TempControl_TKB4(id, -10, nullptr, nullptr);  // phase 1: target sent
    celvix::fakeusb::Reset();
    // Answer set before the measure; its only transfer is one 4-byte interrupt read.
    Answer(Kind::InterruptIn, true, SensorReport(ReadingAt(0)));
    TempControl(id, -10, 255, nullptr, nullptr);  // phase 0: a measure
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Kind::InterruptIn);
    EXPECT_EQ(calls[0].length, 4u);
    celvix::fakeusb::Reset();
    TempControl_TKB4(id, -10, nullptr, nullptr);  // phase 1 again: target sent
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{{0x01, 20}}));
}

TEST_F(CoolerControllers, UnknownProductIsRefused) {
    double temp = 5;
    uint8_t power = 5;
    // An unknown product, an empty string and null each fail before any transfer and leave the
    // outputs alone.
    for (const char* id : {"ZEVR9-0", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(TempControl(id, -10, 255, &temp, &power), 0);
        EXPECT_EQ(TempControl_PID(id, -10, &temp, &power), 0);
        TempControl_TKB4(id, -10, &temp, &power);
    }
    EXPECT_EQ(temp, 5);
    EXPECT_EQ(power, 5);
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
