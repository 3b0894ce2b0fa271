/*
 * Checks the cooler boards a simulated camera can carry, through a fixture that adds helpers for
 * cooler commands, interrupt reports, vendor reads and the modelled sensor temperature. Each test
 * drives a board with interrupt commands or vendor requests. It then compares temperatures, power
 * and reported words with the thermal model the expectations pin down. In that model the sensor
 * moves exponentially, with a one-minute time constant, from 20 °C towards 20 − 45 × power / 255.
 * TKB4 words carry the temperature as (°C + 100) × 100, while TKB5 and TKB7 readings come from the
 * thermistor model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "sim/camera/CoolerBoard.h"
#include "sim/camera/Thermistor.h"
#include "sim/camera/tests/CameraFixture.h"

namespace {

using namespace celvix;
using namespace celvix::sim;

constexpr uint8_t kOn = 0x81;  // flags of a drive with power (bit 7) and the flag argument (bit 0)
constexpr uint64_t kMinute = 60'000;
// The model's factor per minute: after one minute the gap to the held temperature has shrunk to
// 1/e of what it was.
const double kE = std::exp(1.0);

// One second of the program clock. Nothing else waits on the clock here, so it moves at once
// (Sleep would also yield some real time to other threads).
void Tick() {
    celvix::clock::Advance(1000);
}

// No product has a TKB5 board; a camera of this profile has one.
const ProductProfile& Tkb5Profile() {
    // Built once and kept static, so the profile outlives every camera created from it, as Open
    // requires.
    static const ProductProfile profile = [] {
        ProductProfile p = *FindProfile("ZEV52");
        p.cooler = CoolerBoardKind::Tkb5;
        return p;
    }();
    return profile;
}

uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    // The big-endian word at `at`; the caller must make sure two bytes are there.
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

double Tkb4Celsius(uint16_t word) {
    // (word − 10000) / 100: 12000 is 20 °C and 7500 is −25 °C.
    return (int{word} - 10000) * 0.01;
}

class CoolerBoardTest : public sim::testing::CameraTest {
  public:
    bool Drive(uint8_t power, uint8_t flags) { return Command({kCommandCooler, power, flags}); }

    // The interrupt report, or nullopt when the read fails.
    std::optional<std::vector<uint8_t>> Report() { return Report(*host); }
    // Reads up to 8 bytes and trims to the count received, since report length differs per board.
    static std::optional<std::vector<uint8_t>> Report(UsbHost& usb) {
        std::vector<uint8_t> report(8);
        ULONG done = 0;
        if (!usb.InterruptIn(report, &done)) {
            return std::nullopt;
        }
        report.resize(done);
        return report;
    }

    std::optional<std::vector<uint8_t>> VendorRead(uint8_t request, size_t length) {
        std::vector<uint8_t> bytes(length);
        ULONG done = 0;
        if (!host->VendorIn(request, bytes, &done)) {
            return std::nullopt;
        }
        bytes.resize(done);
        return bytes;
    }

    static double Temperature(SimulatedCamera& c) {
        return c.WithState([](CameraState& s) { return s.sensorTemperatureC; });
    }
    double Temperature() { return Temperature(*camera); }
    uint8_t Power() {
        return camera->WithState([](CameraState& s) { return s.cooler.power; });
    }
    void SetTemperature(double celsius) {
        camera->WithState([celsius](CameraState& s) { return s.sensorTemperatureC = celsius; });
    }

    // The old host is destroyed before the new one opens; the camera and its state stay as they
    // are.
    void Reopen() {
        host.reset();
        host = std::make_unique<UsbHost>(camera->Profile().interfaceClass);
        ASSERT_TRUE(host->IsOpen());
    }
};

TEST_F(CoolerBoardTest, EachBoardTakesItsOwnMessages) {
    // One bit per message kind, so `accepts` lists the messages each board takes.
    enum : unsigned {
        kDrive = 1,
        kTkb4Target = 2,
        kTkb5Drive = 4,
        kTkb5Reading = 8,
        kTkb4Setup = 16,
        kTkb4Status = 32,
    };
    struct Board {
        const char* name;
        const ProductProfile* profile;
        CoolerBoardKind kind;
        unsigned accepts;
        ULONG reportSize;
    } boards[] = {
        {"none", FindProfile("ZEV7S"), CoolerBoardKind::None, 0, 4},
        {"TKB7", FindProfile("ZEV5S"), CoolerBoardKind::Tkb7, kDrive, 4},
        {"TKB5", &Tkb5Profile(), CoolerBoardKind::Tkb5, kDrive | kTkb5Drive | kTkb5Reading, 4},
        {"TKB4", FindProfile("ZEV7P"), CoolerBoardKind::Tkb4, kTkb4Target | kTkb4Setup | kTkb4Status, 3},
    };
    for (const Board& board : boards) {
        SCOPED_TRACE(board.name);
        ASSERT_NE(board.profile, nullptr);
        Open(*board.profile);
        EXPECT_EQ(camera->Profile().cooler, board.kind);
        std::array<uint8_t, 4> reading{};
        std::array<uint8_t, 10> status{};
        const uint8_t drive[] = {100, kOn};
        const uint8_t setup[] = {100, 20, 4};
        EXPECT_EQ(Drive(100, kOn), (board.accepts & kDrive) != 0);
        // The two-byte cooler command sets a TKB4 target; every other board rejects it.
        EXPECT_EQ(Command({kCommandCooler, 20}), (board.accepts & kTkb4Target) != 0);
        EXPECT_EQ(host->VendorOut(kRequestTkb5Drive, drive), (board.accepts & kTkb5Drive) != 0);
        EXPECT_EQ(host->VendorIn(kRequestTkb5Reading, reading), (board.accepts & kTkb5Reading) != 0);
        EXPECT_EQ(host->VendorOut(kRequestTkb4Setup, setup), (board.accepts & kTkb4Setup) != 0);
        EXPECT_EQ(host->VendorIn(kRequestTkb4Status, status), (board.accepts & kTkb4Status) != 0);
        // A board's own length only: the one-byte sensor reset is still the camera's.
        EXPECT_FALSE(Command({kCommandCooler, 100, kOn, 0}));
        EXPECT_TRUE(Command({kCommandSensorReset}));
        std::array<uint8_t, 8> report{};
        ULONG done = 0;
        ASSERT_TRUE(host->InterruptIn(report, &done));
        EXPECT_EQ(done, board.reportSize);
        // Detaching everything between boards lets the next Open attach its camera alone.
        host.reset();
        winusb::DetachAll();
    }
}

TEST_F(CoolerBoardTest, SensorFollowsTheThermalModelOfTheDrivenPower) {
    Open("ZEV5S");
    EXPECT_EQ(Temperature(), 20);
    ASSERT_TRUE(Drive(170, kOn));  // holds 20 - 45 x 170 / 255 = -10
    Sleep(kMinute);
    // Held at −10 and starting from 20, the 30° gap shrinks to 30/e in one minute.
    const double afterOneMinute = -10 + 30 / kE;
    EXPECT_NEAR(Temperature(), afterOneMinute, 1e-9);
    auto report = Report();
    ASSERT_TRUE(report);
    // Bytes 1–2 carry the thermistor reading of the modelled temperature.
    EXPECT_EQ(static_cast<int16_t>(WordAt(*report, 1)), ThermistorReading(afterOneMinute));

    Sleep(20 * kMinute);
    // After 20 more minutes the gap is 30 × e^−21, far inside 1e-6.
    EXPECT_NEAR(Temperature(), -10, 1e-6);

    // Without bit 7 of the flags the cooler is off, whatever the power byte says.
    ASSERT_TRUE(Drive(170, 0x01));
    EXPECT_EQ(Power(), 0);
    Sleep(kMinute);
    // From −10 back towards 20, the gap of 30 closes to 30/e in one minute.
    EXPECT_NEAR(Temperature(), 20 - 30 / kE, 1e-6);
}

// The model is exact between changes of power, so how often the camera is asked changes nothing.
TEST_F(CoolerBoardTest, TemperatureDoesNotDependOnHowOftenItIsRead) {
    struct Pair {
        const char* watched;
        const char* left;
        bool tkb4;
    } pairs[] = {{"ZEV5S", "ZEV58", false}, {"ZEV7P", "ZEV4P", true}};
    // One camera of each pair is read every second and the other is left alone, and both are
    // driven alike.
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.watched);
        Open(pair.watched);
        auto left = SimulatedCamera::Create(pair.left);
        ASSERT_NE(left->Attach(), winusb::kNoDevice);
        UsbHost leftHost(left->Profile().interfaceClass);
        ASSERT_TRUE(leftHost.IsOpen());
        for (UsbHost* usb : {host.get(), &leftHost}) {
            // A TKB4 board takes a target byte, 15 meaning −15 °C as the status's target + 30
            // shows; the others take a power and kOn.
            const std::vector<uint8_t> command = pair.tkb4 ? std::vector<uint8_t>{kCommandCooler, 15}
                                                           : std::vector<uint8_t>{kCommandCooler, 200, kOn};
            ASSERT_TRUE(usb->InterruptOut(command));
        }
        // 150 one-second steps, each with a report from the watched camera only.
        for (int second = 0; second < 150; ++second) {
            Tick();
            ASSERT_TRUE(Report());
        }
        EXPECT_NEAR(Temperature(*camera), Temperature(*left), 1e-9);
        // 2.5 minutes is enough to pass zero: power 200 holds about −15.3 °C, and the TKB4 target
        // is −15.
        EXPECT_LT(Temperature(*camera), 0);
        host.reset();
        winusb::DetachAll();
    }
}

TEST_F(CoolerBoardTest, Tkb4BoardRegulatesTowardsItsTarget) {
    Open("ZEV7P");
    auto report = Report();
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (std::vector<uint8_t>{0x2E, 0xE0, 0}));  // 20 degrees (12000), no power

    const uint8_t setup[] = {100, 20, 4};  // -10 degrees
    ASSERT_TRUE(host->VendorOut(kRequestTkb4Setup, setup));
    // One second in, the sensor is far above the target, so the board drives full power.
    Sleep(1000);
    report = Report();
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)[2], 255);  // far above the target: full power
    double previous = Tkb4Celsius(WordAt(*report, 0));
    EXPECT_LT(previous, 20);
    for (int second = 0; second < 300; ++second) {
        Tick();
        report = Report();
        ASSERT_TRUE(report);
        const double celsius = Tkb4Celsius(WordAt(*report, 0));
        // The regulation never goes more than 0.1° below the target.
        EXPECT_GT(celsius, -10.1) << "overshoot at second " << second;
        previous = celsius;
    }
    // 170 of 255 holds -10 degrees.
    EXPECT_NEAR(previous, -10, 0.05);
    EXPECT_NEAR((*report)[2], 170, 2);

    auto status = VendorRead(kRequestTkb4Status, 10);
    ASSERT_TRUE(status);
    ASSERT_EQ(status->size(), 10u);
    EXPECT_NEAR(Tkb4Celsius(WordAt(*status, 0)), -10, 0.05);
    EXPECT_EQ(WordAt(*status, 2), 645);  // 12 V supply in units of 18.6 mV
    // The cooler voltage word: at power 170 it is 12 × 170 / 255 / 0.0186 ≈ 430.
    EXPECT_NEAR(WordAt(*status, 4), 12.0 * Power() / 255 / 0.0186, 0.5);
    EXPECT_EQ((*status)[6], 1);   // regulating
    EXPECT_EQ((*status)[7], 20);  // the target + 30
    EXPECT_EQ((*status)[9], 0);   // valid

    // A new target by the interrupt command; then one the cooler cannot reach.
    ASSERT_TRUE(Command({kCommandCooler, 30}));
    Sleep(5 * kMinute);
    EXPECT_NEAR(Temperature(), 0, 0.05);
    // 30 is a target of 0 °C, and power near 113 holds it, since 20 − 45 × 113 / 255 ≈ 0.06.
    EXPECT_NEAR(Power(), 113, 2);
    // 0 asks for −30 °C, below the −25 °C that full power reaches, so power stays at 255 and the
    // sensor settles at −25.
    ASSERT_TRUE(Command({kCommandCooler, 0}));
    Sleep(20 * kMinute);
    EXPECT_EQ(Power(), 255);
    EXPECT_NEAR(Temperature(), -25, 1e-3);
}

TEST_F(CoolerBoardTest, ReadingsBelowZeroAreNegative) {
    struct Case {
        double celsius;
        int16_t sensorSign;  // of the TKB5/TKB7 reading: zero millivolts lie at about 24.2 degrees
        uint16_t tkb4Word;
    } cases[] = {{-25, -1, 7500}, {-0.5, -1, 9950}, {0, -1, 10000}, {24, -1, 12400}, {30, 1, 13000}};
    // TKB4 words are (°C + 100) × 100, so −0.5 °C gives 9950; 24 °C is still below the
    // zero-millivolt point and 30 °C above it.
    for (const char* product : {"ZEV63", "ZEV4P"}) {
        Open(product);
        const bool tkb4 = camera->Profile().cooler == CoolerBoardKind::Tkb4;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << product << " at " << c.celsius);
            SetTemperature(c.celsius);
            auto report = Report();
            ASSERT_TRUE(report);
            if (tkb4) {
                EXPECT_EQ(WordAt(*report, 0), c.tkb4Word);
            } else {
                const auto reading = static_cast<int16_t>(WordAt(*report, 1));
                EXPECT_EQ(reading, ThermistorReading(c.celsius));
                EXPECT_EQ(reading < 0 ? -1 : 1, c.sensorSign);
                // A reading is rounded to units of 1.024 mV, so it is off by at most 0.512 mV.
                EXPECT_NEAR(reading * 1.024, ThermistorMilliVolts(c.celsius), 0.52);
            }
        }
        host.reset();
        winusb::DetachAll();
    }
}

TEST_F(CoolerBoardTest, ScriptedReadsComeBeforeTheModel) {
    struct Board {
        const char* name;
        const ProductProfile* profile;
        // The reading word of one board read, or nullopt when the read failed.
        std::function<std::optional<uint16_t>(CoolerBoardTest&)> read;
        uint16_t modelWord;  // at 20 degrees
    } boards[] = {
        {"TKB7 report", FindProfile("ZEV37"),
         [](CoolerBoardTest& t) -> std::optional<uint16_t> {
             auto report = t.Report();
             if (!report) {
                 return std::nullopt;
             }
             EXPECT_EQ((*report)[0], kStatusIdle);  // the status byte is the camera's, never garbled
             return WordAt(*report, 1);
         },
         static_cast<uint16_t>(ThermistorReading(20))},
        {"TKB5 reading", &Tkb5Profile(),
         [](CoolerBoardTest& t) -> std::optional<uint16_t> {
             auto reading = t.VendorRead(kRequestTkb5Reading, 4);
             return reading ? std::optional<uint16_t>(WordAt(*reading, 1)) : std::nullopt;
         },
         static_cast<uint16_t>(ThermistorReading(20))},
        {"TKB4 report", FindProfile("ZEV4P"),
         [](CoolerBoardTest& t) -> std::optional<uint16_t> {
             auto report = t.Report();
             return report ? std::optional<uint16_t>(WordAt(*report, 0)) : std::nullopt;
         },
         12000},
        {"TKB4 status", FindProfile("ZEV7P"),
         [](CoolerBoardTest& t) -> std::optional<uint16_t> {
             auto status = t.VendorRead(kRequestTkb4Status, 10);
             return status ? std::optional<uint16_t>(WordAt(*status, 0)) : std::nullopt;
         },
         12000},
    };
    for (const Board& board : boards) {
        SCOPED_TRACE(board.name);
        Open(*board.profile);
        // Each board read takes the next script entry: a set word, a failure, garbage, then a
        // sensor value of −77.
        ScriptBoardReads(*camera, {BoardRead{BoardRead::Kind::Reading, 0xABCD, 99}, BoardRead::Failure(),
                                   BoardRead::Garbage(), BoardRead::Sensor(-77)});
        EXPECT_EQ(board.read(*this), 0xABCD);
        EXPECT_EQ(board.read(*this), std::nullopt);
        EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
        std::optional<uint16_t> garbage = board.read(*this);
        ASSERT_TRUE(garbage);
        EXPECT_NE(*garbage, board.modelWord);
        // The Sensor entry's −77 comes back as its 16-bit two's complement, 0xFFB3.
        EXPECT_EQ(board.read(*this), static_cast<uint16_t>(-77));
        EXPECT_EQ(board.read(*this), board.modelWord);  // the script is used up
        host.reset();
        winusb::DetachAll();
    }

    // A TKB4 report carries the scripted power with the reading.
    Open("ZEV4P");
    // The word is (−12.34 + 100) × 100 = 8766 = 0x223E, followed by the scripted power of 99.
    ScriptBoardReads(*camera, {BoardRead::Tkb4(-12.34, 99)});
    EXPECT_EQ(Report(), (std::vector<uint8_t>{0x22, 0x3E, 99}));
}

TEST_F(CoolerBoardTest, CoolerRunsOnOverAReopenAndStopsWhenUnplugged) {
    Open("ZEV6P");
    ASSERT_TRUE(Drive(255, kOn));
    Sleep(kMinute);
    Reopen();  // the program reopens the camera every two seconds
    EXPECT_EQ(Power(), 255);
    Sleep(kMinute);
    // After two minutes at full power, heading from 20 towards −25, the 45° gap has shrunk to
    // 45/e².
    const double cooled = -25 + 45 / (kE * kE);
    EXPECT_NEAR(Temperature(), cooled, 1e-9);

    ASSERT_TRUE(camera->Detach());
    Sleep(kMinute);  // no power: back towards ambient
    camera->Attach();
    Reopen();
    EXPECT_EQ(Power(), 0);
    // With no power the sensor heads from `cooled` back towards 20, and the gap shrinks by a
    // factor of e in the minute.
    EXPECT_NEAR(Temperature(), 20 + (cooled - 20) / kE, 1e-9);

    // A TKB4 board forgets its target.
    Open("ZEV4P");
    ASSERT_TRUE(Command({kCommandCooler, 20}));
    Sleep(kMinute);
    EXPECT_GT(Power(), 0);
    ASSERT_TRUE(camera->Detach());
    camera->Attach();
    Reopen();
    auto status = VendorRead(kRequestTkb4Status, 10);
    ASSERT_TRUE(status);
    // Byte 6 is the regulating flag and byte 7 the target byte; the unplug clears both.
    EXPECT_EQ((*status)[6], 0);
    EXPECT_EQ((*status)[7], 0);
    Sleep(kMinute);
    // With no target, the board drives no power.
    EXPECT_EQ(Power(), 0);
}

}  // namespace
