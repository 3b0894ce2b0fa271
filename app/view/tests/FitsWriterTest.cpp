#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <optional>

#include "app/view/FitsWriter.h"
#include "app/view/tests/FitsVerify.h"
#include "app/view/tests/ImageFileReaders.h"
#include "app/view/tests/ImageFileTestSupport.h"

namespace celvix {
namespace {

using test::FitsCard;
using test::ReadBytes;
using test::ReadFits;
using test::WriteText;

// A frame whose every pixel differs, so order and place errors show.
void FillFrame(FrameBuffer& frame, uint16_t width, uint16_t height) {
    FrameRecord& record = frame.Record();
    record.width = width;
    record.height = height;
    record.complete = true;
    record.header.gain = 50;
    record.header.offset = 120;
    record.header.exposureMs = 3000;
    record.header.beginDateText = "2024-03-09";
    record.header.beginTimeText = "21:14:05";
    record.header.beginTempText = "-10.5";
    record.header.precisionTimeText = "21:14:05.123";
    record.header.cameraModel = "ZEV5";
    for (size_t i = 0; i < record.PixelCount(); ++i) {
        frame.Pixels()[i] = static_cast<uint16_t>(i * 977 + 13);
    }
}

uint16_t FramePixel(const FrameBuffer& frame, size_t x, size_t y) {
    return frame.Pixels()[y * frame.Record().width + x];
}

class FitsWriterTest : public test::TempFolderTest {
  protected:
    FitsWriterTest() : frame_(64 * 1024) { FillFrame(frame_, 40, 20); }
    FrameBuffer frame_;
};

TEST_F(FitsWriterTest, StoresPixelsInFrameOrderAsUnsigned16Bit) {
    frame_.Pixels()[0] = 0;
    frame_.Pixels()[1] = 32767;
    frame_.Pixels()[2] = 32768;
    frame_.Pixels()[3] = 65535;
    const ImageSaveResult result = SaveFits(PathOf("M31.fit"), frame_);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.fileName, PathOf("M31.fit"));
    EXPECT_TRUE(result.renameWarning.empty());

    const auto content = ReadFits(PathOf("M31.fit"));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->bitpix, SHORT_IMG);
    EXPECT_EQ(content->equivalentType, USHORT_IMG);
    EXPECT_EQ(content->width, 40);
    EXPECT_EQ(content->height, 20);
    const std::vector<uint16_t> expected(frame_.Pixels(), frame_.Pixels() + 40 * 20);
    EXPECT_EQ(content->pixels, expected);
}

TEST_F(FitsWriterTest, WritesTheCaptureKeywordsInOrderWithTheirTypesAndComments) {
    ASSERT_TRUE(SaveFits(PathOf("M31.fit"), frame_).ok);
    const auto content = ReadFits(PathOf("M31.fit"));
    ASSERT_TRUE(content);
    const std::vector<FitsCard> expected = {
        {"EXPOSURE", "3000", 'I', "Total Exposure Time[ms]"},
        {"GAIN", "50", 'C', "Analog Gain"},
        {"OFFSET", "120", 'C', "Analog Offset"},
        {"TIME", "21:14:05", 'C', "Begin captuer time"},
        {"DATE", "2024-03-09", 'C', "Capture Date"},
        {"CAMERA", "ZEV5", 'C', "Camera model"},
        {"TEMPERATURE", "-10.5", 'C', "Begin capture temperature"},
        {"PRESION TIME", "21:14:05.123", 'C', "Begin capture Presion Time"},
    };
    ASSERT_EQ(content->cards.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(content->cards[i].name, expected[i].name);
        EXPECT_EQ(content->cards[i].value, expected[i].value);
        EXPECT_EQ(content->cards[i].type, expected[i].type);
        EXPECT_EQ(content->cards[i].comment, expected[i].comment);
    }
}

TEST_F(FitsWriterTest, UserRowsComeFirstTypedAndBadOnesAreSkipped) {
    const std::vector<FitsKeywordRow> rows = {
        {"OBJECT", "M31", "TSTRING", "name of observed object"},
        {"AUTHOR", "", "TSTRING", "empty value: skipped, the next row is still read"},
        {"EXPTIME", "30", "TINT", "seconds"},
        {"EQUINOX", " 2000.5 ", "TDOUBLE", "blanks around a number are fine"},
        {"GROUPED", "T", "TLOGICAL", "truth value"},
        {"SITEELVE", "1e3", "TINT", "not an integer: skipped"},
        {"SITELAT", "12,5", "TDOUBLE", "numbers are read in the C locale: skipped"},
        {"FLAGGED", "maybe", "TLOGICAL", "not a truth value: skipped"},
        {"PIXSIZE", "4.5", "tdouble", "type texts match exactly: skipped"},
        {"BAD=KEY", "1", "TSTRING", "refused by the library: skipped"},
        {"BITPIX", "8", "TINT", "structural: skipped"},
        {"naxis1", "5", "TINT", "structural: skipped"},
        {"EXTEND", "F", "TLOGICAL", "structural: skipped"},
        {"GAIN", "7", "TSTRING", "replaced by the capture keyword"},
        {"FOCALLEN", "1200.25", "TDOUBLE", "last row before the empty keyword"},
        {"", "ignored", "TSTRING", "an empty keyword ends the rows"},
        {"INSTRUME", "after the end", "TSTRING", "never read"},
    };
    const ImageSaveResult result = SaveFitsWithHeader(PathOf("M31.fit"), frame_, false, rows);
    ASSERT_TRUE(result.ok) << result.message;
    const auto content = ReadFits(PathOf("M31.fit"));
    ASSERT_TRUE(content);

    const std::vector<std::string> names = {"OBJECT",   "EXPTIME",     "EQUINOX",     "GROUPED", "GAIN",
                                            "FOCALLEN", "EXPOSURE",    "OFFSET",      "TIME",    "DATE",
                                            "CAMERA",   "TEMPERATURE", "PRESION TIME"};
    EXPECT_EQ(content->Names(), names);
    EXPECT_EQ(content->cards[0].value, "M31");
    EXPECT_EQ(content->cards[0].type, 'C');
    EXPECT_EQ(content->cards[0].comment, "name of observed object");
    EXPECT_EQ(content->cards[1].value, "30");
    EXPECT_EQ(content->cards[1].type, 'I');
    EXPECT_EQ(content->cards[2].value, "2000.5");
    EXPECT_EQ(content->cards[2].type, 'F');
    EXPECT_EQ(content->cards[3].value, "T");
    EXPECT_EQ(content->cards[3].type, 'L');
    EXPECT_EQ(content->Find("GAIN")->value, "50");
    EXPECT_EQ(content->Find("GAIN")->comment, "Analog Gain");
    EXPECT_EQ(content->Find("FOCALLEN")->value, "1200.25");

    // The structure is the writer's, and the image is all there.
    EXPECT_EQ(content->equivalentType, USHORT_IMG);
    EXPECT_EQ(content->width, 40);
    const std::vector<uint16_t> expected(frame_.Pixels(), frame_.Pixels() + 40 * 20);
    EXPECT_EQ(content->pixels, expected);
}

TEST_F(FitsWriterTest, EveryFilePassesVerificationWhateverTheRowsHold) {
    const std::vector<FitsKeywordRow> hostile = {
        {"BLANK", "none", "TSTRING", "a string where an integer belongs"},
        {"BLANK", "0", "TINT", "marks pixels undefined"},
        {"EQUINOX", "J2000", "TSTRING", "text where a number belongs"},
        {"DATE-OBS", "13/12/2024", "TSTRING", "not an ISO date"},
        {"TFIELDS", "3", "TINT", "a table keyword in an image"},
        {"CHECKSUM", "0000000000000000", "TSTRING", "does not match"},
        {"DATASUM", "1", "TSTRING", "does not match"},
        {"CONTINUE", "more", "TSTRING", "takes no value"},
        {"EPOCH", "2000", "TDOUBLE", "deprecated"},
        {"CRPIX1", "512", "TDOUBLE", "half a coordinate system"},
        {"OBJECT", "M\xC3\xBCnchen", "TSTRING", "not ASCII"},
        {"OBSERVER", std::string(90, 'x'), "TSTRING", "too long for a card"},
        {"SITENAME", "tab\there", "TSTRING", "a control character"},
        {"SITELAT", "48", "TSTRING", "comment \xC2\xB0 not ASCII"},
        {"EXTVER", "two", "TINT", "not a number"},
        {"GAIN", "7", "TSTRING", "replaced by the capture keyword"},
        {"TELESCOP", "Newton 200/1000, f/5", "TSTRING", "kept"},
        {"EQUINOX", "2000.0", "TDOUBLE", "kept"},
        {"DATE-OBS", "2024-12-13T21:30:00", "TSTRING", "kept"},
        {"EXTVER", "2", "TINT", "kept"},
        {"HISTORY", "dark subtracted", "TSTRING", "kept"},
    };
    ASSERT_TRUE(SaveFitsWithHeader(PathOf("hostile.fit"), frame_, false, hostile).ok);
    EXPECT_TRUE(test::FitsFileVerifies(PathOf("hostile.fit")))
        << (test::FitsverifyInstalled() ? "fitsverify" : "CFITSIO checks");
    const auto content = ReadFits(PathOf("hostile.fit"));
    ASSERT_TRUE(content);
    const std::vector<std::string> names = {"GAIN",    "TELESCOP",    "EQUINOX",     "DATE-OBS", "EXTVER",
                                            "HISTORY", "EXPOSURE",    "OFFSET",      "TIME",     "DATE",
                                            "CAMERA",  "TEMPERATURE", "PRESION TIME"};
    EXPECT_EQ(content->Names(), names);
    EXPECT_EQ(content->Keyword("TELESCOP"), "Newton 200/1000, f/5");
    EXPECT_EQ(content->Keyword("DATE-OBS"), "2024-12-13T21:30:00");
}

TEST_F(FitsWriterTest, ImageAreaIsCutOutClippedOrIgnored) {
    struct Case {
        const char* what;
        PixelRect area;
        bool areaOnly;
        PixelRect expected;
    };
    const Case cases[] = {
        {"inside", {13, 2, 21, 7}, true, {13, 2, 21, 7}},
        {"full rows", {0, 5, 40, 3}, true, {0, 5, 40, 3}},
        {"past the right and bottom edge", {30, 15, 50, 50}, true, {30, 15, 10, 5}},
        {"before the left and top edge", {-4, -3, 10, 8}, true, {0, 0, 6, 5}},
        {"outside: whole frame", {100, 100, 10, 10}, true, {0, 0, 40, 20}},
        {"empty: whole frame", {0, 0, 0, 0}, true, {0, 0, 40, 20}},
        {"option off: whole frame", {13, 2, 21, 7}, false, {0, 0, 40, 20}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame_.Record().imageArea = c.area;
        const std::string name = PathOf("area" + std::to_string(index++) + ".fit");
        ASSERT_TRUE(SaveFitsWithHeader(name, frame_, c.areaOnly, {}).ok);
        const auto content = ReadFits(name);
        ASSERT_TRUE(content);
        ASSERT_EQ(content->width, c.expected.width);
        ASSERT_EQ(content->height, c.expected.height);
        std::vector<uint16_t> expected;
        for (int y = 0; y < c.expected.height; ++y) {
            for (int x = 0; x < c.expected.width; ++x) {
                expected.push_back(FramePixel(frame_, size_t(c.expected.x + x), size_t(c.expected.y + y)));
            }
        }
        EXPECT_EQ(content->pixels, expected);
    }
}

// The library's own unsigned 16-bit writer, under a copy of the header, is the reference.
std::vector<unsigned char> ReferenceFile(const std::string& written, const std::string& reference,
                                         const std::vector<uint16_t>& pixels) {
    fitsfile* in = nullptr;
    fitsfile* out = nullptr;
    int status = 0;
    fits_open_diskfile(&in, written.c_str(), READONLY, &status);
    fits_create_diskfile(&out, reference.c_str(), &status);
    fits_copy_header(in, out, &status);
    fits_write_img(out, TUSHORT, 1, LONGLONG(pixels.size()), const_cast<uint16_t*>(pixels.data()), &status);
    fits_close_file(out, &status);
    fits_close_file(in, &status);
    EXPECT_EQ(status, 0);
    return ReadBytes(reference);
}

TEST_F(FitsWriterTest, FileMatchesTheLibrarysOwnPixelWriterByteForByte) {
    FrameBuffer odd(64 * 1024);
    FillFrame(odd, 37, 11);  // rows that do not fill whole groups of pixels
    odd.Record().imageArea = PixelRect{3, 1, 29, 9};
    std::vector<FitsKeywordRow> rows;  // enough cards for a header of two blocks
    for (int i = 0; i < 40; ++i) {
        rows.push_back({"USER" + std::to_string(i), std::to_string(i), "TINT", "row"});
    }
    for (bool areaOnly : {false, true}) {
        SCOPED_TRACE(areaOnly ? "image area" : "whole frame");
        const std::string name = PathOf(areaOnly ? "area.fit" : "frame.fit");
        ASSERT_TRUE(SaveFitsWithHeader(name, odd, areaOnly, rows).ok);
        const auto content = ReadFits(name);
        ASSERT_TRUE(content);
        const std::vector<unsigned char> written = ReadBytes(name);
        EXPECT_EQ(written.size(), 3u * 2880u);
        EXPECT_EQ(content->cards.size(), 48u);
        EXPECT_EQ(written, ReferenceFile(name, name + ".reference", content->pixels));
    }
}

TEST_F(FitsWriterTest, TakenNamesGetMinusTwoBeforeTheFirstDotOfTheFileName) {
    WriteText(PathOf("M31.fit"), "first");
    ImageSaveResult result = SaveFits(PathOf("M31.fit"), frame_);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.fileName, PathOf("M31-2.fit"));
    EXPECT_EQ(result.renameWarning, "Warn:File exist.Automatic Rename " + PathOf("M31-2.fit"));

    result = SaveFits(PathOf("M31.fit"), frame_);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.fileName, PathOf("M31-2-2.fit"));
    EXPECT_EQ(result.renameWarning, "Warn:File exist.Automatic Rename " + PathOf("M31-2-2.fit"));

    const std::vector<unsigned char> first = ReadBytes(PathOf("M31.fit"));
    EXPECT_EQ(std::string(first.begin(), first.end()), "first");
    EXPECT_TRUE(ReadFits(PathOf("M31-2.fit")));
    EXPECT_TRUE(ReadFits(PathOf("M31-2-2.fit")));
}

TEST_F(FitsWriterTest, FreeNameLeavesTheFolderAloneAndEndsWithoutADot) {
    std::filesystem::create_directory(PathOf("obs.2012"));
    WriteText(PathOf("obs.2012/M31.fit.fit"), "");
    EXPECT_EQ(FreeFitsFileName(PathOf("obs.2012/M31.fit.fit")), PathOf("obs.2012/M31-2.fit.fit"));
    EXPECT_EQ(FreeFitsFileName(PathOf("obs.2012/M42.fit")), PathOf("obs.2012/M42.fit"));

    WriteText(PathOf("obs.2012/M31"), "");
    WriteText(PathOf("obs.2012/M31-2"), "");
    EXPECT_EQ(FreeFitsFileName(PathOf("obs.2012/M31")), PathOf("obs.2012/M31-2-2"));
}

TEST_F(FitsWriterTest, NamesAreTakenLiterally) {
    for (const char* name : {"a(1).fit", "b[2].fit", "!c.fit", "d+e%f.fit"}) {
        SCOPED_TRACE(name);
        const ImageSaveResult result = SaveFits(PathOf(name), frame_);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.fileName, PathOf(name));
        EXPECT_TRUE(ReadFits(PathOf(name)));
    }
    const std::vector<std::string> entries = {"!c.fit", "a(1).fit", "b[2].fit", "d+e%f.fit"};
    EXPECT_EQ(FolderEntries(), entries);
}

TEST_F(FitsWriterTest, UnwritablePlaceFailsWithTheLibraryMessage) {
    WriteText(PathOf("plain"), "");
    for (const std::string& name : {PathOf("missing/M31.fit"), PathOf("plain/M31.fit")}) {
        SCOPED_TRACE(name);
        const ImageSaveResult result = SaveFits(name, frame_);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find("couldn't create the named file"), std::string::npos) << result.message;
        EXPECT_NE(result.message.find(name), std::string::npos);
    }
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"plain"});
}

// A file-size limit makes the pixel write fail after the file was created.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(FitsWriterTest, FailedWriteRemovesThePartialFile) {
    FrameBuffer big(300 * 300 * 2);
    FillFrame(big, 300, 300);
    ImageSaveResult result;
    {
        FileSizeLimit limit(20000);
        result = SaveFitsWithHeader(PathOf("M31.fit"), big, false, {});
    }
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("status"), std::string::npos) << result.message;
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(FitsWriterTest, RefusesFramesThatAreMissingOrStillDownloading) {
    FrameBuffer empty(1024);
    EXPECT_FALSE(SaveFits(PathOf("none.fit"), empty).ok);

    frame_.Record().complete = false;
    const ImageSaveResult result = SaveFitsWithHeader(PathOf("busy.fit"), frame_, false, {});
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());

    FrameBuffer small(100);
    FillFrame(small, 5, 5);
    small.Record().width = 100;  // a record larger than its buffer
    EXPECT_FALSE(SaveFits(PathOf("over.fit"), small).ok);
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(FitsWriterTest, CanWriteFileProbesAndLeavesNothingBehind) {
    WriteText(PathOf("plain"), "");
    EXPECT_TRUE(CanWriteFile(PathOf("M31")));
    EXPECT_TRUE(CanWriteFile(PathOf("M31.fit")));
    EXPECT_FALSE(CanWriteFile(PathOf("missing/M31")));
    EXPECT_FALSE(CanWriteFile(PathOf("plain/M31")));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"plain"});

    WriteText(PathOf("M42.ZEV"), "keep me");
    EXPECT_FALSE(CanWriteFile(PathOf("M42")));
    const std::vector<unsigned char> kept = ReadBytes(PathOf("M42.ZEV"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
}

}  // namespace
}  // namespace celvix
