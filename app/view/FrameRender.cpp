#include "app/view/FrameRender.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/view/BackgroundLevel.h"
#include "app/view/ModelName.h"
#include "app/view/ParallelBands.h"

namespace celvix {

namespace {

const cv::Scalar kRed(0, 0, 255);
const cv::Scalar kGreen(0, 255, 0);
const cv::Scalar kYellow(0, 255, 255);
const cv::Scalar kDarkYellow(0, 200, 200);

void Line(cv::Mat& image, int x0, int y0, int x1, int y1, const cv::Scalar& colour) {
    cv::line(image, cv::Point(x0, y0), cv::Point(x1, y1), colour, 1, cv::LINE_8);
}

// Pixel k of a frame row: little-endian 16 bits, whatever the host.
inline uint16_t PixelAt(const uint16_t* row, size_t index) {
    if constexpr (std::endian::native == std::endian::little) {
        return row[index];
    } else {
        const auto* bytes = reinterpret_cast<const uint8_t*>(row + index);
        return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    }
}

// The levels of `count` pixels: the table's entry for each.
void LookUpLevels(const uint16_t* pixels, size_t count, const uint8_t* table, uint8_t* levels) {
    size_t index = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight levels gathered into one store: the stores, not the lookups, bound a byte loop.
        for (; index + 8 <= count; index += 8) {
            uint64_t eight = 0;
            for (size_t k = 0; k < 8; ++k) {
                eight |= uint64_t{table[pixels[index + k]]} << (8 * k);
            }
            std::memcpy(levels + index, &eight, 8);
        }
    }
    for (; index < count; ++index) {
        levels[index] = table[PixelAt(pixels, index)];
    }
}

// Each of `count` levels three times over, the blue, green and red of a grey pixel, sixteen at a
// time by byte shuffles.
[[gnu::always_inline]] inline void TripleLevelsIn(const uint8_t* levels, size_t count, uint8_t* out) {
    using Bytes16 = uint8_t __attribute__((vector_size(16)));
    size_t index = 0;
    for (; index + 16 <= count; index += 16) {
        Bytes16 grey;
        std::memcpy(&grey, levels + index, 16);
        const Bytes16 bgr[3] = {
            __builtin_shufflevector(grey, grey, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
            __builtin_shufflevector(grey, grey, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10),
            __builtin_shufflevector(grey, grey, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15,
                                    15)};
        std::memcpy(out + 3 * index, bgr, sizeof bgr);
    }
    for (; index < count; ++index) {
        out[3 * index] = levels[index];
        out[3 * index + 1] = levels[index];
        out[3 * index + 2] = levels[index];
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Processors with SSSE3 do each shuffle in one instruction. Chosen at run time by a plain test,
// not by an indirect function, whose resolver runs before a sanitizer's runtime is set up.
[[gnu::target("ssse3")]] void TripleLevelsSsse3(const uint8_t* levels, size_t count, uint8_t* out) {
    TripleLevelsIn(levels, count, out);
}
#endif

void TripleLevels(const uint8_t* levels, size_t count, uint8_t* out) {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        TripleLevelsSsse3(levels, count, out);
        return;
    }
#endif
    TripleLevelsIn(levels, count, out);
}

// One destination cell of an area reduction along one axis: the source samples it covers whole,
// and the part-covered ones at each end with the share of them it covers.
struct AreaCell {
    int first = 0;  // whole samples first ... last - 1
    int last = 0;
    int before = -1;  // part-covered sample before first, or -1
    double beforeShare = 0;
    int after = -1;  // part-covered sample at last, or -1
    double afterShare = 0;
    double size = 1;  // the cell's width in source samples
};

std::vector<AreaCell> AreaCells(int sourceSize, int targetSize) {
    // The cell bounds and shares follow OpenCV's area interpolation, so that the result matches it.
    const double scale = double(sourceSize) / targetSize;
    std::vector<AreaCell> cells(static_cast<size_t>(targetSize));
    for (int d = 0; d < targetSize; ++d) {
        AreaCell& cell = cells[size_t(d)];
        const double start = d * scale;
        const double end = start + scale;
        cell.size = std::min(scale, sourceSize - start);
        int first = int(std::ceil(start));
        int last = std::min(int(std::floor(end)), sourceSize - 1);
        first = std::min(first, last);
        if (first - start > 1e-3) {
            cell.before = first - 1;
            cell.beforeShare = first - start;
        }
        cell.first = first;
        cell.last = last;
        if (end - last > 1e-3) {
            cell.after = last;
            cell.afterShare = std::min(std::min(end - last, 1.0), cell.size);
        }
    }
    return cells;
}

}  // namespace

void ResizeArea(const cv::Mat& source, cv::Mat& target, cv::Size size) {
    if (source.depth() != CV_8U || source.cols < size.width || source.rows < size.height ||
        size.area() == 0) {
        // Enlarging (or anything but 8 bits) is left to OpenCV.
        cv::resize(source, target, size, 0, 0, cv::INTER_AREA);
        return;
    }
    const int channels = source.channels();
    const size_t rowValues = size_t(source.cols) * size_t(channels);
    target.create(size, source.type());
    const std::vector<AreaCell> columns = AreaCells(source.cols, size.width);
    const std::vector<AreaCell> rows = AreaCells(source.rows, size.height);
    // Each target row is worked out from its own source rows alone, whichever band it falls in.
    const size_t sourceBytesPerTargetRow = rowValues * size_t(source.rows) / size_t(size.height);
    ForEachRowBand(size.height, sourceBytesPerTargetRow, [&](int firstRow, int endRow) {
        // Sums kept by each thread from call to call: a band's own vectors, freed at its end, would
        // be handed back to the system and faulted in again by the next band.
        thread_local std::vector<uint16_t> shortWholeSum;
        thread_local std::vector<uint32_t> wholeSum;
        thread_local std::vector<double> rowSum;
        shortWholeSum.resize(rowValues);
        wholeSum.resize(rowValues);
        rowSum.resize(rowValues);
        for (int ty = firstRow; ty < endRow; ++ty) {
            const AreaCell& cellY = rows[size_t(ty)];
            // Rows covered whole add up exactly in integers: up to 257 rows of 255 in 16 bits, twice
            // as many to an instruction as in 32, then into 32 bits, where 65535 rows fit.
            uint32_t* __restrict sum = wholeSum.data();
            uint16_t* __restrict shortSum = shortWholeSum.data();
            std::fill(sum, sum + rowValues, 0u);
            for (int y = cellY.first; y < cellY.last;) {
                const int stop = std::min(cellY.last, y + 257);
                std::fill(shortSum, shortSum + rowValues, uint16_t{0});
                for (; y < stop; ++y) {
                    const uint8_t* __restrict in = source.ptr<uint8_t>(y);
                    for (size_t i = 0; i < rowValues; ++i) {
                        shortSum[i] = uint16_t(shortSum[i] + in[i]);
                    }
                }
                for (size_t i = 0; i < rowValues; ++i) {
                    sum[i] += shortSum[i];
                }
            }
            for (size_t i = 0; i < rowValues; ++i) {
                rowSum[i] = sum[i];
            }
            for (auto [y, share] :
                 {std::pair{cellY.before, cellY.beforeShare}, {cellY.after, cellY.afterShare}}) {
                if (y >= 0) {
                    const uint8_t* in = source.ptr<uint8_t>(y);
                    for (size_t i = 0; i < rowValues; ++i) {
                        rowSum[i] += share * in[i];
                    }
                }
            }
            uint8_t* out = target.ptr<uint8_t>(ty);
            for (int tx = 0; tx < size.width; ++tx) {
                const AreaCell& cellX = columns[size_t(tx)];
                const double area = cellX.size * cellY.size;
                for (int c = 0; c < channels; ++c) {
                    double value = 0;
                    for (int x = cellX.first; x < cellX.last; ++x) {
                        value += rowSum[size_t(x) * channels + c];
                    }
                    if (cellX.before >= 0) {
                        value += cellX.beforeShare * rowSum[size_t(cellX.before) * channels + c];
                    }
                    if (cellX.after >= 0) {
                        value += cellX.afterShare * rowSum[size_t(cellX.after) * channels + c];
                    }
                    out[size_t(tx) * channels + c] = cv::saturate_cast<uint8_t>(value / area);
                }
            }
        }
    });
}

int CaptureColourCode(int bin, bool colourCamera, std::string_view cameraModel) {
    if (bin != 1 || !colourCamera) {
        return kGreyToBgrCode;
    }
    if (ModelNameIs(cameraModel, "ZEV6L") || ModelNameIs(cameraModel, "ZEV5")) {
        return kBayerGrToBgrCode;
    }
    if (ModelNameIs(cameraModel, "ZEV37")) {
        return kBayerGbToBgrCode;
    }
    return kBayerBgToBgrCode;
}

bool IsDrawable(const FrameBuffer& frame) {
    const FrameRecord& record = frame.Record();
    return record.Converted() && record.width > 0 && record.height > 0 &&
           frame.Fits(record.width, record.height);
}

void StretchToGrey(const FrameBuffer& frame, const StretchTable& table, cv::Mat& grey) {
    const int width = frame.Record().width;
    const int height = frame.Record().height;
    grey.create(height, width, CV_8UC1);
    ForEachRowBand(height, size_t(width) * 2, [&frame, &table, &grey, width](int firstRow, int endRow) {
        for (int row = firstRow; row < endRow; ++row) {
            LookUpLevels(frame.Pixels() + size_t(row) * size_t(width), size_t(width), table.data(),
                         grey.ptr<uint8_t>(row));
        }
    });
}

void StretchToBgr(const FrameBuffer& frame, const StretchTable& table, cv::Mat& picture) {
    const int width = frame.Record().width;
    const int height = frame.Record().height;
    picture.create(height, width, CV_8UC3);
    ForEachRowBand(height, size_t(width) * 2, [&frame, &table, &picture, width](int firstRow, int endRow) {
        // The levels of a piece of a row, looked up while they stay in the nearest cache, then
        // written out three times each.
        constexpr size_t kPiece = 1024;
        uint8_t levels[kPiece];
        for (int row = firstRow; row < endRow; ++row) {
            const uint16_t* in = frame.Pixels() + size_t(row) * size_t(width);
            uint8_t* out = picture.ptr<uint8_t>(row);
            for (size_t start = 0; start < size_t(width); start += kPiece) {
                const size_t count = std::min(kPiece, size_t(width) - start);
                LookUpLevels(in + start, count, table.data(), levels);
                TripleLevels(levels, count, out + 3 * start);
            }
        }
    });
}

CaptureRenderResult RenderCaptureImage(const FrameBuffer& frame, const StretchTable& table,
                                       const CaptureRenderOptions& options, cv::Mat& picture,
                                       cv::Mat& thumb) {
    CaptureRenderResult result;
    if (!IsDrawable(frame)) {
        return result;
    }
    const FrameRecord& record = frame.Record();
    const int code = CaptureColourCode(record.bin, options.colourCamera, options.cameraModel);
    if (code == kGreyToBgrCode) {
        // The grey-to-colour conversion done in the same pass as the lookup.
        StretchToBgr(frame, table, picture);
    } else {
        cv::Mat grey;
        StretchToGrey(frame, table, grey);
        picture.create(record.height, record.width, CV_8UC3);
        cv::cvtColor(grey, picture, code);
    }
    if (options.noiseAnalysis) {
        if (const std::optional<uint16_t> level = DrawNoiseAnalysis(picture, frame, options.overscan)) {
            result.backgroundMeasured = true;
            result.backgroundLevel = *level;
        }
    }
    if (options.drawImageArea && !record.imageArea.Empty()) {
        const PixelRect& area = record.imageArea;
        cv::rectangle(picture, cv::Point(area.x, area.y),
                      cv::Point(area.x + area.width, area.y + area.height), kGreen, 1, cv::LINE_8);
    }
    thumb.create(kThumbHeight, kThumbWidth, CV_8UC3);
    ResizeArea(picture, thumb, thumb.size());
    result.drawn = true;
    return result;
}

bool RenderPreviewImage(const FrameBuffer& frame, const StretchTable& table, cv::Mat& picture,
                        cv::Mat& thumb) {
    if (!IsDrawable(frame)) {
        return false;
    }
    StretchToBgr(frame, table, picture);
    thumb.create(kThumbHeight, kThumbWidth, CV_8UC3);
    cv::resize(picture, thumb, thumb.size(), 0, 0, cv::INTER_LINEAR);
    return true;
}

void DrawPreviewMarks(cv::Mat& picture, const PreviewMarks& marks) {
    const int cx = marks.centreX;
    const int cy = marks.centreY;
    const int halfWidth = marks.areaWidth / 2;
    const int halfHeight = marks.areaHeight / 2;
    cv::rectangle(picture, cv::Point(cx - halfWidth, cy - halfHeight),
                  cv::Point(cx + halfWidth, cy + halfHeight), kRed, 1, cv::LINE_8);
    Line(picture, cx - 3, cy, cx + 3, cy, kRed);
    Line(picture, cx, cy - 3, cx, cy + 3, kRed);
    PutOverlayText(picture, "Focus Area", cv::Point(cx - halfWidth, cy - halfHeight - 3), kRed);

    const int w = picture.cols;
    const int h = picture.rows;
    if (marks.cross) {
        Line(picture, 0, h / 2, w / 2 - 4, h / 2, kGreen);
        Line(picture, w / 2 + 4, h / 2, w, h / 2, kGreen);
        Line(picture, w / 2, 0, w / 2, h / 2 - 4, kGreen);
        Line(picture, w / 2, h / 2 + 4, w / 2, h, kGreen);
    }
    if (marks.grid) {
        for (int y : {h / 4, h / 2, 3 * h / 4}) {
            Line(picture, 0, y, w, y, kGreen);
        }
        for (int x : {w / 4, w / 2, 3 * w / 4}) {
            Line(picture, x, 0, x, h, kGreen);
        }
    }
    if (marks.circle) {
        const cv::Point centre(w / 2, h / 2);
        cv::circle(picture, centre, h / 2, kYellow, 1, cv::LINE_8);
        cv::circle(picture, centre, h / 6, kYellow, 1, cv::LINE_8);
        cv::circle(picture, centre, 10, kDarkYellow, 1, cv::LINE_8);
    }
}

std::string FrameSizeText(int width, int height) {
    return "X=" + std::to_string(width) + " Y=" + std::to_string(height);
}

void PutOverlayText(cv::Mat& image, const std::string& text, cv::Point baselineStart,
                    const cv::Scalar& colour) {
    cv::putText(image, text, baselineStart, cv::FONT_HERSHEY_SIMPLEX, 0.5, colour, 1, cv::LINE_8);
}

}  // namespace celvix
