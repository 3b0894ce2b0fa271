// The road a user walks with a camera: scan, select the model, open Capture, press Capture,
// look at the frame and save it, against a simulated ZEV5S looking at the sky.
#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <QToolButton>
#include <set>

#include "app/main/tests/CaptureFixture.h"
#include "app/view/tests/ImageFileReaders.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/ScrollTrackBar.h"
#include "sim/camera/FrameContent.h"

namespace {

class UserRoad : public CaptureFixture {};

TEST_F(UserRoad, ScanSelectCaptureLookAndSaveFit) {
    // If the camera was not plugged in, the assertion ends the test before anything is scanned.
    auto camera = Plug("ZEV5S");
    ASSERT_TRUE(camera);
    camera->SetContentMode(celvix::sim::ContentMode::Sky);

    Form().ScanCamera1->trigger();
    // The model item must be enabled by the scan, so this assertion checks that scanning comes
    // first.
    ASSERT_TRUE(Form().MZEV5->isEnabled());
    Form().MZEV5->trigger();
    ASSERT_EQ(State().CameraModel, "ZEV5");
    EXPECT_EQ(State().ViewMode, "Preview") << "selecting the model opens Preview";

    ASSERT_TRUE(Form().UICapture->isEnabled());
    Form().UICapture->Header()->click();
    ASSERT_TRUE(Form().UICapture->Opened());
    EXPECT_EQ(State().ViewMode, "Capture");

    // The record is read straight after the click, so the whole download must finish inside the
    // click.
    Form().ButtonCapture->click();
    const celvix::FrameRecord& record = State().CaptureBuffer.Record();
    ASSERT_TRUE(record.complete);
    // These are the full frame dimensions of the simulated ZEV5S.
    ASSERT_EQ(record.width, 3584);
    ASSERT_EQ(record.height, 2574);

    // The pane shows the frame: stars and sky, not one flat colour.
    const QImage shown = Form().Image1->Picture();
    ASSERT_EQ(shown.size(), QSize(3584, 2574));
    std::set<QRgb> colours;
    // The loop samples every seventh row and stops at three distinct colours. Three or more rules
    // out both a flat image and a two-value one.
    for (int y = 0; y < shown.height() && colours.size() < 3; y += 7) {
        for (int x = 0; x < shown.width() && colours.size() < 3; ++x) {
            colours.insert(shown.pixel(x, y));
        }
    }
    EXPECT_GE(colours.size(), 3u);
    // The picture box takes the full frame size rather than scaling it, and the horizontal scroll
    // bar is enabled.
    EXPECT_EQ(Form().Image1->size(), QSize(3584, 2574));
    EXPECT_TRUE(Form().TrackBarH->isEnabled());

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const std::string chosen = out.filePath("m42").toStdString();
    // This is the queued answer to the save dialog. It has no extension, and the file is read back
    // below with ".fit" appended.
    prompts_.fileAnswers.push_back(QString::fromStdString(chosen));
    Form().Save1->trigger();
    // gtest evaluates the streamed message only when the check fails, so front() is called only
    // when messages are not empty.
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.messages.front().text.toStdString();

    const std::optional<celvix::test::FitsContent> fits = celvix::test::ReadFits(chosen + ".fit");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->width, 3584);
    EXPECT_EQ(fits->height, 2574);
    ASSERT_EQ(fits->pixels.size(), record.PixelCount());
    // The saved pixels must equal the capture buffer exactly, and the header keywords must carry
    // the record's gain, exposure and begin date.
    EXPECT_TRUE(std::equal(fits->pixels.begin(), fits->pixels.end(), State().CaptureBuffer.Pixels()));
    EXPECT_EQ(fits->Keyword("GAIN"), std::to_string(record.header.gain));
    EXPECT_EQ(fits->Keyword("EXPOSURE"), std::to_string(record.header.exposureMs));
    EXPECT_EQ(fits->Keyword("DATE"), record.header.beginDateText);
}

}  // namespace
