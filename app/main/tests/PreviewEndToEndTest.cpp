// Every preview routine against a simulated camera that sends the frame in the model's own
// readout order, in virtual time: the register block the camera decoded, the exposure rules,
// the timer policy with the ticks that ran nested, the header values and the frame shown
// against the image the camera encoded.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <string>
#include <vector>

#include "app/main/Form7.h"
#include "app/main/tests/CaptureFixture.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PanelStatusBar.h"
#include "sim/camera/FrameContent.h"
#include "sim/camera/FrameEncoder.h"

namespace {

namespace sim = celvix::sim;

// One preview routine as the preview's table describes it.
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
    bool oldLayout;  // short-exposure threshold, Timer1 off for the whole frame
    bool clamp;      // writes Clamp from the advanced settings
    bool header;     // records the shared header values
    bool halved;     // each pixel the mean of two samples
    bool pairs;      // a pair readout, checked off its edges
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.model;
}

constexpr bool kOld = true;
constexpr bool kNew = false;

const Row kRows[] = {
    {"ZEV4", 2, 4, 1080, 390, 0, 1, 540, 390, 100, kOld, false, true, false, false},
    {"ZEV7", 2, 2, 400, 298, 0, 1, 400, 298, 0, kOld, false, true, false, false},
    {"ZEV34", 1, 4, 2816, 992, 1190, 199, 704, 985, 100, kOld, false, true, false, true},
    {"ZEV2", 2, 4, 1056, 518, 0, 1, 528, 518, 100, kOld, false, true, true, false},
    {"ZEV6", 2, 2, 3120, 507, 0, 1, 780, 507, 100, kOld, false, true, false, false},
    {"ZEV6L", 2, 4, 1664, 508, 0, 1, 832, 508, 100, kOld, false, true, false, false},
    {"ZEV5", 4, 4, 880, 643, 0, 277, 880, 643, 100, kNew, true, true, false, false},
    {"ZEV5L", 2, 4, 1792, 644, 0, 1, 896, 644, 100, kOld, false, true, true, false},
    {"ZEV37", 4, 4, 1024, 680, 0, 1360, 1024, 680, 100, kNew, false, false, false, false},
    {"ZEV52", 1, 4, 3328, 1170, 1190, 235, 832, 1160, 100, kOld, false, true, false, true},
    {"VRN4P", 2, 2, 720, 525, 0, 1, 720, 525, 250, kOld, false, false, false, false},
    {"ZEV58", 4, 4, 784, 778, 0, 298, 784, 778, 100, kNew, true, true, false, false},
    {"ZEV63", 4, 4, 1036, 1032, 0, 523, 1036, 1032, 100, kNew, true, true, false, false},
    {"ZEV76", 2, 4, 1792, 630, 1025, 64, 896, 630, 44, kOld, false, false, true, false},
    {"ZEV83", 2, 4, 1024, 375, 0, 1, 512, 375, 250, kOld, false, false, true, false},
    {"ZEV89", 2, 4, 1424, 560, 0, 1, 712, 560, 100, kOld, false, false, true, false},
};

constexpr int kExposureMs = 2500;
constexpr uint8_t kThreshold = 10;  // as after a ZEV6 has been selected

class PreviewEveryRoutine : public CaptureFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(PreviewEveryRoutine, SendsItsFrameKeepsItsTimerPolicyAndShowsTheImageTheCameraSaw) {
    const Row& row = GetParam();
    auto camera = PlugAndSelect(row.model);
    ASSERT_TRUE(camera);
    Form().PreviewGainBar->SetPosition(17);
    Form().PreviewOffsetBar->SetPosition(140);
    Form().PreviewExpBar->SetPosition(kExposureMs);
    State().ShortExposureThreshold = kThreshold;
    // What an earlier acquisition left: a clamp, and the header values of another frame.
    State().CcdSettings.Clamp = 1;
    Form7->CheckBoxCLAMP->setChecked(false);
    State().LastGain = 3;
    State().ExposureMs = 7;
    State().CurrentTemperature = -12.5;
    State().SensorReadingMs = celvix::clock::NowMs();  // a reading taken just now
    Form().SaveImage1->setEnabled(false);
    Form().ticks.clear();

    ASSERT_TRUE(Preview());

    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.messages.front().text.toStdString();
    // The first frame after the camera is opened clears its memory first.
    EXPECT_EQ(Requests(*camera), (std::vector<std::string>{"cmd 02", "B5", "B3", "frame"}));

    // The register block as the camera decoded it.
    const auto registers = camera->Registers();
    ASSERT_TRUE(registers.has_value());
    const uint32_t sent = row.oldLayout ? kExposureMs - kThreshold : kExposureMs;
    EXPECT_EQ(registers->hBin, row.hBin);
    EXPECT_EQ(registers->vBin, row.vBin);
    EXPECT_EQ(registers->lineSize, row.lineSize);
    EXPECT_EQ(registers->lineCount, row.lineCount);
    EXPECT_EQ(registers->skipTop, 0);
    EXPECT_EQ(registers->skipBottom, 0);
    EXPECT_EQ(registers->leadPixels, row.lead);
    EXPECT_EQ(registers->exposureMs, sent);
    EXPECT_EQ(registers->shortExposure, 0);
    EXPECT_EQ(registers->gain, 17);
    EXPECT_EQ(registers->offset, 140);
    EXPECT_EQ(registers->readoutSpeed, 1);
    EXPECT_EQ(registers->reg32, 1);
    EXPECT_EQ(registers->reg58, 100);
    EXPECT_EQ(registers->reg46, row.reg46);
    EXPECT_EQ(registers->clamp, row.clamp ? 0 : 1) << "Clamp written from the settings, or kept";
    EXPECT_EQ(State().PacketCount, row.packets);

    // The exposure wait lasts the exposure as sent; the ticks ran as the layout says.
    const uint64_t start = ExposureStartAt(*camera);
    const uint64_t waitEnd = ExposureEndMs();
    const uint64_t readEnd = FrameReadSpan(*camera).second;
    ASSERT_GT(start, 0u);
    EXPECT_GE(waitEnd - start, sent);
    EXPECT_LT(waitEnd - start, sent + 20);
    if (row.oldLayout) {
        EXPECT_EQ(TicksBetween(start, readEnd), 0u) << "Timer1 off for the whole frame";
    } else {
        EXPECT_GE(TicksBetween(start, waitEnd), 2u) << "ticks nested in the exposure wait";
        EXPECT_EQ(TicksBetween(waitEnd, readEnd), 0u) << "Timer1 off from the wait's end to the read's";
    }
    EXPECT_TRUE(Form().Timer1->Enabled());

    // The frame shown, at its size.
    const celvix::FrameRecord& record = State().PreviewBuffer.Record();
    EXPECT_TRUE(record.complete);
    EXPECT_EQ(record.width, row.width);
    EXPECT_EQ(record.height, row.height);
    EXPECT_EQ(State().FrameWidth, row.width);
    EXPECT_EQ(State().FrameHeight, row.height);
    EXPECT_EQ(Form().PreviewBitmap.size(), QSize(row.width, row.height));

    // Pixels against the image the camera encoded (a pattern of its frame serial).
    const uint32_t serial = camera->FrameSerial();
    const sim::ImageSize encoded = sim::DefaultEncoderFor(camera->Profile().family)->ImageSizeFor(*registers);
    ASSERT_EQ(encoded.width, row.halved ? 2u * row.width : row.width);
    ASSERT_EQ(encoded.height, row.height);
    auto expected = [&](uint32_t x, uint32_t y) -> uint16_t {
        if (!row.halved) {
            return sim::PatternValue(serial, uint64_t{y} * row.width + x);
        }
        const uint64_t first = uint64_t{y} * encoded.width + 2 * x;
        return uint16_t((sim::PatternValue(serial, first) + sim::PatternValue(serial, first + 1)) >> 1);
    };
    const uint16_t* pixels = State().PreviewBuffer.Pixels();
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
        EXPECT_EQ(pixels[size_t{y} * w + x], expected(x, y)) << "pixel (" << x << ", " << y << ")";
    }

    // The frame's own values go with it; the shared ones only where the routine records them.
    EXPECT_EQ(record.header.gain, 17);
    EXPECT_EQ(record.header.offset, 140);
    EXPECT_EQ(record.header.exposureMs, sent);
    EXPECT_EQ(record.header.beginTempText, "-12.5");
    EXPECT_FALSE(record.header.beginDateText.empty());
    EXPECT_EQ(State().LastGain, row.header ? 17 : 3);
    EXPECT_EQ(State().ExposureMs, row.header ? sent : 7u);

    // The handler has finished.
    EXPECT_EQ(State().AcquireBusy, 0);
    EXPECT_EQ(Form().ButtonSnap->GlyphName(), "BMP_UP");
    EXPECT_EQ(Form().ButtonLivePreview->GlyphName(), "BMP_UP");
    EXPECT_TRUE(Form().ButtonLivePreview->isEnabled());
    EXPECT_TRUE(Form().UICapture->isEnabled());
    EXPECT_TRUE(Form().UIFocus->isEnabled());
    EXPECT_EQ(State().ImagePresent, 1);
    EXPECT_TRUE(Form().SaveImage1->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewEveryRoutine, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.model);
                         });

}  // namespace
