// The capture's rules that need no window: short exposures, the Timer1 rule, the buffering
// waits, the texts and the conversion's bounds.
#include <gtest/gtest.h>

#include <QDate>
#include <QTime>
#include <algorithm>
#include <vector>

#include "app/main/CameraModels.h"
#include "app/main/Capture.h"

namespace {

using celvix::capture::ApplyShortExposure;
using celvix::models::CaptureColumnsOf;
using celvix::models::CaptureRoutine;
using celvix::models::Conversion;
using celvix::models::ShortExposureRule;

TEST(CaptureRules, ShortExposureRules) {
    struct Case {
        ShortExposureRule rule;
        uint8_t threshold;
        uint32_t exposure;
        uint8_t shortExposure;
        uint32_t sent;
    };
    const Case cases[] = {
        // Before any ZEV6 selection the threshold is 0: nothing is taken off.
        {ShortExposureRule::Threshold, 0, 100, 0, 100},
        {ShortExposureRule::Threshold, 0, 5, 0, 5},
        {ShortExposureRule::Threshold, 0, 0, 0, 0},
        {ShortExposureRule::Threshold, 10, 5, 1, 5},
        {ShortExposureRule::Threshold, 10, 100, 0, 90},
        {ShortExposureRule::Threshold, 10, 10, 0, 0},
        {ShortExposureRule::Threshold, 10, 9, 1, 9},
        {ShortExposureRule::Above300, 0, 300, 1, 300},
        {ShortExposureRule::Above300, 0, 301, 0, 1},
        {ShortExposureRule::Above300, 10, 3'600'000, 0, 3'599'700},
        {ShortExposureRule::None, 10, 5, 0, 5},
    };
    for (const Case& c : cases) {
        CcdSettings settings{};
        settings.ShortExposure = 7;  // every rule writes it
        settings.Exposure = c.exposure;
        ApplyShortExposure(c.rule, c.threshold, settings);
        EXPECT_EQ(settings.ShortExposure, c.shortExposure) << int(c.rule) << " " << c.exposure;
        EXPECT_EQ(settings.Exposure, c.sent) << int(c.rule) << " " << c.exposure;
    }
}

TEST(CaptureRules, Timer1GoesOffAtTheStartOrInTheLastMillisecondsOfTheWait) {
    using celvix::capture::TimerOffAtStart;
    using celvix::capture::TimerOffInPass;
    const auto& zev6l = CaptureColumnsOf(CaptureRoutine::Zev6L).timer;  // < 5000, 5000
    const auto& zev2 = CaptureColumnsOf(CaptureRoutine::Zev2).timer;    // <= 5000, 5000
    const auto& zev5l = CaptureColumnsOf(CaptureRoutine::Zev5L).timer;  // < 3000, 5000
    const auto& zev34 = CaptureColumnsOf(CaptureRoutine::Zev34).timer;  // < 3000, 9000
    const auto& zev7 = CaptureColumnsOf(CaptureRoutine::Zev7).timer;
    const auto& zev5 = CaptureColumnsOf(CaptureRoutine::Zev5).timer;

    EXPECT_FALSE(TimerOffAtStart(zev6l, 60'000));
    EXPECT_FALSE(TimerOffInPass(zev6l, 60'000, 55'000));
    EXPECT_TRUE(TimerOffInPass(zev6l, 60'000, 55'001));
    EXPECT_TRUE(TimerOffAtStart(zev6l, 4000));
    EXPECT_FALSE(TimerOffAtStart(zev6l, 5000));
    EXPECT_TRUE(TimerOffAtStart(zev2, 5000));
    EXPECT_FALSE(TimerOffAtStart(zev2, 5001));
    EXPECT_TRUE(TimerOffAtStart(zev6l, 0));
    // Shorter than B: off on the first pass, the difference being negative.
    EXPECT_FALSE(TimerOffAtStart(zev5l, 4000));
    EXPECT_TRUE(TimerOffInPass(zev5l, 4000, 0));
    EXPECT_FALSE(TimerOffAtStart(zev34, 5000));
    EXPECT_TRUE(TimerOffInPass(zev34, 5000, 0));
    // ZEV7 at once whatever the exposure; the new layout never during the wait.
    EXPECT_TRUE(TimerOffAtStart(zev7, 3'600'000));
    EXPECT_FALSE(TimerOffAtStart(zev5, 0));
    EXPECT_FALSE(TimerOffInPass(zev5, 1000, 999));
}

TEST(CaptureRules, BufferingWaitsByReadoutSpeedAndBin) {
    using celvix::capture::BufferingWaitMs;
    const auto& zev5 = CaptureColumnsOf(CaptureRoutine::Zev5);
    EXPECT_EQ(BufferingWaitMs(zev5, 2, 1), 20000u);
    EXPECT_EQ(BufferingWaitMs(zev5, 0, 2), 6000u);
    EXPECT_EQ(BufferingWaitMs(zev5, 1, 1), 4000u);
    EXPECT_EQ(BufferingWaitMs(zev5, 1, 3), 1333u);
    EXPECT_EQ(BufferingWaitMs(CaptureColumnsOf(CaptureRoutine::Zev58), 1, 3), 166u);
    EXPECT_EQ(BufferingWaitMs(CaptureColumnsOf(CaptureRoutine::Zev63), 2, 4), 250u);
}

// At a close, a plan's frame whose exposure no Stop ends is waited for when, from what is left of
// the exposure, a healthy camera has the frame ready within 15 s: the rest of the exposure, the
// readout at the model's slowest pace and 2 s for the bus and the camera to answer. Its first
// block is then allowed no more than what is left of the 15 s but a second to wind down, so a
// camera that goes silent meanwhile holds the close no longer.
TEST(CaptureRules, AnExposureNoStopEndsIsWaitedOutAtACloseOnlyWhenItsFrameComesWithinTheBound) {
    using celvix::models::AfterExposure;
    struct Case {
        const char* what;
        uint32_t leftMs;
        AfterExposure after;
        uint16_t lineSize;
        uint16_t lineCount;
        uint16_t lead;
        uint32_t nsPerSample;
        bool waited;
    };
    const Case cases[] = {
        // 1 + 2 + 1.751 (2112 x 2072 samples at 400 ns) = 4.751 s.
        {"ZEV2 at 1x1, 1 s left", 1'000, AfterExposure::Download, 2112, 2072, 0, 400, true},
        // 1 + 2 + 3.691 (3584 x 2574 samples and 1150 lead at 400 ns) = 6.691 s.
        {"ZEV5L at 1x1, 1 s left", 1'000, AfterExposure::Download, 3584, 2574, 1150, 400, true},
        {"ZEV2 at 1x1, 59 s left", 59'000, AfterExposure::Download, 2112, 2072, 0, 400, false},
        // 10 + 2 + 1.751 = 13.751 s.
        {"ZEV2 at 1x1, 10 s left", 10'000, AfterExposure::Download, 2112, 2072, 0, 400, true},
        // 12 + 2 + 1 (a million samples at 1000 ns) = 15 s.
        {"exactly at the bound", 12'000, AfterExposure::Download, 1000, 1000, 0, 1000, true},
        {"a millisecond over", 12'001, AfterExposure::Download, 1000, 1000, 0, 1000, false},
        // 6000 x 6000 samples at 400 ns: 14.4 s of readout and 2 s to answer.
        {"a readout too long alone", 0, AfterExposure::Download, 6000, 6000, 0, 400, false},
        {"no end in sight", UINT32_MAX, AfterExposure::Download, 16, 16, 0, 400, false},
        {"a frame buffered first", 1, AfterExposure::Buffering, 16, 16, 0, 400, false},
        {"a frame polled for first", 1, AfterExposure::StatusPoll, 16, 16, 0, 400, false},
    };
    for (const Case& c : cases) {
        CcdSettings settings{};
        settings.LineSize = c.lineSize;
        settings.LineCount = c.lineCount;
        settings.LeadPixels = c.lead;
        EXPECT_EQ(celvix::capture::WaitsForExposureAtClose(c.leftMs, c.after, settings, c.nsPerSample),
                  c.waited)
            << c.what;
    }

    using celvix::capture::FirstBlockAfterCloseMs;
    // A ZEV2 frame at 1x1 is allowed 6.669 s for its first block: 2 s, 2.918 s for 2,917,376
    // bytes at 1 MB/s and its readout.
    EXPECT_EQ(FirstBlockAfterCloseMs(6'669, 1'000), 6'669u) << "well within the bound";
    EXPECT_EQ(FirstBlockAfterCloseMs(6'669, 10'000), 4'000u) << "cut to what is left of the 15 s";
    EXPECT_EQ(FirstBlockAfterCloseMs(6'669, 14'000), 0u);
    EXPECT_EQ(FirstBlockAfterCloseMs(6'669, 40'000), 0u) << "past the bound";
}

TEST(CaptureRules, Texts) {
    using namespace celvix::capture;
    EXPECT_EQ(ExposureProgressText(425, 1000), "Expsuring...42.5%");
    EXPECT_EQ(ExposureProgressText(1, 3), "Expsuring...33.3%");
    EXPECT_EQ(ExposureProgressText(500, 1000), "Expsuring...50%");
    EXPECT_EQ(PrecisionTimeText(QTime(21, 5, 7, 45)), "21-5-7-45");
    EXPECT_EQ(PrecisionTimeText(QTime(0, 0, 0, 0)), "0-0-0-0");
    EXPECT_EQ(TimeText(QTime(21, 5, 7, 45)), "21:05:07");
    EXPECT_EQ(DateText(QDate(2024, 3, 9)), "2024-03-09");
}

// Frames filled with 0xEE stand for what an earlier frame left in the buffer.
class ConvertFrameTest : public ::testing::Test {
  protected:
    static constexpr uint8_t kStale = 0xEE;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(64 * 1024, kStale);
};

TEST_F(ConvertFrameTest, WhatTheConversionReadsPastTheTransferIsZeroedFirst) {
    // 10 x 4 samples after a lead of 3, of which only 20 bytes arrived.
    const celvix::models::FrameSize frame{10, 4};
    ASSERT_TRUE(celvix::capture::ConvertFrame(Conversion::DropLead, buffer_, frame, 3, 20));
    const size_t span = 2 * (3 + 10 * 4);
    // Pixels made of samples that never arrived are zero; beyond the span nothing is touched.
    EXPECT_TRUE(std::all_of(buffer_.begin() + 14, buffer_.begin() + span, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(buffer_[span], kStale);
}

TEST_F(ConvertFrameTest, AStripConversionOfAShortTransferShowsNoEarlierFrame) {
    // The strip readout of the ZEV52 reads 1170 rows whatever the transfer holds: a transfer of
    // 200 lines must leave the rest of the strip black.
    std::vector<uint8_t> big(
        celvix::capture::ConversionSpanBytes(Conversion::Zev52Strip, {1664, 2320}, 1190) + 16, kStale);
    const uint64_t transfer = 2 * (1190 + uint64_t{3328} * 200);
    ASSERT_TRUE(celvix::capture::ConvertFrame(Conversion::Zev52Strip, big, {1664, 2320}, 1190, transfer));
    const auto* pixels = reinterpret_cast<const uint16_t*>(big.data());
    // Lines 0 to 199 of 3328 pixels came from the camera; lines 200 on were zeroed, not stale.
    const size_t firstUnsent = size_t{3328} * 200 + 7;
    EXPECT_EQ(pixels[firstUnsent], 0);
    EXPECT_EQ(pixels[size_t{1664} * 2320 - 1], 0);
    EXPECT_NE(pixels[5], 0);
}

TEST_F(ConvertFrameTest, AConversionThatDoesNotFitItsBufferIsRefused) {
    for (Conversion conversion : {Conversion::None, Conversion::DropLead, Conversion::Zev6Bin44,
                                  Conversion::Zev52Bin11, Conversion::Zev7Bin11}) {
        std::vector<uint8_t> small(1024, kStale);
        EXPECT_FALSE(celvix::capture::ConvertFrame(conversion, small, {64, 64}, 0, 0)) << int(conversion);
        EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](uint8_t b) { return b == kStale; }))
            << int(conversion);
    }
}

}  // namespace
