/*
 * Tests SaveFits, SaveFitsWithHeader and CanWriteFile on frames whose pixels differ, reading each
 * file back with the test readers and CFITSIO. They check pixel layout as unsigned 16-bit values,
 * the capture keywords and typed user rows, cutting to an image area, and byte-for-byte equality
 * with files CFITSIO writes on its own. They also check renaming when a name is taken and cleanup
 * after failures. Failures are forced by a file-size limit with SIGXFSZ ignored or caught. The
 * last test runs only as root: it forks children under other user ids that race links and pipes
 * against the saver's names.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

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
    // The header values set here reappear as the expected capture cards below, for example gain 50
    // as GAIN "50". `complete` must be true, because a save of an incomplete record is refused.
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
    // Pixel i holds (i * 977 + 13) mod 65536, so pixel 0 is 13 and pixel 1 is 990. Because 977 is
    // odd, values repeat only after 65536 pixels, which covers the 40×20 and 37×11 frames.
    for (size_t i = 0; i < record.PixelCount(); ++i) {
        frame.Pixels()[i] = static_cast<uint16_t>(i * 977 + 13);
    }
}

uint16_t FramePixel(const FrameBuffer& frame, size_t x, size_t y) {
    // Pixels are stored row by row, so (x, y) lies at y * width + x.
    return frame.Pixels()[y * frame.Record().width + x];
}

class FitsWriterTest : public test::TempFolderTest {
  protected:
    // Each test starts from a fresh, complete 40×20 frame.
    FitsWriterTest() : frame_(64 * 1024) { FillFrame(frame_, 40, 20); }
    FrameBuffer frame_;
};

TEST_F(FitsWriterTest, StoresPixelsInFrameOrderAsUnsigned16Bit) {
    // The values sit at both ends and on either side of 32767/32768, where a signed 16-bit store
    // with an offset wraps. All four must come back unchanged.
    frame_.Pixels()[0] = 0;
    frame_.Pixels()[1] = 32767;
    frame_.Pixels()[2] = 32768;
    frame_.Pixels()[3] = 65535;
    const ImageSaveResult result = SaveFits(PathOf("M31.fit"), frame_);
    ASSERT_TRUE(result.ok) << result.message;
    // A free name is used as given and produces no rename warning.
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
    // Of the capture keywords, only EXPOSURE is stored as an integer. The others are strings, even
    // where the text is a number.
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
    // The size is asserted first, so the loop below never indexes past the cards read.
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
    // Each row's comment states its outcome. An empty value is skipped, but reading goes on. The
    // empty keyword stops reading, so INSTRUME never reaches the file.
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

    // Accepted user rows come first, in their order, then the capture keywords. The user's GAIN
    // keeps its place but takes the capture value and comment, as the checks at 353–354 show, and
    // it is not written a second time.
    const std::vector<std::string> names = {"OBJECT",   "EXPTIME",     "EQUINOX",     "GROUPED", "GAIN",
                                            "FOCALLEN", "EXPOSURE",    "OFFSET",      "TIME",    "DATE",
                                            "CAMERA",   "TEMPERATURE", "PRESION TIME"};
    EXPECT_EQ(content->Names(), names);
    EXPECT_EQ(content->cards[0].value, "M31");
    EXPECT_EQ(content->cards[0].type, 'C');
    EXPECT_EQ(content->cards[0].comment, "name of observed object");
    EXPECT_EQ(content->cards[1].value, "30");
    EXPECT_EQ(content->cards[1].type, 'I');
    // The blanks around " 2000.5 " are dropped, and the value is stored as a floating number
    // ('F').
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
    // Each row is either refused by the check or stored as given, and the file must pass
    // verification either way. EQUINOX, DATE-OBS and EXTVER appear once in the names, because
    // their first rows are refused. GAIN comes first because it is the first accepted row.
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
    // The streamed text names which verifier judged the file: fitsverify when installed, otherwise
    // the CFITSIO checks.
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

// Clipping worked out: {30,15,50,50} ends at x 80 and y 65, so it keeps x 30–39 and y 15–19,
// giving 10×5. {-4,-3,10,8} ends at x 6 and y 5, so it becomes {0,0,6,5}. An area wholly outside,
// an empty area, or the option off each give the whole frame.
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
        // Each case writes to its own name, so no save is renamed.
        const std::string name = PathOf("area" + std::to_string(index++) + ".fit");
        ASSERT_TRUE(SaveFitsWithHeader(name, frame_, c.areaOnly, {}).ok);
        const auto content = ReadFits(name);
        ASSERT_TRUE(content);
        ASSERT_EQ(content->width, c.expected.width);
        ASSERT_EQ(content->height, c.expected.height);
        std::vector<uint16_t> expected;
        // The expected pixels are read from the frame, row by row, inside the clipped rectangle.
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
    // Copies the saved header into a new file and lets CFITSIO convert and write the given pixels
    // itself. The one status value threads through every call and is checked once at the end.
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
    // 40 rows plus the 8 capture keywords make 48 cards. A 2880-byte header block holds 36 cards
    // of 80 bytes, so the header needs two blocks. The pixels need one more block in either case:
    // 37·11·2 = 814 bytes for the frame and 29·9·2 = 522 bytes for the area. That gives 3 · 2880
    // bytes.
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
        // The reference is written from the pixels read back, so this compares header, encoding
        // and padding. Which pixels were chosen is checked by the tests above.
        EXPECT_EQ(written, ReferenceFile(name, name + ".reference", content->pixels));
    }
}

TEST_F(FitsWriterTest, TakenNamesGetMinusTwoBeforeTheFirstDotOfTheFileName) {
    // "-2" goes before the first dot of the file name. The second save finds M31-2.fit taken too
    // and adds another "-2" to that name, giving M31-2-2.fit rather than a counted suffix. The
    // existing file is left untouched.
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
    // A dot in the folder name is not used. For M31.fit.fit the suffix goes before the first dot
    // of the file name. A name with no dot gets the suffix at its end, so M31 becomes M31-2-2 when
    // both M31 and M31-2 are taken.
    std::filesystem::create_directory(PathOf("obs.2012"));
    WriteText(PathOf("obs.2012/M31.fit.fit"), "");
    EXPECT_EQ(SaveFits(PathOf("obs.2012/M31.fit.fit"), frame_).fileName, PathOf("obs.2012/M31-2.fit.fit"));
    EXPECT_EQ(SaveFits(PathOf("obs.2012/M42.fit"), frame_).fileName, PathOf("obs.2012/M42.fit"));

    WriteText(PathOf("obs.2012/M31"), "");
    WriteText(PathOf("obs.2012/M31-2"), "");
    EXPECT_EQ(SaveFits(PathOf("obs.2012/M31"), frame_).fileName, PathOf("obs.2012/M31-2-2"));
}

TEST_F(FitsWriterTest, NamesAreTakenLiterally) {
    // These names hold characters with special meaning in CFITSIO's extended file-name syntax.
    // Each must be written as a plain file of exactly that name.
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
    // "plain" is a regular file, so a path beneath it fails like one in a missing folder. The
    // message must carry the library text and the name, and the failed save must create nothing.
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
    // SIGXFSZ is ignored, so a write past the limit fails with EFBIG instead of ending the
    // process. Only the soft limit is lowered. The limit applies to every file this process writes
    // until the destructor restores the limit and then the handler.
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
    // The 300×300 pixels take 180000 bytes. This is far past the 20000-byte limit, while the
    // header fits, so the file is created first and the pixel write then fails.
    FrameBuffer big(300 * 300 * 2);
    FillFrame(big, 300, 300);
    ImageSaveResult result;
    {
        // The inner scope lifts the limit before the folder is inspected.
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
    // CanWriteFile is true for a writable folder and false for a missing folder or a path under a
    // regular file. Its probe must leave no entry behind.
    EXPECT_TRUE(CanWriteFile(PathOf("M31")));
    EXPECT_TRUE(CanWriteFile(PathOf("M31.fit")));
    EXPECT_FALSE(CanWriteFile(PathOf("missing/M31")));
    EXPECT_FALSE(CanWriteFile(PathOf("plain/M31")));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"plain"});

    WriteText(PathOf("M42.ZEV"), "keep me");
    // The probe for a name uses that name with ".ZEV" appended, as the last test also assumes.
    // When that file already exists, the probe answers false and leaves the file as it was.
    EXPECT_FALSE(CanWriteFile(PathOf("M42")));
    const std::vector<unsigned char> kept = ReadBytes(PathOf("M42.ZEV"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
}

// The library's public calls, given the keywords the program writes as the behaviour names them
// and the pixels as unsigned 16-bit values: an independent writer of the same file.
std::vector<unsigned char> IndependentFile(const std::string& path, const PixelRect& size,
                                           const std::vector<uint16_t>& pixels) {
    // fits_create_img with USHORT_IMG writes the image structure. The keywords follow in the order
    // the writer uses: EXPOSURE as a long, and the capture keywords as strings.
    fitsfile* out = nullptr;
    int status = 0;
    fits_create_diskfile(&out, path.c_str(), &status);
    long axes[2] = {size.width, size.height};
    fits_create_img(out, USHORT_IMG, 2, axes, &status);
    std::string object = "M31";
    fits_update_key(out, TSTRING, "OBJECT", object.data(), "name of observed object", &status);
    int seconds = 30;
    fits_update_key(out, TINT, "EXPTIME", &seconds, "seconds", &status);
    double equinox = 2000.5;
    fits_update_key(out, TDOUBLE, "EQUINOX", &equinox, "year", &status);
    int grouped = 1;
    fits_update_key(out, TLOGICAL, "GROUPED", &grouped, "truth value", &status);
    long exposure = 3000;
    fits_update_key(out, TLONG, "EXPOSURE", &exposure, "Total Exposure Time[ms]", &status);
    const std::array<std::array<std::string, 3>, 7> texts = {{
        {"GAIN", "50", "Analog Gain"},
        {"OFFSET", "120", "Analog Offset"},
        {"TIME", "21:14:05", "Begin captuer time"},
        {"DATE", "2024-03-09", "Capture Date"},
        {"Camera", "ZEV5", "Camera model"},
        {"Temperature", "-10.5", "Begin capture temperature"},
        {"Presion Time", "21:14:05.123", "Begin capture Presion Time"},
    }};
    // `card` is taken by value, so data() gives non-const pointers. A const char* would not
    // convert to the void* value parameter.
    for (auto card : texts) {
        fits_update_key(out, TSTRING, card[0].data(), card[1].data(), card[2].data(), &status);
    }
    fits_write_img(out, TUSHORT, 1, LONGLONG(pixels.size()), const_cast<uint16_t*>(pixels.data()), &status);
    fits_close_file(out, &status);
    EXPECT_EQ(status, 0);
    return ReadBytes(path);
}

// The whole file, header, pixels in more than one chunk and the padding of the last record, is
// what the library's own writer makes of the same keywords and pixels.
TEST_F(FitsWriterTest, FileIsByteForByteWhatAnIndependentWriterMakesOfTheSameKeywordsAndPixels) {
    // 1101·501 pixels take 1,103,202 bytes, enough for the pixels to be written in more than one
    // chunk.
    FrameBuffer big(1101 * 501 * 2);
    FillFrame(big, 1101, 501);
    for (const uint16_t value : {0, 32767, 32768, 65535}) {
        // The indexes are 0, 863, 864 and 730. All lie in row 0, which the area (starting at y 3)
        // leaves out, so the extreme values reach only the whole-frame file.
        big.Pixels()[value % 997] = value;
    }
    big.Record().imageArea = PixelRect{7, 3, 1000, 490};
    const std::vector<FitsKeywordRow> rows = {
        {"OBJECT", "M31", "TSTRING", "name of observed object"},
        {"EXPTIME", "30", "TINT", "seconds"},
        {"EQUINOX", "2000.5", "TDOUBLE", "year"},
        {"GROUPED", "T", "TLOGICAL", "truth value"},
    };
    std::filesystem::create_directory(PathOf("reference"));
    for (bool areaOnly : {false, true}) {
        SCOPED_TRACE(areaOnly ? "image area" : "whole frame");
        const PixelRect area = areaOnly ? big.Record().imageArea : PixelRect{0, 0, 1101, 501};
        std::vector<uint16_t> pixels;
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                pixels.push_back(FramePixel(big, size_t(x), size_t(y)));
            }
        }
        const std::string name = areaOnly ? "area.fit" : "frame.fit";
        ASSERT_TRUE(SaveFitsWithHeader(PathOf(name), big, areaOnly, rows).ok);
        const std::vector<unsigned char> written = ReadBytes(PathOf(name));
        // FITS files are made of 2880-byte records, so the last one must be padded to full length.
        EXPECT_EQ(written.size() % 2880, 0u);
        // EXPECT_TRUE on the comparison keeps a failure from printing both byte vectors, each over
        // a megabyte.
        EXPECT_TRUE(written == IndependentFile(PathOf("reference/" + name), area, pixels));
        EXPECT_TRUE(test::FitsFileVerifies(PathOf(name)));
    }
}

// Set before the save: the file another puts at the save's name the moment its write fails.
const char* swapFrom = nullptr;
// A signal handler can reach only globals, so the names are set here before the save. `swapped` is
// a volatile sig_atomic_t because it is written inside the handler.
const char* swapTo = nullptr;
volatile std::sig_atomic_t swapped = 0;

// The handler moves the other file onto the save's name once, at the first SIGXFSZ, which is when
// the pixel write first passes the limit. rename is async-signal-safe.
void SwapInOnFileSizeSignal(int) {
    if (swapped == 0) {
        swapped = 1;
        rename(swapFrom, swapTo);
    }
}

// A save that fails after it made its file removes that file, and only that one: what another
// put at the name meanwhile stays. The message says why the write failed.
TEST_F(FitsWriterTest, FailedSaveRemovesOnlyItsOwnFileAndSaysWhy) {
    FrameBuffer big(300 * 300 * 2);
    FillFrame(big, 300, 300);
    const std::string other = PathOf("other");
    const std::string name = PathOf("M31.fit");
    WriteText(other, "another's file");
    swapFrom = other.c_str();
    swapTo = name.c_str();
    swapped = 0;
    ImageSaveResult result;
    {
        FileSizeLimit limit(20000);
        // This handler replaces the SIG_IGN that FileSizeLimit installed. The old action is
        // restored before the limit's destructor puts back the original handler.
        struct sigaction swap {};
        struct sigaction previous {};
        swap.sa_handler = SwapInOnFileSizeSignal;
        sigaction(SIGXFSZ, &swap, &previous);
        result = SaveFits(name, big);
        sigaction(SIGXFSZ, &previous, nullptr);
    }
    EXPECT_EQ(swapped, 1);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(name), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(std::strerror(EFBIG)), std::string::npos) << result.message;
    // The only entry left is the other file, renamed to M31.fit. The save must not have removed
    // it.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"M31.fit"});
    const std::vector<unsigned char> kept = ReadBytes(name);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "another's file");
}

// Users the tests act as (root runs them; no account needs to exist).
struct Person {
    uid_t uid;
    gid_t group;
    std::vector<gid_t> groups{};
};
// The saver and the member share kTeamGroup as a supplementary group; the stranger has no
// supplementary group.
constexpr gid_t kTeamGroup = 23470;
const Person kSaver{12360, 23471, {kTeamGroup}};
const Person kMember{12361, 23472, {kTeamGroup}};
const Person kStranger{12362, 23473};

// Runs `act` in a child process as `person`; its result is the child's exit code.
pid_t StartAs(const Person& person, const std::function<int()>& act) {
    // The child drops its supplementary groups, then its group id, then its user id. Once the user
    // id is no longer root, the groups could not be changed any more. Exit code 2 marks a failed
    // switch. _exit ends the child without running the parent's exit handlers or flushing copied
    // stdio buffers.
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(person.groups.size(), person.groups.data()) != 0 ||
            setresgid(person.group, person.group, person.group) != 0 ||
            setresuid(person.uid, person.uid, person.uid) != 0) {
            _exit(2);
        }
        _exit(act());
    }
    return child;
}

// True when `child` ended by itself, with exit code 0, before `deadline`; one still running
// then is killed.
bool EndsInTime(pid_t child, std::chrono::steady_clock::time_point deadline) {
    // Polls every 10 ms. A child still running at the deadline is killed and then reaped, so no
    // zombie remains.
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The names the saves of "M31.fit" take one after another.
std::vector<std::string> SaveNames(const std::string& folder, int count) {
    // Each step appends another "-2", which matches the renaming rule: M31.fit, M31-2.fit,
    // M31-2-2.fit and so on.
    std::vector<std::string> names;
    std::string middle;
    for (int i = 0; i < count; ++i, middle += "-2") {
        names.push_back(folder + "/M31" + middle + ".fit");
    }
    return names;
}

// While the user saves a plan's frames and probes the folder, another member of the team (in a
// set-group-id folder the team may write) or a stranger (in a sticky folder anyone may write) puts
// a link to the user's private notes, then a pipe, at the name the next save takes and at the
// probe's name, again and again. The notes never change, no save waits for ever, and every save
// either made a file of its own holding the frame or failed and left nothing.
TEST_F(FitsWriterTest, NoSaveFollowsOrWaitsOnWhatAnotherPutsAtItsName) {
    // Switching user ids and calling chown need root.
    if (geteuid() != 0) {
        GTEST_SKIP() << "acting as several users needs root";
    }
    constexpr int kSaves = 40;
    constexpr int kNames = 2 * kSaves + 2;
    constexpr auto kLongest = std::chrono::seconds(5);
    constexpr auto kDeadline = std::chrono::seconds(30);
    const std::string kNotes = "the user's private notes\n";
    struct Case {
        const char* what;
        Person other;
        gid_t folderGroup;
        mode_t folderMode;
    };
    const Case cases[] = {
        {"a team folder", kMember, kTeamGroup, 02775},
        {"a folder anyone may write", kStranger, 0, 01777},
    };
    // Other users need search permission on the temporary folder to reach the shared folders. The
    // home folder (0700) and notes (0600) stay reachable only by the saver and root.
    std::filesystem::permissions(folder_, std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    const std::filesystem::path home = folder_ / "home";
    std::filesystem::create_directory(home);
    const std::string notes = (home / "notes.txt").string();
    WriteText(notes, kNotes);
    ASSERT_EQ(chown(home.c_str(), kSaver.uid, kSaver.group), 0);
    ASSERT_EQ(chown(notes.c_str(), kSaver.uid, kSaver.group), 0);
    ASSERT_EQ(chmod(home.c_str(), 0700), 0);
    ASSERT_EQ(chmod(notes.c_str(), 0600), 0);
    // The stop flag lives in a shared anonymous mapping, so the parent's store is seen by the
    // forked child. A plain variable would be copied at fork.
    auto* stop = static_cast<std::atomic<bool>*>(
        mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(stop, MAP_FAILED);

    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = PathOf("shared" + std::to_string(index++));
        std::filesystem::create_directory(folder);
        ASSERT_EQ(chown(folder.c_str(), 0, c.folderGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const std::string probe = folder + "/M31.ZEV";
        const std::vector<std::string> names = SaveNames(folder, kNames);
        stop->store(false);

        const pid_t other = StartAs(c.other, [&] {
            const auto end = std::chrono::steady_clock::now() + kDeadline;
            // lstat counts a link or pipe as taken. The child targets the first name a save would
            // take, or the probe when all names exist. At each name it briefly puts a symlink to
            // the notes, then a FIFO, and removes each after a yield.
            while (!stop->load() && std::chrono::steady_clock::now() < end) {
                // The name the next save takes: the first one free.
                std::string next = probe;
                for (const std::string& name : names) {
                    struct stat taken {};
                    if (lstat(name.c_str(), &taken) != 0) {
                        next = name;
                        break;
                    }
                }
                for (const std::string& name : {next, probe}) {
                    if (symlink(notes.c_str(), name.c_str()) == 0) {
                        sched_yield();
                        unlink(name.c_str());
                    }
                    if (mkfifo(name.c_str(), 0666) == 0) {
                        sched_yield();
                        unlink(name.c_str());
                    }
                }
            }
            return 0;
        });
        std::array<int, 2> pipeEnds{};
        // The pipe is made after the other child has started, so that child holds no write end.
        // Once the saver exits and the parent closes its copy at 840, the read loop sees end of
        // file.
        ASSERT_EQ(pipe(pipeEnds.data()), 0);
        const pid_t saver = StartAs(kSaver, [&] {
            close(pipeEnds[0]);
            std::string said;
            const auto end = std::chrono::steady_clock::now() + kLongest;
            // Each round probes, then saves, for up to 40 rounds or 5 s. Each result becomes one
            // line, "saved<TAB>file" or "failed<TAB>message". Exit code 3 marks a short write of
            // the report.
            for (int save = 0; save < kSaves && std::chrono::steady_clock::now() < end; ++save) {
                CanWriteFile(folder + "/M31");
                const ImageSaveResult result = SaveFits(folder + "/M31.fit", frame_);
                said += (result.ok ? "saved\t" + result.fileName : "failed\t" + result.message) + "\n";
            }
            return write(pipeEnds[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 3;
        });
        close(pipeEnds[1]);
        // The saver is awaited first, and only then is the other child told to stop.
        const bool saverEnded = EndsInTime(saver, std::chrono::steady_clock::now() + kDeadline);
        stop->store(true);
        EXPECT_TRUE(EndsInTime(other, std::chrono::steady_clock::now() + kDeadline));
        std::string said;
        std::array<char, 4096> chunk{};
        for (ssize_t got; (got = read(pipeEnds[0], chunk.data(), chunk.size())) > 0;) {
            said.append(chunk.data(), size_t(got));
        }
        close(pipeEnds[0]);
        EXPECT_TRUE(saverEnded) << "a save waited for ever";

        const std::vector<unsigned char> notesNow = ReadBytes(notes);
        EXPECT_TRUE(std::string(notesNow.begin(), notesNow.end()) == kNotes)
            << "the user's notes were written";
        std::set<std::string> saved;
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);) {
            const size_t tab = line.find('\t');
            const std::string what = line.substr(tab + 1);
            if (line.starts_with("saved")) {
                SCOPED_TRACE(what);
                struct stat file {};
                // lstat does not follow links. A saved name must be a regular file owned by the
                // saver with a single link, so it is neither a symlink, a FIFO nor a hard link. It
                // must hold the frame and be reported only once.
                ASSERT_EQ(lstat(what.c_str(), &file), 0);
                EXPECT_TRUE(S_ISREG(file.st_mode));
                EXPECT_EQ(file.st_uid, kSaver.uid);
                EXPECT_EQ(file.st_nlink, 1u);
                const auto content = ReadFits(what);
                ASSERT_TRUE(content);
                EXPECT_EQ(content->pixels, std::vector<uint16_t>(frame_.Pixels(), frame_.Pixels() + 40 * 20));
                EXPECT_TRUE(saved.insert(what).second);
            } else {
                // A failure message must name the shared folder it concerned.
                EXPECT_NE(what.find(folder), std::string::npos) << what;
            }
        }
        EXPECT_FALSE(saved.empty()) << said;
        // Nothing of the user's is left but the frames saved: no probe, no part of a file.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            struct stat file {};
            ASSERT_EQ(lstat(entry.path().c_str(), &file), 0);
            // Any entry owned by the saver must be one of the reported saves, so no probe file or
            // partial file remains.
            if (file.st_uid == kSaver.uid) {
                EXPECT_TRUE(saved.contains(entry.path().string())) << entry.path();
            }
        }
    }
    munmap(stop, sizeof(std::atomic<bool>));
}

}  // namespace
}  // namespace celvix
