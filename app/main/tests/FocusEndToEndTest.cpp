// Every focus routine against a simulated camera that sends the frame in the model's own
// readout order, in virtual time: the register block the camera decoded with its window, the
// exposure rules and the advanced settings, Timer1 off from the exposure's start to the read's
// end, the header values, and the strip handed to the focus assistant against the image the
// camera encoded.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <string>
#include <vector>

#include "app/main/Form7.h"
#include "app/main/tests/CaptureFixture.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "sim/camera/FrameContent.h"
#include "sim/camera/FrameEncoder.h"

namespace {

namespace sim = celvix::sim;

enum Options : uint8_t {
    kNone = 0,
    kFineTone = 1,       // fine tone from the advanced settings
    kKeepsFineTone = 2,  // fine tone left as it was
    kClamp = 4,
    kMotorHeating = 8,
};

// One focus routine as the focus frame table describes it, with the window at y = 120.
struct Row {
    const char* model;
    uint8_t hBin;
    uint8_t vBin;
    uint16_t lineSize;
    uint16_t lineCount;
    uint16_t lead;
    uint32_t packets;
    uint16_t width;
    uint16_t height;
    uint8_t reg46;
    uint16_t skipTop;
    uint16_t skipBottom;
    uint32_t sent;  // a focus bar of 2500 ms after a ZEV6 selection (threshold 10)
    uint8_t options;
    bool header;
    const char* strip;
    bool pairs;  // a pair readout, checked off its edges
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.model;
}

constexpr const char* kStrip = "ShowFocusStrip";
constexpr const char* kColour = "ShowFocusStripColor";
constexpr const char* kVertical = "ShowFocusStripVertical";

const Row kRows[] = {
    {"ZEV4", 2, 2, 1080, 200, 0, 106, 1080, 200, 0, 140, 440, 2500, kNone, true, kStrip, false},
    {"ZEV7", 1, 1, 800, 596, 0, 1, 800, 596, 100, 0, 0, 2500, kNone, false, kVertical, false},
    {"ZEV2", 1, 1, 2112, 200, 0, 207, 2112, 200, 25, 380, 1292, 2490, kNone, true, kColour, false},
    {"ZEV6", 1, 1, 6224, 100, 0, 304, 3112, 200, 25, 190, 725, 2490, kNone, true, kColour, false},
    {"ZEV6L", 2, 2, 1664, 200, 0, 163, 1664, 200, 0, 140, 675, 2500, kNone, true, kStrip, false},
    {"ZEV5", 1, 1, 3584, 200, 0, 200, 3584, 200, 25, 380, 1794, 2500, kFineTone | kClamp | kMotorHeating,
     true, kStrip, false},
    {"ZEV5L", 1, 1, 3584, 200, 0, 350, 3584, 200, 25, 380, 1794, 2490, kNone, true, kColour, false},
    {"ZEV34", 1, 99, 2816, 100, 0, 2, 1408, 200, 25, 70, 871, 2500, kKeepsFineTone | kClamp | kMotorHeating,
     true, kStrip, true},
    {"ZEV37", 1, 1, 4096, 200, 0, 400, 4096, 200, 0, 380, 1940, 2470, kNone, true, kStrip, false},
    {"ZEV52", 1, 99, 3328, 100, 0, 2, 1664, 200, 25, 70, 1050, 2500, kKeepsFineTone | kClamp, true, kStrip,
     true},
    {"ZEV58", 1, 1, 3108, 200, 0, 304, 3108, 200, 0, 380, 2306, 2500, kNone, true, kStrip, false},
    {"ZEV63", 1, 1, 4144, 200, 0, 405, 4144, 200, 0, 380, 3348, 2500, kNone, true, kStrip, false},
    {"VRN4P", 1, 1, 1436, 200, 0, 141, 1436, 200, 0, 140, 510, 2500, kNone, false, kStrip, false},
    {"ZEV76", 1, 1, 3584, 200, 1025, 41, 3584, 200, 0, 380, 1740, 2500, kNone, false, kStrip, false},
    {"ZEV83", 1, 1, 2048, 200, 234, 41, 2048, 200, 0, 380, 720, 2500, kNone, false, kStrip, false},
    {"ZEV89", 1, 1, 3072, 200, 750, 41, 3072, 200, 0, 380, 1460, 2500, kNone, false, kStrip, false},
};

class FocusEveryRoutine : public CaptureFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(FocusEveryRoutine, ReadsItsWindowWithTheTimerOffAndHandsTheStripToTheAssistant) {
    const Row& row = GetParam();
    auto camera = PlugAndSelect(row.model);
    ASSERT_TRUE(camera);
    Form().FocusGainBar->SetPosition(23);
    Form().FocusOffsetBar->SetPosition(111);
    Form().FocusExpBar->SetPosition(2500);
    Form().SetCaptureUnit("ms");
    State().FocusPoint = {400, 120};
    State().ShortExposureThreshold = 10;
    // What an earlier acquisition left, and the advanced settings.
    CcdSettings& left = State().CcdSettings;
    left.Clamp = 1;
    left.FineTone = 77;
    left.MotorHeating = 1;
    Form7->CheckBoxCLAMP->setChecked(false);
    Form7->TrackBar2->SetPosition(3);
    Form7->RadioButtonMotorHeating2->setChecked(true);
    prompts_.messages.clear();  // the motor heating's warning
    const uint16_t fineTone = Form7->LableFineTone->text().toUShort();
    ASSERT_NE(fineTone, 0);
    State().LastGain = 3;
    State().ExposureMs = 7;
    State().CurrentTemperature = -12.5;
    State().SensorReadingMs = celvix::clock::NowMs();  // a reading taken just now
    State().AbortRequested = 1;
    Form().SaveImage1->setEnabled(true);
    State().ImagePresent = 1;
    Form().ticks.clear();

    ASSERT_TRUE(Focus());

    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.messages.front().text.toStdString();
    // The first frame after the camera is opened clears its memory first.
    EXPECT_EQ(Requests(*camera), (std::vector<std::string>{"cmd 02", "B5", "B3", "frame"}));

    // The register block as the camera decoded it.
    const auto registers = camera->Registers();
    ASSERT_TRUE(registers.has_value());
    const bool zev7 = std::string(row.model) == "ZEV7";
    EXPECT_EQ(registers->hBin, row.hBin);
    EXPECT_EQ(registers->vBin, row.vBin);
    EXPECT_EQ(registers->lineSize, row.lineSize);
    EXPECT_EQ(registers->lineCount, row.lineCount);
    EXPECT_EQ(registers->skipTop, row.skipTop);
    EXPECT_EQ(registers->skipBottom, row.skipBottom);
    EXPECT_EQ(registers->leadPixels, row.lead);
    EXPECT_EQ(registers->exposureMs, row.sent);
    EXPECT_EQ(registers->gain, 23);
    EXPECT_EQ(registers->offset, 111);
    EXPECT_EQ(registers->readoutSpeed, 1);
    EXPECT_EQ(registers->reg46, row.reg46);
    EXPECT_EQ(registers->reg15,
              std::string(row.model) == "ZEV58" || std::string(row.model) == "ZEV63" ? 1 : 0);
    EXPECT_EQ(registers->reg19, zev7 ? 1 : 0);
    EXPECT_EQ(registers->reg32, zev7 ? 1 : 0);
    EXPECT_EQ(registers->reg58, 100);
    EXPECT_EQ(registers->clamp, row.options & kClamp ? 0 : 1);
    EXPECT_EQ(registers->motorHeating, row.options & kMotorHeating ? 2 : 1);
    EXPECT_EQ(registers->fineTone, row.options & kFineTone        ? fineTone
                                   : row.options & kKeepsFineTone ? 77
                                                                  : 0);
    EXPECT_EQ(State().PacketCount, row.packets);
    // Every routine but the ZEV7's starts afresh after a Stop left its mark.
    EXPECT_EQ(State().AbortRequested, zev7 ? 1 : 0);

    // No tick from the start of the exposure to the end of the read.
    const uint64_t start = ExposureStartAt(*camera);
    const uint64_t readEnd = FrameReadSpan(*camera).second;
    ASSERT_GT(start, 0u);
    EXPECT_GE(readEnd - start, row.sent) << "the read spans the exposure";
    EXPECT_EQ(TicksBetween(start, readEnd), 0u);
    EXPECT_TRUE(Form().Timer1->Enabled());

    // The strip handed to the assistant, at the size the routine delivers.
    using Strip = TickCountingForm::Strip;
    EXPECT_EQ(Form().strips, (std::vector<Strip>{{row.strip, row.width, row.height}}));
    const celvix::FrameRecord& record = State().FocusBuffer.Record();
    EXPECT_TRUE(record.complete);
    EXPECT_EQ(record.width, row.width);
    EXPECT_EQ(record.height, row.height);
    EXPECT_EQ(State().FrameWidth, row.width);
    EXPECT_EQ(State().FrameHeight, row.height);

    // Pixels against the image the camera encoded (a pattern of its frame serial).
    const uint32_t serial = camera->FrameSerial();
    const sim::ImageSize encoded = sim::DefaultEncoderFor(camera->Profile().family)->ImageSizeFor(*registers);
    ASSERT_EQ(encoded.width, row.width);
    ASSERT_EQ(encoded.height, row.height);
    const uint16_t* pixels = State().FocusBuffer.Pixels();
    const uint32_t m = row.pairs ? 2 : 0;
    const uint32_t w = row.width;
    const uint32_t h = row.height;
    for (auto [x, y] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{m, m},
                                                                            {m + 1, m},
                                                                            {w - 1 - m, m},
                                                                            {w / 2, h / 2},
                                                                            {w / 3, 2 * h / 3},
                                                                            {m, h - 1 - m},
                                                                            {w - 1 - m, h - 1 - m}}) {
        EXPECT_EQ(pixels[size_t{y} * w + x], sim::PatternValue(serial, uint64_t{y} * w + x))
            << "pixel (" << x << ", " << y << ")";
    }

    // The frame's own values go with it; the shared ones only where the routine records them.
    EXPECT_EQ(record.header.gain, 23);
    EXPECT_EQ(record.header.offset, 111);
    EXPECT_EQ(record.header.exposureMs, row.sent);
    EXPECT_EQ(record.header.beginTempText, "-12.5");
    EXPECT_FALSE(record.header.beginDateText.empty());
    EXPECT_EQ(State().LastGain, row.header ? 23 : 3);
    EXPECT_EQ(State().ExposureMs, row.header ? row.sent : 7u);

    // The handler has finished: nothing to save from a focus frame.
    EXPECT_EQ(State().AcquireBusy, 0);
    EXPECT_EQ(State().ImagePresent, 0);
    EXPECT_FALSE(Form().SaveImage1->isEnabled());
    EXPECT_EQ(Form().ButtonFocus->GlyphName(), "BMP_UP");
    EXPECT_TRUE(Form().ButtonLiveFocus->isEnabled());
    EXPECT_TRUE(Form().UICapture->isEnabled());
    EXPECT_TRUE(Form().UIPreview->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Focus, FocusEveryRoutine, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.model);
                         });

}  // namespace
