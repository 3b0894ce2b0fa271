#include "app/view/Histogram.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/view/FrameRender.h"
#include "app/view/ParallelBands.h"

namespace celvix {

namespace {

// Counts one band of pixels into its own table.
void CountBand(const uint8_t* data, size_t pixelCount, HistogramTable& bins) {
    // Eight tables of 32-bit counts, so that runs of equal values do not queue on one counter; a
    // frame buffer holds far fewer than 2^32 pixels. Four pixels are read at once; the high byte
    // is the second byte of each little-endian pixel.
    uint32_t partial[8][256] = {};
    size_t index = 0;
    for (; index + 8 <= pixelCount; index += 8) {
        uint64_t first, second;
        std::memcpy(&first, data + 2 * index, 8);
        std::memcpy(&second, data + 2 * index + 8, 8);
        if constexpr (std::endian::native == std::endian::big) {
            first = __builtin_bswap64(first);
            second = __builtin_bswap64(second);
        }
        ++partial[0][(first >> 8) & 0xFF];
        ++partial[1][(first >> 24) & 0xFF];
        ++partial[2][(first >> 40) & 0xFF];
        ++partial[3][first >> 56];
        ++partial[4][(second >> 8) & 0xFF];
        ++partial[5][(second >> 24) & 0xFF];
        ++partial[6][(second >> 40) & 0xFF];
        ++partial[7][second >> 56];
    }
    for (; index < pixelCount; ++index) {
        ++partial[0][data[2 * index + 1]];
    }
    for (size_t bin = 0; bin < 256; ++bin) {
        uint64_t count = 0;
        for (const auto& table : partial) {
            count += table[bin];
        }
        bins[bin] = count;
    }
}

}  // namespace

void CountHistogram(const uint8_t* data, size_t pixelCount, HistogramTable& bins) {
    bins.fill(0);
    if (data == nullptr) {
        return;
    }
    // Each band counts into a table of its own; the tables are added up once all are done.
    const int bands = BandCount(pixelCount, 2);
    std::vector<HistogramTable> bandBins(static_cast<size_t>(bands));
    ForEachBand(pixelCount, bands, [&](int band, size_t begin, size_t end) {
        CountBand(data + 2 * begin, end - begin, bandBins[size_t(band)]);
    });
    for (const HistogramTable& counted : bandBins) {
        for (size_t bin = 0; bin < 256; ++bin) {
            bins[bin] += counted[bin];
        }
    }
}

uint64_t HistogramScale(const HistogramTable& bins) {
    const uint64_t largest = *std::max_element(bins.begin(), bins.begin() + 255);
    return largest == 0 ? 1 : largest;
}

int ScaledBinHeight(uint64_t count, uint64_t scale, int limit) {
    // count <= 2^56 keeps count x 256 inside 64 bits; no frame comes near it.
    const uint64_t height = count * 256 / scale;
    return height > uint64_t(limit) ? limit : static_cast<int>(height);
}

void DrawHistogramPlot(const HistogramTable& bins, cv::Mat& plot) {
    plot.create(kHistogramPlotHeight, kHistogramPlotWidth, CV_8UC3);
    plot.setTo(cv::Scalar::all(0));
    const uint64_t scale = HistogramScale(bins);
    for (int bin = 0; bin < kHistogramPlotWidth; ++bin) {
        // A bar from the row below the plot upward: h pixels, cut at the top edge.
        const int height = ScaledBinHeight(bins[size_t(bin)], scale, kHistogramPlotHeight);
        for (int row = kHistogramPlotHeight - height; row < kHistogramPlotHeight; ++row) {
            plot.at<cv::Vec3b>(row, bin) = cv::Vec3b(0, 0, 255);
        }
    }
}

void DrawDensityBar(const HistogramTable& bins, const ColourMapTable& thermal, cv::Mat& bar) {
    bar.create(kDensityBarHeight, kDensityBarWidth, CV_8UC3);
    const uint64_t scale = HistogramScale(bins);
    for (int bin = 0; bin < kDensityBarWidth; ++bin) {
        const uint8_t level = static_cast<uint8_t>(ScaledBinHeight(bins[size_t(bin)], scale, 255));
        for (int row = 0; row < kDensityBarHeight; ++row) {
            bar.at<cv::Vec3b>(row, bin) = cv::Vec3b(level, level, level);
        }
    }
    ApplyThermalMap(bar, bar, thermal);
}

void UpdateHistogram(const FrameBuffer& frame, const ColourMapTable& thermal, HistogramTable& bins,
                     HistogramPictures& pictures) {
    if (IsDrawable(frame)) {
        CountHistogram(frame.Bytes(), frame.Record().PixelCount(), bins);
    } else {
        bins.fill(0);
    }
    DrawHistogramPlot(bins, pictures.plot);
    DrawDensityBar(bins, thermal, pictures.bar);
    cv::resize(pictures.bar, pictures.barShown, cv::Size(kDensityBarShownWidth, kDensityBarShownHeight), 0, 0,
               cv::INTER_CUBIC);
    cv::resize(pictures.plot, pictures.plotShown,
               cv::Size(kHistogramPlotShownWidth, kHistogramPlotShownHeight), 0, 0, cv::INTER_CUBIC);
}

}  // namespace celvix
