/*
 * Checks that splitting work into bands covers each item exactly once and in order, and that the
 * banded capture render, preview render, histogram count and colour map give the same bytes on one
 * OpenCV thread as on four. Where the shown code allows it, the test also checks the result
 * against a pixel-by-pixel computation. ThreadCount fixes the thread count for a scope and
 * restores it afterwards. Sky supplies the frame values, and SameImage demands equal size, type
 * and every element.
 */
#include "app/view/ParallelBands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/view/ColourMap.h"
#include "app/view/FrameRender.h"
#include "app/view/Histogram.h"
#include "app/view/tests/FrameFixture.h"

namespace celvix {
namespace {

using testing::MakeFrame;

// Runs the code in its scope on the given number of OpenCV threads. The tests name the counts
// themselves, so the bands run on several threads whatever the build or the machine sets.
class ThreadCount {
  public:
    // The count in force is saved before it is changed, so the destructor restores it even when a
    // failed ASSERT returns early from the test.
    explicit ThreadCount(int threads) : previous_(cv::getNumThreads()) { cv::setNumThreads(threads); }
    ~ThreadCount() { cv::setNumThreads(previous_); }
    // Copying is deleted so that only one object restores the saved count.
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

  private:
    int previous_;
};

constexpr int kManyThreads = 4;

// NORM_INF of the difference is the largest absolute difference, so zero means every element
// matches; size and type are compared first because cv::norm needs matching inputs.
bool SameImage(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Values that differ from pixel to pixel and from row to row, with runs of saturated pixels.
uint16_t Sky(int column, int row) {
    // Column and row are mixed by multiplication and exclusive or, so neighbouring pixels get
    // unrelated values.
    const uint32_t mixed = uint32_t(column) * 2654435761u ^ uint32_t(row) * 40503u;
    // When bits 7 and up of the mix are a multiple of 97 the pixel saturates at 65535; otherwise
    // it lies between 900 + row and 6899 + row, which stays far below 65535 for the frames used
    // here.
    return (mixed >> 7) % 97 == 0 ? uint16_t(65535) : uint16_t(900 + (mixed >> 13) % 6000 + row);
}

TEST(ParallelBands, EveryItemLandsInExactlyOneBandInOrder) {
    struct Case {
        size_t items;
        size_t bytesPerItem;
    };
    // The cases include zero items, a single item, a few very large items, and a count over 17
    // million whose per-item tracking is skipped below.
    for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{7, 1'000'000}, Case{777, 2002}, Case{4128, 8288},
                          Case{17'106'432, 2}, Case{3, 1}}) {
        const int bands = BandCount(c.items, c.bytesPerItem);
        ASSERT_GE(bands, 1);
        ASSERT_LE(bands, kMaxBands);
        if (c.items > 0) {
            // Zero items still gives one band, so the bound on bands only applies when there are
            // items.
            EXPECT_LE(size_t(bands), c.items);
        }
        // Above 100000 items the counters are left empty, so the loop at the callback does nothing
        // and only the band boundaries are checked.
        std::vector<std::atomic<int>> seen(c.items > 100'000 ? 0 : c.items);
        const auto bandSlots = static_cast<size_t>(bands);
        std::vector<std::atomic<int>> bandRuns(bandSlots);
        std::vector<size_t> begins(bandSlots), ends(bandSlots);
        ThreadCount many(kManyThreads);
        // Each call writes only its own band's slots, so the plain vectors begins and ends need no
        // lock; the atomic counters would catch a band that ran twice.
        ForEachBand(c.items, bands, [&](int band, size_t begin, size_t end) {
            ++bandRuns[size_t(band)];
            begins[size_t(band)] = begin;
            ends[size_t(band)] = end;
            for (size_t item = begin; item < end && item < seen.size(); ++item) {
                ++seen[item];
            }
        });
        for (int band = 0; band < bands; ++band) {
            ASSERT_EQ(bandRuns[size_t(band)], 1) << c.items << " band " << band;
            // Each band must start where the previous one ended, and band 0 at zero; with
            // ends.back() equal to the item count, the bands tile every item with no gap or
            // overlap.
            EXPECT_EQ(begins[size_t(band)], band == 0 ? 0 : ends[size_t(band) - 1]) << c.items;
        }
        EXPECT_EQ(ends.back(), c.items);
        for (size_t item = 0; item < seen.size(); ++item) {
            ASSERT_EQ(seen[item], 1) << c.items << " item " << item;
        }
    }
    // Small pictures stay whole; a full frame is spread.
    EXPECT_EQ(BandCount(128, 196 * 3), 1);
    // A 4128-row frame of 4144 two-byte pixels gets the most bands, while 128 rows of 588 bytes
    // stay one band.
    EXPECT_EQ(BandCount(4128, 4144 * 2), kMaxBands);
}

// Odd widths and heights, each large enough to be split into several bands.
const cv::Size kOddFrames[] = {cv::Size(1001, 777), cv::Size(4143, 129), cv::Size(257, 2049)};

TEST(ParallelBands, CaptureRenderEqualsTheSingleThreadRender) {
    StretchTable table{};
    BuildStretchLUT(table, 7000, 950);
    for (const cv::Size size : kOddFrames) {
        // Rows are the items and each row is width times 2 bytes; the assert makes sure the
        // comparison really runs more than one band.
        ASSERT_GT(BandCount(size_t(size.height), size_t(size.width) * 2), 1) << size;
        const auto frame = MakeFrame(size.width, size.height, Sky);
        for (const bool bayer : {false, true}) {
            CaptureRenderOptions options;
            options.cameraModel = "ZEV37";
            options.colourCamera = bayer;
            cv::Mat onePicture, oneThumb, allPicture, allThumb;
            {
                // The single-thread render finishes and its scope restores the count before the
                // four-thread render starts.
                ThreadCount one(1);
                ASSERT_TRUE(RenderCaptureImage(*frame, table, options, onePicture, oneThumb).drawn);
            }
            {
                ThreadCount many(kManyThreads);
                ASSERT_TRUE(RenderCaptureImage(*frame, table, options, allPicture, allThumb).drawn);
            }
            EXPECT_TRUE(SameImage(onePicture, allPicture)) << size << (bayer ? " bayer" : " grey");
            EXPECT_TRUE(SameImage(oneThumb, allThumb)) << size << (bayer ? " bayer" : " grey");

            // And both are what the table gives pixel by pixel.
            cv::Mat grey(size, CV_8UC1), expected;
            for (int r = 0; r < size.height; ++r) {
                for (int c = 0; c < size.width; ++c) {
                    // The expected picture is the table's level for each raw value, converted with
                    // the same conversion code the option selects.
                    grey.at<uint8_t>(r, c) = table[Sky(c, r)];
                }
            }
            cv::cvtColor(grey, expected, bayer ? kBayerGbToBgrCode : kGreyToBgrCode);
            EXPECT_TRUE(SameImage(allPicture, expected)) << size << (bayer ? " bayer" : " grey");
        }
    }
}

TEST(ParallelBands, PreviewRenderEqualsTheSingleThreadRender) {
    StretchTable table{};
    // White 65535 and black 0 stretch the full 16-bit range.
    BuildStretchLUT(table, 65535, 0);
    const cv::Size size = kOddFrames[0];
    const auto frame = MakeFrame(size.width, size.height, Sky);
    cv::Mat onePicture, oneThumb, allPicture, allThumb;
    {
        ThreadCount one(1);
        ASSERT_TRUE(RenderPreviewImage(*frame, table, onePicture, oneThumb));
    }
    {
        ThreadCount many(kManyThreads);
        ASSERT_TRUE(RenderPreviewImage(*frame, table, allPicture, allThumb));
    }
    EXPECT_TRUE(SameImage(onePicture, allPicture));
    EXPECT_TRUE(SameImage(oneThumb, allThumb));
}

TEST(ParallelBands, HistogramEqualsTheSingleThreadCountAndACountByHand) {
    for (const cv::Size size : kOddFrames) {
        const auto frame = MakeFrame(size.width, size.height, Sky);
        // Pixels are the items here, at 2 bytes each.
        ASSERT_GT(BandCount(frame->Record().PixelCount(), 2), 1) << size;
        HistogramTable byHand{};
        for (int r = 0; r < size.height; ++r) {
            for (int c = 0; c < size.width; ++c) {
                // Each raw value is counted in the bin of its top eight bits.
                ++byHand[Sky(c, r) >> 8];
            }
        }
        HistogramTable one, all;
        {
            ThreadCount single(1);
            CountHistogram(frame->Bytes(), frame->Record().PixelCount(), one);
        }
        {
            ThreadCount many(kManyThreads);
            CountHistogram(frame->Bytes(), frame->Record().PixelCount(), all);
        }
        EXPECT_EQ(one, byHand) << size;
        EXPECT_EQ(all, byHand) << size;
    }
}

TEST(ParallelBands, ColourMapEqualsTheSingleThreadColouring) {
    ColourMapTable table;
    for (size_t i = 0; i < table.size(); ++i) {
        // Every channel follows a different rule, so a swapped channel or a wrong entry shows; i *
        // 7 wraps modulo 256.
        table[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i ^ 0x5A)};
    }
    cv::Mat grey(1999, 1001, CV_8UC1), colour(1999, 1001, CV_8UC3);
    cv::randu(grey, 0, 256);
    cv::randu(colour, 0, 256);
    // Rows are the items and each grey row is cols bytes.
    ASSERT_GT(BandCount(size_t(grey.rows), size_t(grey.cols)), 1);
    for (const cv::Mat& source : {grey, colour}) {
        cv::Mat one, all;
        {
            ThreadCount single(1);
            ApplyColorMap(source, one, table);
        }
        {
            ThreadCount many(kManyThreads);
            ApplyColorMap(source, all, table);
        }
        ASSERT_TRUE(SameImage(one, all)) << source.channels();
        for (int r = 0; r < source.rows; ++r) {
            for (int c = 0; c < source.cols; ++c) {
                const cv::Vec3b got = all.at<cv::Vec3b>(r, c);
                if (source.channels() == 1) {
                    const ColourMapEntry& entry = table[source.at<uint8_t>(r, c)];
                    // A one-channel pixel takes the whole entry, laid out blue, green, red.
                    ASSERT_EQ(got, cv::Vec3b(entry.blue, entry.green, entry.red)) << r << "," << c;
                } else {
                    const cv::Vec3b in = source.at<cv::Vec3b>(r, c);
                    // A three-channel pixel looks up each channel on its own: channel 0 gives its
                    // entry's blue, channel 1 green, channel 2 red.
                    ASSERT_EQ(got, cv::Vec3b(table[in[0]].blue, table[in[1]].green, table[in[2]].red))
                        << r << "," << c;
                }
            }
        }
    }
}

}  // namespace
}  // namespace celvix
