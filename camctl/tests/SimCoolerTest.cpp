// The cooler boards of simulated cameras driven through ZEVCAM, as the one-second tick drives
// them, in virtual time. Controller state is per product and lives as long as the library, so
// each test uses products of its own.

#include <algorithm>
#include <cmath>

#include "camctl/tests/CommandCases.h"
#include "camctl/tests/SimCameraFixture.h"
#include "sim/camera/CoolerBoard.h"

namespace {

using namespace celvix;
using namespace celvix::camctl::testing;
using sim::BoardRead;

using CoolersOnCamera = SimCameraTest;

// One second of the program clock. Nothing else waits on the clock here, so it moves at once
// (Sleep would also yield some real time to other threads).
void Tick() {
    celvix::clock::Advance(1000);
}

// The sensor reading in degrees, as the tick converts it.
double SensorCelsius(int16_t reading) {
    return mVToDegree(reading * 1.024);
}

int16_t ReadingAt(double celsius) {
    return static_cast<int16_t>(std::lround(DegreeTomV(celsius) / 1.024));
}

// Where the thermal model holds the sensor at a power: 20 - 45 x power / 255 degrees.
double Equilibrium(double power) {
    return 20 - 45 * power / 255;
}

std::vector<std::vector<uint8_t>> CommandsSent(const sim::SimulatedCamera& camera) {
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& record : camera.Log()) {
        if (record.pipe == sim::kInterruptOutPipe) {
            sent.push_back(record.data);
        }
    }
    return sent;
}

TEST_F(CoolersOnCamera, Tkb7CameraAtFixedPowerSettlesWhereTheModelSays) {
    auto camera = Plug("ZEV52");
    const char* id = "ZEV52-0";
    // Tick by tick: a read second, then a control second that sends the power again. The cooler
    // runs from the first control second on.
    for (int second = 1; second <= 600; ++second) {
        Tick();
        if (second % 2 == 0) {
            ASSERT_EQ(setTKB7FromInterrupt(id, 170, 255), 1);
            continue;
        }
        const double celsius = SensorCelsius(getTKB7FromInterrupt(id));
        const double expected = Equilibrium(170) + (20 - Equilibrium(170)) * std::exp(-(second - 2) / 60.0);
        if (second == 1) {
            EXPECT_NEAR(celsius, 20, 0.05);
        } else {
            ASSERT_NEAR(celsius, expected, 0.05) << "at second " << second;
        }
    }
    EXPECT_NEAR(SensorCelsius(getTKB7FromInterrupt(id)), -10, 0.05);

    // Other powers, each given twenty time constants to settle.
    for (uint8_t power : {uint8_t{0}, uint8_t{85}, uint8_t{255}, uint8_t{1}}) {
        SCOPED_TRACE(int{power});
        ASSERT_EQ(setTKB7FromInterrupt(id, power, 255), 1);
        Sleep(20 * 60'000);
        EXPECT_NEAR(SensorCelsius(getTKB7FromInterrupt(id)), Equilibrium(power), 0.05);
    }
}

TEST_F(CoolersOnCamera, Tkb4BoardReachesTheTargetOfItsController) {
    auto camera = Plug("ZEV7P");
    const char* id = "ZEV7P-0";
    ASSERT_EQ(setTKB4(id, 100, -10, 4), 1);  // as the model selection sets the board up
    double temp = 0;
    uint8_t power = 0;
    // Read seconds read the board; control seconds run the controller, which sends the target
    // on every other call and reads the board on the calls between.
    for (int second = 1; second <= 360; ++second) {
        Tick();
        if (second % 2 == 1) {
            getTKB4_CurrentTemp_Interrupt(id, &temp, &power);
        } else {
            TempControl_TKB4(id, -15.6, &temp, &power);
        }
    }
    EXPECT_NEAR(temp, -15, 0.1);
    EXPECT_NEAR(power, (20 + 15) * 255 / 45.0, 3);  // the power that holds -15 degrees
    const auto sent = CommandsSent(*camera);
    EXPECT_EQ(sent.size(), 90u);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::vector<uint8_t>{0x01, 15}), 90);

    uint8_t state = 0;
    float tempC = 0, supply = 0, drive = 0;
    int32_t target = 0;
    ASSERT_EQ(getTKB4(id, &state, &tempC, &target, &supply, &drive), 1);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(target, -15);
    EXPECT_NEAR(tempC, -15, 0.1);
    EXPECT_NEAR(supply, 12.0, 0.02);
    EXPECT_NEAR(drive, 12.0 * power / 255, 0.05);

    // A failed read leaves the outputs as they were; a garbage one cannot be told from a reading.
    sim::ScriptBoardReads(*camera, {BoardRead::Failure(), BoardRead::Tkb4(-40.5, 7)});
    double failedTemp = 99;
    uint8_t failedPower = 99;
    getTKB4_CurrentTemp_Interrupt(id, &failedTemp, &failedPower);
    EXPECT_EQ(failedTemp, 99);
    EXPECT_EQ(failedPower, 99);
    getTKB4_CurrentTemp_Interrupt(id, &failedTemp, &failedPower);
    EXPECT_NEAR(failedTemp, -40.5, 1e-9);
    EXPECT_EQ(failedPower, 7);
}

TEST_F(CoolersOnCamera, StepControllerHoldsATkb7CameraNearItsTarget) {
    auto camera = Plug("ZEV58");
    const char* id = "ZEV58-0";
    double temp = 0;
    uint8_t power = 0;
    for (int second = 1; second <= 900; ++second) {
        Tick();
        TempControl(id, -10, 255, &temp, &power);
    }
    const double sensor = camera->WithState([](sim::CameraState& s) { return s.sensorTemperatureC; });
    // Within a degree nothing but a fraction of a step moves the power.
    EXPECT_NEAR(sensor, -10, 1.0);
    EXPECT_NEAR(temp, sensor, 0.1);
    EXPECT_EQ(camera->WithState([](sim::CameraState& s) { return s.cooler.power; }), power);
}

TEST_F(CoolersOnCamera, StepControllerActsOnlyOnReadingsItGot) {
    auto camera = Plug("ZEV63");
    const char* id = "ZEV63-0";
    double temp = 0;
    uint8_t power = 0;
    TempControl(id, -10, 255, &temp, &power);  // the first call has nothing to act on
    EXPECT_TRUE(CommandsSent(*camera).empty());

    sim::ScriptBoardReads(*camera, {BoardRead::Sensor(ReadingAt(-3)), BoardRead::Failure(),
                                    BoardRead::Sensor(ReadingAt(-10.75))});
    struct Cycle {
        std::vector<std::vector<uint8_t>> sent;
        uint8_t power;
    } cycles[] = {
        {{{0x01, 5, 0x81}}, 5},  // far above the target: 5 more
        {{}, 5},                 // the read failed: nothing is sent
        {{{0x01, 4, 0x81}}, 4},  // just below: one less
    };
    for (const Cycle& cycle : cycles) {
        camera->ClearLog();
        TempControl(id, -10, 255, &temp, &power);
        TempControl(id, -10, 255, &temp, &power);
        EXPECT_EQ(CommandsSent(*camera), cycle.sent);
        EXPECT_EQ(power, cycle.power);
        EXPECT_EQ(camera->WithState([](sim::CameraState& s) { return s.cooler.power; }), cycle.power);
    }
    EXPECT_NEAR(temp, mVToDegree(std::trunc(ReadingAt(-10.75) * 1.024)), 1e-12);
}

}  // namespace
