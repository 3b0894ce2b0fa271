// Every capture routine at every binning its models offer, against a simulated camera that
// sends the frame in the model's own readout order: what the camera was told, what it was
// asked in which order, and the converted frame against the image the camera encoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main/Capture.h"
#include "app/main/tests/CaptureFixture.h"
#include "app/view/FrameRender.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/PanelStatusBar.h"
#include "sim/camera/FrameContent.h"
#include "sim/camera/FrameEncoder.h"

namespace {

using celvix::models::CaptureColumns;
using celvix::models::CaptureGeometry;
using celvix::models::Conversion;
using celvix::models::ModelProfile;

struct Row {
    std::string model;
    int bin;
};

// One model per routine, each at every binning it offers.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const char* model :
         {"ZEV4", "ZEV6L", "ZEV7", "ZEV58", "ZEV52", "ZEV63", "ZEV34", "ZEV5", "ZEV2", "ZEV5L", "ZEV6",
          "ZEV37", "ZEV71", "VRN4P", "ZEV76", "ZEV83", "ZEV89", "ZEVR9K"}) {
        const ModelProfile* profile = celvix::models::FindModel(model);
        for (int bin = 1; bin <= 4; ++bin) {
            if (profile->selection.bins[size_t(bin - 1)]) {
                rows.push_back({model, bin});
            }
        }
    }
    return rows;
}

bool PairReadout(Conversion conversion) {
    switch (conversion) {
        case Conversion::Zev52Bin11:
        case Conversion::Zev52Bin22:
        case Conversion::Zev52Bin44:
        case Conversion::Zev52Strip:
        case Conversion::Zev34Bin11:
        case Conversion::Zev34Bin22:
        case Conversion::Zev34Bin44:
        case Conversion::Zev34Strip:
            return true;
        default:
            return false;
    }
}

// The requests a routine makes of the camera, in order.
// The first frame after the camera is opened: its memory is cleared first.
std::vector<std::string> ExpectedRequests(const CaptureColumns& columns) {
    std::vector<std::string> requests{"cmd 02"};
    if (columns.trigger) {
        requests.push_back("cmd FE");
    }
    requests.insert(requests.end(), {"B5", "B3"});
    if (columns.triggerCheck || columns.after == celvix::models::AfterExposure::StatusPoll) {
        requests.push_back("status");
    }
    requests.push_back("frame");
    return requests;
}

class CaptureEveryRoutine : public CaptureFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(CaptureEveryRoutine, SendsItsGeometryReadsTheFrameAndShowsTheImageTheCameraSaw) {
    const Row& row = GetParam();
    auto camera = PlugAndSelect(row.model);
    ASSERT_TRUE(camera);
    const CaptureColumns& columns = *celvix::models::FindModel(row.model)->capture;
    const CaptureGeometry& branch = *columns.bins[size_t(row.bin - 1)];
    SetBin(row.bin);
    SetExposure(0);

    ASSERT_TRUE(Form().ButtonCaptureClick());

    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.messages.front().text.toStdString();
    EXPECT_EQ(Requests(*camera), WithBoardRead(row.model, ExpectedRequests(columns)));
    const auto registers = camera->Registers();
    ASSERT_TRUE(registers.has_value());
    EXPECT_EQ(registers->hBin, branch.hBin);
    EXPECT_EQ(registers->vBin, branch.vBin);
    EXPECT_EQ(registers->lineSize, branch.lineSize);
    EXPECT_EQ(registers->lineCount, branch.lineCount);
    EXPECT_EQ(registers->skipTop, branch.skipTop);
    EXPECT_EQ(registers->leadPixels, branch.lead.value_or(0));
    EXPECT_EQ(registers->exposureMs, 0u);
    EXPECT_EQ(registers->readoutSpeed, 1);  // "High Speed Readout" is checked at start
    EXPECT_EQ(registers->reg32, 1);
    EXPECT_EQ(registers->reg58, 100);
    EXPECT_EQ(registers->reg46, branch.reg46.value_or(columns.reg46));
    EXPECT_EQ(State().PacketSize, branch.packetSize);
    const uint64_t total = 2 * (uint64_t{branch.lineSize} * branch.lineCount + registers->leadPixels);
    EXPECT_EQ(State().PacketCount, (total + branch.packetSize - 1) / branch.packetSize);

    // The frame shown.
    const uint16_t width = branch.frame.width;
    const uint16_t height = branch.frame.height;
    const celvix::FrameRecord& record = State().CaptureBuffer.Record();
    EXPECT_TRUE(record.complete);
    EXPECT_EQ(record.width, width);
    EXPECT_EQ(record.height, height);
    EXPECT_EQ(record.bin, row.bin);
    EXPECT_EQ(State().FrameWidth, width);
    EXPECT_EQ(State().FrameHeight, height);
    EXPECT_EQ(Form().CaptureBitmap.size(), QSize(width, height));
    EXPECT_EQ(Form().StatusBar1->PanelText(0).toStdString(), celvix::FrameSizeText(width, height));

    // Pixels against the image the camera encoded (a pattern of its frame serial).
    const uint32_t serial = camera->FrameSerial();
    const celvix::sim::ImageSize encoded =
        celvix::sim::DefaultEncoderFor(camera->Profile().family)->ImageSizeFor(*registers);
    const bool halved = branch.conversion == Conversion::HalveWidth;
    ASSERT_EQ(encoded.width, halved ? 2u * width : width);
    ASSERT_EQ(encoded.height, height);
    auto expected = [&](uint32_t x, uint32_t y) -> uint16_t {
        if (!halved) {
            return celvix::sim::PatternValue(serial, uint64_t{y} * width + x);
        }
        const uint64_t first = uint64_t{y} * encoded.width + 2 * x;
        return uint16_t(
            (celvix::sim::PatternValue(serial, first) + celvix::sim::PatternValue(serial, first + 1)) >> 1);
    };
    const uint16_t* pixels = State().CaptureBuffer.Pixels();
    // The pair readouts cannot carry a few pixels at the frame's edges (a zero line, a column
    // taken by the pairing): their checks keep off the edges. The others check the corners.
    const uint32_t m = PairReadout(branch.conversion) ? 2 : 0;
    const uint32_t w = width;
    const uint32_t h = height;
    for (auto [x, y] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{m, m},
                                                                            {m + 1, m},
                                                                            {w - 1 - m, m},
                                                                            {m, m + 1},
                                                                            {w / 2, h / 2},
                                                                            {w / 3, 2 * h / 3},
                                                                            {7, h - 2 - m},
                                                                            {m, h - 1 - m},
                                                                            {w - 1 - m, h - 1 - m}}) {
        EXPECT_EQ(pixels[size_t{y} * w + x], expected(x, y)) << "pixel (" << x << ", " << y << ")";
    }

    // The handler has finished.
    EXPECT_EQ(State().AcquireBusy, 0);
    EXPECT_TRUE(Form().Timer1->Enabled());
    EXPECT_EQ(Form().ButtonCapture->GlyphName(), "BMP_UP");
    const QString panel = Form().StatusBar1->PanelText(1);
    if (columns.texts == celvix::models::StatusTexts::Full) {
        EXPECT_EQ(panel, "Downloading...");
    } else if (columns.texts == celvix::models::StatusTexts::Zev37) {
        EXPECT_EQ(panel, "Downloading");
    } else {
        EXPECT_EQ(panel, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureEveryRoutine, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return info.param.model + "_bin" + std::to_string(info.param.bin);
                         });

}  // namespace
