/*
 * Measures rectangles of 16-bit frames and turns them into background levels and a noise overlay.
 * Per-model tables give the overscan rectangle of preview and focus frames, and the capture table
 * gives one per bin. MeasureLevel runs RegionStats (OpenCV mean, deviation, min and max over the
 * clipped rectangle) and truncates the mean. StoreLevel then writes the caller's backgroundLevel
 * only when a level came out, so a failed measurement keeps the previous value. AnalyseNoise
 * measures nine boxes plus the overscan and queues their label texts, and DrawNoiseAnalysis draws
 * them in that queued order.
 */
#include "app/view/BackgroundLevel.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include <opencv2/imgproc.hpp>

#include "app/view/FrameRender.h"

namespace celvix {

namespace {

// One row can serve several models that share the same rectangle.
struct ModelRect {
    std::initializer_list<const char*> models;
    PixelRect rect;
};

// Rows are (x, y, width, height) in the mode's frame pixels.
const ModelRect kPreviewRects[] = {
    {{"ZEV4"}, {535, 3, 7, 350}},
    {{"ZEV4PRO", "VRN4P", "VRN9P"}, {716, 2, 15, 500}},
    {{"ZEV7", "ZEV7PRO"}, {398, 2, 15, 280}},
    {{"ZEV6", "ZEV6PRO"}, {777, 2, 7, 480}},
    {{"ZEV6L"}, {790, 25, 7, 480}},
    {{"ZEV5"}, {874, 4, 7, 600}},
    {{"ZEV34"}, {670, 25, 7, 960}},
    {{"ZEV37"}, {2, 3, 7, 650}},
    {{"ZEV52"}, {804, 20, 7, 1120}},
    {{"ZEV58"}, {3, 5, 8, 745}},
    {{"ZEV63"}, {790, 25, 7, 480}},
    {{"ZEV76"}, {850, 8, 7, 500}},
    {{"ZEV83"}, {500, 8, 7, 350}},
    {{"ZEV89"}, {710, 8, 7, 555}},
    {{"ZEVR9K"}, {790, 25, 7, 480}},
};

const ModelRect kFocusRects[] = {
    {{"ZEV4PRO", "VRN4P", "VRN9P"}, {1424, 10, 10, 180}},
    {{"ZEV7", "ZEV7PRO"}, {787, 10, 10, 180}},
    {{"ZEV6", "ZEV6PRO"}, {787, 10, 10, 180}},
    {{"ZEV4"}, {1070, 8, 15, 180}},
    {{"ZEV6L"}, {1590, 50, 7, 180}},
    {{"ZEV5"}, {3486, 30, 7, 180}},
    {{"ZEV34"}, {1350, 50, 7, 180}},
    {{"ZEV37"}, {4072, 12, 7, 180}},
    {{"ZEV52"}, {1610, 50, 7, 180}},
    {{"ZEV58"}, {14, 5, 7, 180}},
    {{"ZEV63"}, {26, 10, 7, 180}},
    {{"ZEV76"}, {3365, 20, 7, 180}},
    {{"ZEV83"}, {2000, 20, 7, 180}},
    {{"ZEV89"}, {2820, 20, 7, 180}},
    {{"ZEVR9K"}, {790, 25, 7, 180}},
};

// Takes the first row whose list holds the name. The sizes are compared before strncasecmp, so
// only whole names match: "zev7pro" finds the "ZEV7PRO" row, but "ZEV7" never matches "ZEV7PRO".
template <size_t N>
std::optional<PixelRect> FindRect(const ModelRect (&table)[N], std::string_view cameraModel) {
    for (const ModelRect& row : table) {
        for (const char* model : row.models) {
            const std::string_view name(model);
            if (name.size() == cameraModel.size() &&
                strncasecmp(name.data(), cameraModel.data(), name.size()) == 0) {
                return row.rect;
            }
        }
    }
    return std::nullopt;
}

// Written as !(mean > 0) so that NaN and negative means also give 0. A mean of 1234.9 gives 1234.
uint16_t TruncatedLevel(float mean) {
    // The mean of 16-bit pixels lies in 0 ... 65535; truncated toward zero as the level is kept.
    if (!(mean > 0)) {
        return 0;
    }
    return mean >= 65535.0f ? uint16_t{65535} : static_cast<uint16_t>(mean);
}

// cv::Scalar colours here are in blue, green, red order, so (0, 0, 255) draws red.
const cv::Scalar kRed(0, 0, 255);
const cv::Scalar kGreen(0, 255, 0);

}  // namespace

// The rectangle is first cut to the frame by ClippedTo. The outputs are written only after that
// succeeds, so on false they keep whatever the caller held.
bool RegionStats(const uint16_t* data, int W, int H, int x, int y, int width, int height, float& std,
                 float& mean, double& max, double& min) {
    if (data == nullptr || W <= 0 || H <= 0) {
        return false;
    }
    const PixelRect cut = PixelRect{x, y, width, height}.ClippedTo(W, H);
    if (cut.Empty()) {
        return false;
    }
    // Only read; the header lends OpenCV the frame without a copy.
    const cv::Mat frame(H, W, CV_16UC1, const_cast<uint16_t*>(data));
    // Statistics cover only the clipped cut, not the requested width and height.
    const cv::Mat region = frame(cv::Rect(cut.x, cut.y, cut.width, cut.height));
    cv::Scalar regionMean, regionStd;
    cv::meanStdDev(region, regionMean, regionStd);
    cv::minMaxLoc(region, &min, &max);
    mean = static_cast<float>(regionMean[0]);
    std = static_cast<float>(regionStd[0]);
    return true;
}

// The frame must be drawable, and its size is taken from the record rather than from the buffer.
std::optional<RegionStatistics> RegionStats(const FrameBuffer& frame, const PixelRect& rect) {
    if (!IsDrawable(frame)) {
        return std::nullopt;
    }
    const FrameRecord& record = frame.Record();
    RegionStatistics stats;
    if (!RegionStats(frame.Pixels(), record.width, record.height, rect.x, rect.y, rect.width, rect.height,
                     stats.std, stats.mean, stats.max, stats.min)) {
        return std::nullopt;
    }
    return stats;
}

// Index 0 of each array is never read. The empty rectangle returned for other bins makes
// RegionStats fail, so the level stays unchanged.
PixelRect OverscanRectTable::ForBin(int bin) const {
    if (bin < 1 || bin > 4) {
        return PixelRect{};
    }
    return PixelRect{x[bin], y[bin], width[bin], height[bin]};
}

std::optional<PixelRect> PreviewOverscanRect(std::string_view cameraModel) {
    return FindRect(kPreviewRects, cameraModel);
}

std::optional<PixelRect> FocusOverscanRect(std::string_view cameraModel) {
    return FindRect(kFocusRects, cameraModel);
}

std::optional<uint16_t> MeasureLevel(const FrameBuffer& frame, const PixelRect& rect) {
    const std::optional<RegionStatistics> stats = RegionStats(frame, rect);
    if (!stats) {
        return std::nullopt;
    }
    return TruncatedLevel(stats->mean);
}

namespace {

// An empty optional leaves backgroundLevel as it was. This is what lets every level function fail
// silently.
void StoreLevel(const std::optional<uint16_t>& level, uint16_t& backgroundLevel) {
    if (level) {
        backgroundLevel = *level;
    }
}

}  // namespace

// The bin in the capture's own record chooses the table entry.
void OverscanLevel(const FrameBuffer& capture, const OverscanRectTable& overscan, uint16_t& backgroundLevel) {
    StoreLevel(MeasureLevel(capture, overscan.ForBin(capture.Record().bin)), backgroundLevel);
}

void PreviewOverscanLevel(const FrameBuffer& preview, std::string_view cameraModel,
                          uint16_t& backgroundLevel) {
    if (const std::optional<PixelRect> rect = PreviewOverscanRect(cameraModel)) {
        StoreLevel(MeasureLevel(preview, *rect), backgroundLevel);
    }
}

void FocusOverscanLevel(const FrameBuffer& focus, std::string_view cameraModel, uint16_t& backgroundLevel) {
    if (const std::optional<PixelRect> rect = FocusOverscanRect(cameraModel)) {
        StoreLevel(MeasureLevel(focus, *rect), backgroundLevel);
    }
}

std::string FormatStat(double value) {
    // Digit placeholders "##.#": every integer digit, one decimal rounded half away from zero,
    // nothing for a zero integer part or a zero decimal.
    const double rounded = std::round(std::fabs(value) * 10.0);
    const long long tenths = static_cast<long long>(rounded);
    const long long whole = tenths / 10;
    const long long decimal = tenths % 10;
    // The sign is added only when something nonzero follows, so -0.04 (0 tenths) ends as "0", not
    // "-".
    std::string text = value < 0 && tenths != 0 ? "-" : "";
    if (whole != 0) {
        text += std::to_string(whole);
    }
    if (decimal != 0) {
        // Appended piecewise: "." + std::string makes GCC 12 at -O3 warn falsely (-Wrestrict).
        text += '.';
        text += std::to_string(decimal);
    }
    // The pattern leaves nothing for zero; a label shows "0" rather than end bare.
    return tenths == 0 ? std::string("0") : text;
}

// Example: W = 900, H = 450, i = 4, j = 7 gives x 400, y 350, 100 wide and 50 tall.
PixelRect NoiseBoxRect(int W, int H, int i, int j) {
    // The products are formed before the division, in 64 bits.
    return PixelRect{static_cast<int32_t>(int64_t{W} * i / 9), static_cast<int32_t>(int64_t{H} * j / 9),
                     W / 9, H / 9};
}

NoiseAnalysis AnalyseNoise(const FrameBuffer& capture, const PixelRect& overscan) {
    NoiseAnalysis analysis;
    const int W = capture.Record().width;
    const int H = capture.Record().height;
    auto addLabels = [&analysis](const RegionStatistics& stats, int x, int y, bool isOverscan) {
        analysis.labels.push_back({"STD:" + FormatStat(stats.std), {x, y + 20}, isOverscan});
        analysis.labels.push_back({"RMS:" + FormatStat(stats.mean), {x, y + 35}, isOverscan});
        analysis.labels.push_back({"MAX:" + FormatStat(stats.max), {x, y + 50}, isOverscan});
        analysis.labels.push_back({"MIN:" + FormatStat(stats.min), {x, y + 65}, isOverscan});
    };
    size_t index = 0;
    // The boxes fill in order i outer, j inner, so index 1 is (i = 1, j = 4) and index 3 is (i =
    // 4, j = 1).
    for (int i : {1, 4, 7}) {
        for (int j : {1, 4, 7}) {
            NoiseBox& box = analysis.boxes[index++];
            box.rect = NoiseBoxRect(W, H, i, j);
            // An unmeasured box adds no labels. The label list therefore holds four entries per
            // measured box, in box order.
            if (const std::optional<RegionStatistics> stats = RegionStats(capture, box.rect)) {
                box.measured = true;
                box.stats = *stats;
                addLabels(box.stats, box.rect.x, box.rect.y + box.rect.height, false);
            }
        }
    }
    analysis.overscan.rect = overscan;
    if (const std::optional<RegionStatistics> stats = RegionStats(capture, overscan)) {
        analysis.overscan.measured = true;
        analysis.overscan.stats = *stats;
        // The title comes before the overscan's four statistics and sits 150 pixels to its left.
        // The statistics start from overscan.y, not from its bottom edge.
        analysis.labels.push_back({"OverScan Area", {overscan.x - 150, overscan.y + 5}, true});
        addLabels(analysis.overscan.stats, overscan.x - 150, overscan.y, true);
    }
    return analysis;
}

// The label cursor moves only past the labels of measured boxes: four for a grid box and five for
// the overscan, whose title is included. This matches exactly how AnalyseNoise appended them, so
// any change to that order must be made in both places.
std::optional<uint16_t> DrawNoiseAnalysis(cv::Mat& image, const FrameBuffer& capture,
                                          const PixelRect& overscan) {
    const NoiseAnalysis analysis = AnalyseNoise(capture, overscan);
    // Each box, then its texts, in the order they were measured (the overscan last).
    size_t label = 0;
    auto drawBox = [&](const NoiseBox& box, const cv::Scalar& colour) {
        if (!box.measured) {
            return;
        }
        cv::rectangle(image, cv::Point(box.rect.x, box.rect.y),
                      cv::Point(box.rect.x + box.rect.width, box.rect.y + box.rect.height), colour, 1,
                      cv::LINE_8);
        // The overscan box is recognised by its address, not by its contents.
        const size_t count = &box == &analysis.overscan ? 5 : 4;
        for (size_t end = label + count; label < end; ++label) {
            PutOverlayText(image, analysis.labels[label].text, analysis.labels[label].baselineStart, colour);
        }
    };
    for (const NoiseBox& box : analysis.boxes) {
        drawBox(box, kRed);
    }
    drawBox(analysis.overscan, kGreen);
    if (!analysis.overscan.measured) {
        return std::nullopt;
    }
    // This is the same truncation MeasureLevel applies, so the drawn level equals the one a plain
    // measurement would store.
    return TruncatedLevel(analysis.overscan.stats.mean);
}

}  // namespace celvix
