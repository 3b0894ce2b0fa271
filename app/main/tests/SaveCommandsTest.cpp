/*
 * Tests the six save commands of the main window, each run through its menu action while the
 * recorded prompts answer the file dialog. The fixture starts a program and leaves a 41 by 30
 * frame in the capture buffer, on view as after a capture. Tests cover the dialog filter and the
 * added extension, cancelling, and the error box for folders that cannot take a file and for
 * absent frames. They also cover which buffer Save FIT writes in each view mode, the capture
 * file's user rows and image-area crop, and the renaming of existing FIT files. The last cover the
 * BMP and JPEG copies of the view at full size and which menu holds each command.
 */
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/view/tests/ImageFileReaders.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"

namespace {

using celvix::test::DecodedJpeg;
using celvix::test::DecodeJpeg;
using celvix::test::FitsContent;
using celvix::test::LittleEndianAt;
using celvix::test::ReadFits;

// Compared whole against the message box text, so its wording must match the program's exactly.
const QString kFolderProblemText =
    "The selection folder's name has problem and can not be saved there. Please change another folder";

// Every pixel differs and each buffer has its own values, so a frame saved from the wrong buffer
// or in the wrong order shows.
void FillFrame(celvix::FrameBuffer& buffer, uint16_t width, uint16_t height, uint16_t seed) {
    // The header fields given here are the ones the FIT checks read back: EXPOSURE 3000 and CAMERA
    // ZEV5. Complete marks the frame as fully arrived, so the savers accept it.
    celvix::FrameRecord& record = buffer.Record();
    record.width = width;
    record.height = height;
    record.bin = 1;
    record.complete = true;
    record.header.exposureMs = 3000;
    record.header.cameraModel = "ZEV5";
    // Values wrap to 16 bits; with seed 7, pixel 0 holds 7 and pixel 1 holds 984, so neighbours
    // and buffers with other seeds all differ.
    for (size_t i = 0; i < record.PixelCount(); ++i) {
        buffer.Pixels()[i] = static_cast<uint16_t>(i * 977 + seed);
    }
}

// Only the first PixelCount values, the part a whole-frame save must reproduce.
std::vector<uint16_t> FramePixels(const celvix::FrameBuffer& buffer) {
    return {buffer.Pixels(), buffer.Pixels() + buffer.Record().PixelCount()};
}

// Whole file as bytes; a missing file gives an empty vector.
std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The luminance table's first and last entry that libjpeg builds for a quality.
std::pair<unsigned, unsigned> LumaQuantAtQuality(int quality) {
    // A compressor is set up only so that jpeg_set_defaults and jpeg_set_quality fill table 0,
    // whose entries 0 and 63 are read before it is destroyed; no image is written. With
    // force_baseline TRUE every entry stays within 255.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    info.in_color_space = JCS_RGB;
    info.input_components = 3;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    const std::pair<unsigned, unsigned> entries{info.quant_tbl_ptrs[0]->quantval[0],
                                                info.quant_tbl_ptrs[0]->quantval[63]};
    jpeg_destroy_compress(&info);
    return entries;
}

// The six commands: the menu item, its dialog filter and the extension it adds.
struct Command {
    const char* item;
    QString filter;
    std::string extension;
};

// Each FIT, BMP and JPG save appears twice: Save1, SaveBMP1 and SaveJPG1 sit in the File menu, and
// their twins in the image's popup. BMP and JPG add upper-case extensions, FIT lower-case.
const std::vector<Command> kCommands = {
    {"Save1", "Image Files(*.fit)", ".fit"},    {"SaveImage1", "Image Files(*.fit)", ".fit"},
    {"SaveBMP1", "Image Files(*.bmp)", ".BMP"}, {"SaveBMP2", "Image Files(*.bmp)", ".BMP"},
    {"SaveJPG1", "Image Files(*.jpg)", ".JPG"}, {"SaveJPG2", "Image Files(*.jpg)", ".JPG"},
};

// Saves go into out_, a folder apart from the program folder, so OutEntries lists only what the
// commands wrote.
class SaveCommands : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        ASSERT_TRUE(out_.isValid());
        program_ = Start();
        form_ = &program_->MainWindow();
        // As after a capture: a frame in the capture buffer, on view, and the popup's item on.
        FillFrame(State().CaptureBuffer, 41, 30, 7);
        State().ViewMode = "Capture";
        form_->ShowCaptureImage(41, 30);
        form_->SaveImage1->setEnabled(true);
    }

    celvix::AppState& State() { return program_->State(); }
    // Full path in the output folder, without any extension added.
    std::string Out(const std::string& name) const {
        return out_.filePath(QString::fromStdString(name)).toStdString();
    }

    // Sorted, so comparisons do not depend on the order the file system returns entries in.
    std::vector<std::string> OutEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out_.path().toStdString())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Found by object name; null when no action of that name exists.
    QAction* Item(const char* name) const { return form_->findChild<QAction*>(name); }

    // Runs a command with the dialog answering `chosen`.
    void Run(const char* item, const std::string& chosen) {
        // The answer is queued before the trigger because the dialog takes it from the queue
        // during the trigger. An answer the command never asks for stays queued, which is why the
        // refusal test clears it.
        prompts_.fileAnswers.push_back(QString::fromStdString(chosen));
        QAction* action = Item(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }

    QTemporaryDir out_;
    std::unique_ptr<celvix::Program> program_;
    TForm1* form_ = nullptr;
};

TEST_F(SaveCommands, EachCommandAsksWithItsFilterAndAddsItsExtension) {
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.item);
        const std::string name = std::string("shot-") + command.item;
        // Cleared per command, so exactly one request belongs to the command under test.
        prompts_.fileRequests.clear();
        Run(command.item, Out(name));
        ASSERT_EQ(prompts_.fileRequests.size(), 1u);
        EXPECT_EQ(prompts_.fileRequests[0].filter, command.filter);
        EXPECT_TRUE(prompts_.fileRequests[0].defaultSuffix.isEmpty());
        // No default suffix and no overwrite question: the command adds the extension itself.
        EXPECT_FALSE(prompts_.fileRequests[0].confirmOverwrite);
        EXPECT_TRUE(std::filesystem::exists(Out(name + command.extension)));
    }
    EXPECT_TRUE(prompts_.messages.empty());
    // Six commands leave six files, so the folder check leaves nothing of its own.
    EXPECT_EQ(OutEntries().size(), kCommands.size()) << "no probe file is left behind";
}

TEST_F(SaveCommands, ACancelledDialogWritesAndSaysNothing) {
    for (const Command& command : kCommands) {
        // A nullopt answer stands for a cancelled dialog; each command still asks exactly once.
        prompts_.fileAnswers.push_back(std::nullopt);
        Item(command.item)->trigger();
    }
    EXPECT_EQ(prompts_.fileRequests.size(), kCommands.size());
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_TRUE(OutEntries().empty());
}

// The File menu's "Save FIT" shows the box too: a save that silently did nothing would look done.
TEST_F(SaveCommands, AFolderThatCannotTakeAFileShowsTheErrorBoxForEveryCommand) {
    std::ofstream(Out("plain-file")) << "x";
    std::ofstream(Out("M31.ZEV")) << "keep";
    // A folder that does not exist, a path beneath a plain file, and a name whose .ZEV file
    // already exists: each gives one error box, and only the two files made here remain.
    const std::vector<std::string> unwritable = {Out("missing/M31"), Out("plain-file/M31"), Out("M31")};
    for (const Command& command : kCommands) {
        for (const std::string& chosen : unwritable) {
            SCOPED_TRACE(std::string(command.item) + " " + chosen);
            prompts_.messages.clear();
            Run(command.item, chosen);
            ASSERT_EQ(prompts_.messages.size(), 1u);
            EXPECT_EQ(prompts_.messages[0].text, kFolderProblemText);
            EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
        }
    }
    EXPECT_EQ(OutEntries(), (std::vector<std::string>{"M31.ZEV", "plain-file"}));
    EXPECT_EQ(ReadBytes(Out("M31.ZEV")).size(), 4u) << "an existing probe name is left alone";
}

TEST_F(SaveCommands, SaveFitWritesTheFrameOfTheOpenMode) {
    // The preview frame is 100 by 80 with seed 3, the focus frame 1664 by 200 with seed 5 and the
    // capture frame 41 by 30 with seed 7. A save from the wrong buffer therefore fails on width,
    // height or pixels.
    FillFrame(State().PreviewBuffer, 100, 80, 3);
    FillFrame(State().FocusBuffer, 1664, 200, 5);
    const struct {
        const char* mode;
        const celvix::FrameBuffer& buffer;
    } cases[] = {{"Preview", State().PreviewBuffer},
                 {"Focus", State().FocusBuffer},
                 {"Capture", State().CaptureBuffer}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        State().ViewMode = c.mode;
        Run("Save1", Out(c.mode));
        const std::optional<FitsContent> image = ReadFits(Out(std::string(c.mode) + ".fit"));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, c.buffer.Record().width);
        EXPECT_EQ(image->height, c.buffer.Record().height);
        EXPECT_EQ(image->pixels, FramePixels(c.buffer));
    }
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(SaveCommands, TheCaptureFileCarriesTheUserRowsAndHonoursIgnoreOverscanArea) {
    // Not the model that took the frames: each file names its frame's own.
    State().CameraModel = "ZEV52";
    // The rectangle reads as x, y, width and height: a file 21 by 17 starting at column 13, row 2.
    State().CaptureBuffer.Record().imageArea = celvix::PixelRect{13, 2, 21, 17};
    State().FitsHeaderRows = [] {
        return std::vector<celvix::FitsKeywordRow>{{"OBJECT", "M31", "TSTRING", "target"},
                                                   {"EXPTIME", "30", "TINT", ""}};
    };
    form_->MenuSaveImageAreaOnly->setChecked(true);
    Run("SaveImage1", Out("area"));
    form_->MenuSaveImageAreaOnly->setChecked(false);
    Run("SaveImage1", Out("whole"));
    FillFrame(State().PreviewBuffer, 100, 80, 3);
    State().ViewMode = "Preview";
    Run("SaveImage1", Out("preview"));

    const std::optional<FitsContent> area = ReadFits(Out("area.fit"));
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->width, 21);
    EXPECT_EQ(area->height, 17);
    const uint16_t* frame = State().CaptureBuffer.Pixels();
    // First kept pixel is at 2 × 41 + 13 = 95. The last is at row 2 + 17 − 1 = 18 and column 13 +
    // 21 − 1 = 33, index 18 × 41 + 33 = 771.
    EXPECT_EQ(area->pixels.front(), frame[2 * 41 + 13]);
    EXPECT_EQ(area->pixels.back(), frame[18 * 41 + 33]);
    EXPECT_EQ(area->Keyword("OBJECT"), "M31");
    EXPECT_EQ(area->Keyword("EXPTIME"), "30");
    // EXPOSURE and CAMERA come from the frame's own header, not from the state's model.
    EXPECT_EQ(area->Keyword("EXPOSURE"), "3000");
    EXPECT_EQ(area->Keyword("CAMERA"), "ZEV5");

    const std::optional<FitsContent> whole = ReadFits(Out("whole.fit"));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->pixels, FramePixels(State().CaptureBuffer));
    EXPECT_EQ(whole->Keyword("OBJECT"), "M31");

    const std::optional<FitsContent> preview = ReadFits(Out("preview.fit"));
    ASSERT_TRUE(preview.has_value());
    EXPECT_FALSE(preview->Keyword("OBJECT").has_value()) << "only the capture file takes the user rows";
    EXPECT_EQ(preview->Keyword("CAMERA"), "ZEV5");
}

TEST_F(SaveCommands, AnExistingFitIsNeverOverwrittenAndTheStatusBarSaysSo) {
    Run("Save1", Out("M31"));
    // A first save to a free name leaves status panel 6 empty.
    EXPECT_TRUE(form_->StatusBar1->PanelText(6).isEmpty());
    Run("Save1", Out("M31"));
    EXPECT_EQ(form_->StatusBar1->PanelText(6).toStdString(),
              "Warn:File exist.Automatic Rename " + Out("M31-2.fit"));
    Run("Save1", Out("M31"));
    EXPECT_EQ(form_->StatusBar1->PanelText(6).toStdString(),
              "Warn:File exist.Automatic Rename " + Out("M31-2-2.fit"));
    // A chosen name that already ends in the extension still gets it.
    Run("Save1", Out("M42.fit"));
    EXPECT_EQ(OutEntries(), (std::vector<std::string>{"M31-2-2.fit", "M31-2.fit", "M31.fit", "M42.fit.fit"}));
    EXPECT_TRUE(prompts_.messages.empty());
}

// A save during a download does not wait for the frame: the routine that completes it runs
// further down the stack, so the wait could never end. Nor is a frame saved that did not arrive
// whole. Each says why and writes nothing.
TEST_F(SaveCommands, AFrameThatIsNotThereIsRefusedInTheErrorBox) {
    const struct {
        const char* what;
        bool complete;
        bool broken;
        uint16_t width;
        const char* says;
    } cases[] = {{"downloading", false, false, 41, "still being read"},
                 {"no frame", true, false, 0, "no frame"},
                 {"not arrived whole", false, true, 41, "did not arrive whole"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompts_.messages.clear();
        State().CaptureBuffer.Record().complete = c.complete;
        State().CaptureBuffer.Record().broken = c.broken;
        State().CaptureBuffer.Record().width = c.width;
        // The writer itself refuses it, as the plan runner's save meets it.
        EXPECT_FALSE(form_->SaveCaptureFits(Out("M31-plan.fit")));
        prompts_.messages.clear();
        Run("Save1", Out("M31"));
        // If no dialog was asked for, the queued answer would reach the next case; clearing it
        // keeps the cases apart.
        prompts_.fileAnswers.clear();
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
        EXPECT_TRUE(prompts_.messages[0].text.contains(c.says)) << prompts_.messages[0].text.toStdString();
        EXPECT_TRUE(OutEntries().empty());
        // Nothing is written and no rename warning appears.
        EXPECT_TRUE(form_->StatusBar1->PanelText(6).isEmpty());
    }
}

TEST_F(SaveCommands, PictureCopiesHoldTheViewAtItsFullSizeWhateverTheZoom) {
    // At zoom 0.5 the widget is 20 wide, as 41 × 0.5 truncated, yet its picture stays 41 by 30.
    State().ViewZoom = 0.5;
    form_->ShowCaptureImage(41, 30);
    ASSERT_EQ(form_->Image1->width(), 20);
    // Converted to BGR888 because BMP stores each pixel blue first, so the rows can be compared
    // byte for byte.
    const QImage shown = form_->Image1->Picture().convertToFormat(QImage::Format_BGR888);
    ASSERT_EQ(shown.size(), QSize(41, 30));

    Run("SaveBMP2", Out("view"));
    const std::vector<unsigned char> bmp = ReadBytes(Out("view.BMP"));
    const size_t rowBytes = 124;  // 41 x 3 bytes padded to a multiple of 4
    // A 54-byte header and 30 padded rows; offsets 18 and 22 hold width and height, offset 28
    // holds 24 bits per pixel.
    ASSERT_EQ(bmp.size(), 54 + rowBytes * 30);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(LittleEndianAt(bmp, 18, 4), 41u);
    EXPECT_EQ(LittleEndianAt(bmp, 22, 4), 30u) << "positive height: rows bottom-up";
    EXPECT_EQ(LittleEndianAt(bmp, 28, 2), 24u);
    for (int y = 0; y < 30; ++y) {
        // Image row y lies at file row 29 − y.
        const unsigned char* row = bmp.data() + 54 + size_t(29 - y) * rowBytes;
        ASSERT_TRUE(std::equal(row, row + 41 * 3, shown.constScanLine(y))) << "row " << y;
    }

    Run("SaveJPG2", Out("view"));
    const DecodedJpeg jpeg = DecodeJpeg(Out("view.JPG"));
    EXPECT_EQ(jpeg.width, 41);
    EXPECT_EQ(jpeg.height, 30);
    EXPECT_EQ(jpeg.components, 3);
    EXPECT_FALSE(jpeg.progressive);
    // Matching both entries of libjpeg's table at quality 90 shows the file was written at quality
    // 90.
    const auto [first, last] = LumaQuantAtQuality(90);
    EXPECT_EQ(jpeg.lumaFirst, first);
    EXPECT_EQ(jpeg.lumaLast, last);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(SaveCommands, PictureCopiesReplaceAnExistingFile) {
    // Unlike Save FIT, these replace the file: 12 bytes of old text become a full picture over 100
    // bytes, with no renamed copy and no warning.
    for (const char* item : {"SaveBMP1", "SaveJPG1"}) {
        SCOPED_TRACE(item);
        // The fifth character tells SaveBMP1 from SaveJPG1.
        const std::string file = Out(std::string("old") + (item[4] == 'B' ? ".BMP" : ".JPG"));
        std::ofstream(file) << "old contents";
        Run(item, Out("old"));
        EXPECT_GT(ReadBytes(file).size(), 100u);
    }
    EXPECT_EQ(OutEntries(), (std::vector<std::string>{"old.BMP", "old.JPG"}));
    EXPECT_TRUE(form_->StatusBar1->PanelText(6).isEmpty());
}

TEST_F(SaveCommands, ARightClickOnTheImageOpensItsSaveMenu) {
    EXPECT_FALSE(form_->PopupMenu2->isVisible());
    // Emitting the signal stands for the right click; the popup is then shown and hidden again.
    emit form_->Image1->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(form_->PopupMenu2->isVisible());
    form_->PopupMenu2->hide();
    for (QAction* item : {form_->SaveImage1, form_->SaveBMP2, form_->SaveJPG2}) {
        EXPECT_TRUE(form_->PopupMenu2->actions().contains(item));
    }
    for (QAction* item : {form_->Save1, form_->SaveBMP1, form_->SaveJPG1}) {
        EXPECT_TRUE(form_->File1->actions().contains(item));
    }
}

}  // namespace
