/*
 * Tests SaveBmp and SaveJpeg writing a PictureView into a temporary folder. For BMP it checks the
 * header fields and the padded, bottom-up row layout in both channel orders, and that an existing
 * file is replaced. For JPEG it checks a three-component baseline file with quality-90 tables and
 * the expected colours. For both writers it checks that failures name the path and leave no file.
 * TestPicture supplies a padded picture whose bytes encode their place, and the written files are
 * read back with the test readers.
 */
#include <gtest/gtest.h>

#include "app/view/PictureWriter.h"
#include "app/view/tests/ImageFileReaders.h"
#include "app/view/tests/ImageFileTestSupport.h"
#include "platform/files/tests/HostileFiles.h"

namespace celvix {
namespace {

using test::DecodedJpeg;
using test::DecodeJpeg;
using test::LittleEndianAt;
using test::ReadBytes;
using test::WriteText;

// A picture with padded rows whose every byte tells its place.
struct TestPicture {
    // The buffer is filled with 0xEE first, so padding bytes in the picture are never zero;
    // example: pixel (x 2, y 1) channel 0 is 40 + 6 + 0 = 46.
    TestPicture(int32_t width, int32_t height, size_t stride) : bytes(stride * size_t(height), 0xEE) {
        view = PictureView{bytes.data(), width, height, stride, PictureView::ChannelOrder::kBgr};
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    bytes[size_t(y) * stride + size_t(x) * 3 + size_t(c)] =
                        static_cast<uint8_t>(y * 40 + x * 3 + c);
                }
            }
        }
    }
    std::vector<uint8_t> bytes;
    PictureView view;
};

class PictureWriterTest : public test::TempFolderTest {};

TEST_F(PictureWriterTest, BmpIs24BitBottomUpWithPaddedRows) {
    for (auto order : {PictureView::ChannelOrder::kBgr, PictureView::ChannelOrder::kRgb}) {
        // A stride of 20 leaves 5 spare bytes per row in the picture, while the file rounds 15
        // bytes up to a multiple of 4, giving 16.
        TestPicture picture(5, 3, 20);  // 15 bytes of pixels per row, padded to 16 in the file
        picture.view.order = order;
        const ImageSaveResult result = SaveBmp(PathOf("view.BMP"), picture.view);
        ASSERT_TRUE(result.ok) << result.message;

        const std::vector<unsigned char> file = ReadBytes(PathOf("view.BMP"));
        // The file is 54 bytes of headers plus 3 rows of 16 bytes.
        ASSERT_EQ(file.size(), 54u + 16u * 3u);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(LittleEndianAt(file, 2, 4), file.size());
        EXPECT_EQ(LittleEndianAt(file, 10, 4), 54u);  // pixel data offset
        EXPECT_EQ(LittleEndianAt(file, 14, 4), 40u);  // information header size
        EXPECT_EQ(LittleEndianAt(file, 18, 4), 5u);
        EXPECT_EQ(LittleEndianAt(file, 22, 4), 3u);  // positive height: bottom-up
        EXPECT_EQ(LittleEndianAt(file, 26, 2), 1u);
        EXPECT_EQ(LittleEndianAt(file, 28, 2), 24u);
        EXPECT_EQ(LittleEndianAt(file, 30, 4), 0u);  // uncompressed
        // The image size field is 16 bytes per row times 3 rows, giving 48.
        EXPECT_EQ(LittleEndianAt(file, 34, 4), 48u);

        for (size_t fileRow = 0; fileRow < 3; ++fileRow) {
            // Bottom-up order puts picture row 2 first in the file.
            const size_t pictureRow = 2 - fileRow;
            const size_t start = 54 + fileRow * 16;
            for (size_t x = 0; x < 5; ++x) {
                for (size_t c = 0; c < 3; ++c) {
                    // The file holds blue, green, red whatever order the picture has.
                    const size_t source = order == PictureView::ChannelOrder::kBgr ? c : 2 - c;
                    EXPECT_EQ(file[start + x * 3 + c], picture.bytes[pictureRow * 20 + x * 3 + source]);
                }
            }
            // The file's padding must be zero even though the picture's own padding is 0xEE, so
            // copying the stride as it stands fails here.
            EXPECT_EQ(file[start + 15], 0) << "padding byte of row " << fileRow;
        }
    }
}

TEST_F(PictureWriterTest, BmpReplacesAnExistingFile) {
    WriteText(PathOf("view.BMP"), std::string(5000, 'x'));
    TestPicture picture(4, 2, 12);
    ASSERT_TRUE(SaveBmp(PathOf("view.BMP"), picture.view).ok);
    // The new file is 54 bytes plus 2 rows of 12 bytes, giving 78; it needs no padding, and the
    // 5000 old bytes must be gone.
    EXPECT_EQ(ReadBytes(PathOf("view.BMP")).size(), 54u + 12u * 2u);
}

TEST_F(PictureWriterTest, JpegIsColourBaselineAtQuality90) {
    for (auto order : {PictureView::ChannelOrder::kBgr, PictureView::ChannelOrder::kRgb}) {
        // Pure red, blue on its left half; 17 x 9 so the blocks do not divide the picture.
        const int width = 17, height = 9;
        const size_t stride = 64;
        std::vector<uint8_t> bytes(stride * height, 0);
        // Blue sits at 2 - red, so columns 0 to 7 are blue and columns 8 to 16 are red.
        const size_t red = order == PictureView::ChannelOrder::kBgr ? 2 : 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                bytes[size_t(y) * stride + size_t(x) * 3 + (x < 8 ? 2 - red : red)] = 255;
            }
        }
        const ImageSaveResult result =
            SaveJpeg(PathOf("view.JPG"), PictureView{bytes.data(), width, height, stride, order});
        ASSERT_TRUE(result.ok) << result.message;

        const std::vector<unsigned char> file = ReadBytes(PathOf("view.JPG"));
        ASSERT_GE(file.size(), 4u);
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xD8);
        bool baselineFrame = false;
        // Any FF C0 byte pair counts as the baseline frame marker.
        for (size_t i = 0; i + 1 < file.size(); ++i) {
            baselineFrame = baselineFrame || (file[i] == 0xFF && file[i + 1] == 0xC0);
        }
        EXPECT_TRUE(baselineFrame);

        const DecodedJpeg decoded = DecodeJpeg(PathOf("view.JPG"));
        EXPECT_EQ(decoded.components, 3);
        EXPECT_FALSE(decoded.progressive);
        EXPECT_FALSE(decoded.arithmetic);
        // The standard luminance table scaled to quality 90: 16 -> 3 and 99 -> 20.
        EXPECT_EQ(decoded.lumaFirst, 3u);
        EXPECT_EQ(decoded.lumaLast, 20u);
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        const uint8_t* blueCorner = decoded.rgb.data();
        // The last pixel of the bottom row is at ((height - 1) * width + width - 1) * 3; decoded
        // pixels are read as red, green, blue.
        const uint8_t* redCorner = decoded.rgb.data() + (size_t(height - 1) * width + width - 1) * 3;
        EXPECT_GT(redCorner[0], 200);
        EXPECT_LT(redCorner[2], 60);
        EXPECT_LT(blueCorner[0], 60);
        EXPECT_GT(blueCorner[2], 200);
    }
}

TEST_F(PictureWriterTest, FailuresSayWhyAndLeaveNoFile) {
    // 300 x 300 pixels at 900 bytes per row make 270000 bytes, far more than the 1000 bytes of
    // room given below.
    TestPicture picture(300, 300, 900);
    WriteText(PathOf("plain"), "");
    using Writer = ImageSaveResult (*)(const std::string&, const PictureView&);
    // A lambda without captures converts to the same function-pointer type, so both writers run
    // through one loop.
    const Writer jpeg = [](const std::string& name, const PictureView& view) { return SaveJpeg(name, view); };
    for (Writer writer : {Writer(&SaveBmp), jpeg}) {
        // Both a folder that does not exist and a path under a plain file must fail with a message
        // that contains the full path.
        for (const std::string& name : {PathOf("missing/view"), PathOf("plain/view")}) {
            const ImageSaveResult result = writer(name, picture.view);
            EXPECT_FALSE(result.ok);
            EXPECT_NE(result.message.find(name), std::string::npos) << result.message;
        }
        EXPECT_FALSE(writer(PathOf("nothing"), PictureView{}).ok);

        // The file is begun, then the disk refuses the rest.
        ImageSaveResult result;
        {
            // The room limit lasts only for this block.
            const testing::FileSystemRoom room(1000);
            result = writer(PathOf("view"), picture.view);
        }
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.message.empty());
        // Only "plain" may remain, so the partly written file and every earlier failed attempt
        // left no entry behind.
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"plain"});
    }
}

}  // namespace
}  // namespace celvix
