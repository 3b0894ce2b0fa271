#include "app/view/FitsWriter.h"

#include "app/view/FitsKeywordCheck.h"

#include <fitsio.h>
// The library's byte-level writer; its header lacks C++ linkage.
extern "C" {
#include <fitsio2.h>
}

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

namespace celvix {

namespace {

// The program keeps a row's comment in a 40-byte buffer; longer comments are cut.
constexpr size_t kCommentBytes = 39;

bool PathExists(const std::string& path) {
    std::error_code error;
    // A dangling link counts as taken: creating through it would write somewhere else.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string CutTo(const std::string& text, size_t bytes) {
    return text.substr(0, bytes);
}

std::string FailureMessage(const std::string& fileName, int status) {
    std::array<char, FLEN_STATUS> text{};
    fits_get_errstatus(status, text.data());
    // The library's detailed messages go to the error stream, as the library itself reports them.
    std::array<char, FLEN_ERRMSG> detail{};
    while (fits_read_errmsg(detail.data()) != 0) {
        std::fprintf(stderr, "%s\n", detail.data());
    }
    return "The file " + fileName + " could not be written: " + text.data() + " (status " +
           std::to_string(status) + ").";
}

// Writes one user row; false when the row is skipped. A row that cannot be stored as typed is
// left out (the editor has flagged it). A row the library refuses all the same leaves the status
// clear so the rest of the file is still written.
bool WriteUserRow(fitsfile* file, const FitsKeywordRow& row) {
    if (row.value.empty()) {
        return false;
    }
    if (const std::optional<FitsRowProblem> problem = CheckFitsKeywordRow(row)) {
        std::fprintf(stderr, "FITS keyword %s left out: %s\n", row.keyword.c_str(), problem->message.c_str());
        return false;
    }
    std::string keyword = row.keyword;
    std::string comment = CutTo(row.comment, kCommentBytes);
    int status = 0;
    if (row.type == "TSTRING") {
        std::string value = row.value;
        fits_update_key(file, TSTRING, keyword.data(), value.data(), comment.data(), &status);
    } else if (row.type == "TINT") {
        std::optional<int> value = ParseFitsInteger(row.value);
        if (!value) {
            return false;
        }
        fits_update_key(file, TINT, keyword.data(), &*value, comment.data(), &status);
    } else if (row.type == "TDOUBLE") {
        std::optional<double> value = ParseFitsDouble(row.value);
        if (!value) {
            return false;
        }
        fits_update_key(file, TDOUBLE, keyword.data(), &*value, comment.data(), &status);
    } else if (row.type == "TLOGICAL") {
        std::optional<int> value = ParseFitsLogical(row.value);
        if (!value) {
            return false;
        }
        fits_update_key(file, TLOGICAL, keyword.data(), &*value, comment.data(), &status);
    } else {
        return false;
    }
    if (status != 0) {
        std::fprintf(stderr, "FITS keyword %s skipped\n", row.keyword.c_str());
        fits_clear_errmsg();
        return false;
    }
    return true;
}

void WriteCaptureKeywords(fitsfile* file, const FrameHeaderValues& header, int* status) {
    long exposure = static_cast<long>(header.exposureMs);
    fits_update_key(file, TLONG, "EXPOSURE", &exposure, "Total Exposure Time[ms]", status);
    const std::array<std::array<std::string, 3>, 7> texts = {{
        {"GAIN", std::to_string(header.gain), "Analog Gain"},
        {"OFFSET", std::to_string(header.offset), "Analog Offset"},
        {"TIME", header.beginTimeText, "Begin captuer time"},
        {"DATE", header.beginDateText, "Capture Date"},
        {"Camera", header.cameraModel, "Camera model"},
        {"Temperature", header.beginTempText, "Begin capture temperature"},
        {"Presion Time", header.precisionTimeText, "Begin capture Presion Time"},
    }};
    for (auto card : texts) {
        if (*status != 0) {
            return;
        }
        fits_update_key(file, TSTRING, card[0].data(), card[1].data(), card[2].data(), status);
    }
}

struct PixelSource {
    const uint16_t* pixels;
    size_t frameWidth;
    PixelRect area;
};

// Pixels go out in chunks of whole rows, so an image area needs no copy of its own.
constexpr size_t kChunkPixels = 512 * 1024;

// The data unit holds value - 32768 as big-endian signed 16 bits (BZERO 32768). The library's
// own conversion writes it 28800 bytes at a time, which makes a full frame several times slower
// than a plain file write; so the bytes are encoded here and handed to the library's byte writer
// in large chunks. The file is the same either way.
static_assert(std::endian::native == std::endian::little, "frames hold little-endian pixels");

// Eight pixels at a time: flip each top bit, then swap the bytes of each pixel.
void EncodeRow(const uint16_t* in, uint16_t* out, size_t count) {
    using Lanes = uint16_t __attribute__((vector_size(16)));
    size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        Lanes eight;
        std::memcpy(&eight, in + x, sizeof eight);
        eight ^= 0x8000;
        eight = eight << 8 | eight >> 8;
        std::memcpy(out + x, &eight, sizeof eight);
    }
    for (; x < count; ++x) {
        out[x] = __builtin_bswap16(static_cast<uint16_t>(in[x] ^ 0x8000u));
    }
}

void WritePixels(fitsfile* file, const PixelSource& source, int* status) {
    const size_t width = static_cast<size_t>(source.area.width);
    const size_t height = static_cast<size_t>(source.area.height);
    const uint16_t* first = source.pixels + size_t(source.area.y) * source.frameWidth + size_t(source.area.x);
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    fits_get_hduaddrll(file, &headStart, &dataStart, &dataEnd, status);
    ffmbyt(file, dataStart, IGNORE_EOF, status);
    const size_t rowsPerChunk = std::max<size_t>(1, kChunkPixels / width);
    std::vector<uint16_t> chunk(rowsPerChunk * width);
    for (size_t row = 0; row < height && *status == 0; row += rowsPerChunk) {
        const size_t rows = std::min(rowsPerChunk, height - row);
        for (size_t r = 0; r < rows; ++r) {
            const uint16_t* in = first + (row + r) * source.frameWidth;
            uint16_t* out = chunk.data() + r * width;
            EncodeRow(in, out, width);
        }
        ffpbyt(file, static_cast<LONGLONG>(rows * width * 2), chunk.data(), status);
    }
}

ImageSaveResult WriteFitsFile(const std::string& fileName, const PixelSource& source,
                              const FrameHeaderValues& header, const std::vector<FitsKeywordRow>* userRows) {
    ImageSaveResult result;
    result.fileName = fileName;
    fits_clear_errmsg();

    int status = 0;
    fitsfile* file = nullptr;
    // Taken literally: no "!", "(" or "[" syntax in the name.
    fits_create_diskfile(&file, fileName.c_str(), &status);
    if (status != 0 || file == nullptr) {
        result.message = FailureMessage(fileName, status != 0 ? status : FILE_NOT_CREATED);
        return result;
    }

    long axes[2] = {source.area.width, source.area.height};
    fits_create_img(file, USHORT_IMG, 2, axes, &status);
    if (status == 0 && userRows != nullptr) {
        for (const FitsKeywordRow& row : *userRows) {
            if (row.keyword.empty()) {
                break;
            }
            WriteUserRow(file, row);
        }
    }
    if (status == 0) {
        WriteCaptureKeywords(file, header, &status);
    }
    if (status == 0) {
        // Only the library's notes on long keyword names are on the stack; not errors.
        fits_clear_errmsg();
    }
    if (status == 0) {
        WritePixels(file, source, &status);
    }
    if (status == 0) {
        fits_close_file(file, &status);
        if (status == 0) {
            result.ok = true;
            return result;
        }
    } else {
        int closeStatus = 0;
        fits_close_file(file, &closeStatus);
    }
    result.message = FailureMessage(fileName, status);
    std::error_code ignored;
    std::filesystem::remove(fileName, ignored);
    return result;
}

ImageSaveResult SaveFrame(const std::string& fileName, const FrameBuffer& frame, PixelRect area,
                          const std::vector<FitsKeywordRow>* userRows) {
    if (std::optional<std::string> problem = FrameSaveProblem(frame)) {
        ImageSaveResult result;
        result.fileName = fileName;
        result.message = *problem;
        return result;
    }
    const std::string freeName = FreeFitsFileName(fileName);
    const PixelSource source{frame.Pixels(), frame.Record().width, area};
    ImageSaveResult result = WriteFitsFile(freeName, source, frame.Record().header, userRows);
    if (freeName != fileName) {
        result.renameWarning = kRenameWarningPrefix + freeName;
    }
    return result;
}

}  // namespace

// The frame a writer may read: complete and inside its buffer.
std::optional<std::string> FrameSaveProblem(const FrameBuffer& frame) {
    const FrameRecord& record = frame.Record();
    if (record.width == 0 || record.height == 0 || !frame.Fits(record.width, record.height)) {
        return "There is no frame to save.";
    }
    if (record.broken) {
        return kBrokenFrameText;
    }
    if (!record.complete) {
        return "The frame is still being read from the camera. Save it when the download has finished.";
    }
    return std::nullopt;
}

std::string FreeFitsFileName(const std::string& fileName) {
    std::string name = fileName;
    while (PathExists(name)) {
        const size_t slash = name.find_last_of('/');
        const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        const size_t dot = name.find('.', nameStart);
        if (dot == std::string::npos) {
            name += "-2";
        } else {
            name.insert(dot, "-2");
        }
    }
    return name;
}

ImageSaveResult SaveFits(const std::string& fileName, const FrameBuffer& frame) {
    const FrameRecord& record = frame.Record();
    return SaveFrame(fileName, frame, PixelRect{0, 0, record.width, record.height}, nullptr);
}

ImageSaveResult SaveFitsWithHeader(const std::string& fileName, const FrameBuffer& frame, bool imageAreaOnly,
                                   const std::vector<FitsKeywordRow>& userRows) {
    const FrameRecord& record = frame.Record();
    PixelRect area{0, 0, record.width, record.height};
    if (imageAreaOnly) {
        const PixelRect imageArea = record.imageArea.ClippedTo(record.width, record.height);
        if (!imageArea.Empty()) {
            area = imageArea;
        }
    }
    return SaveFrame(fileName, frame, area, &userRows);
}

bool CanWriteFile(const std::string& path) {
    const std::string probe = path + ".ZEV";
    if (PathExists(probe)) {
        return false;
    }
    // The probe's pixels do not matter; reading the capture buffer here could race a download.
    static const std::array<uint16_t, 100> kProbePixels{};
    const PixelSource source{kProbePixels.data(), 10, PixelRect{0, 0, 10, 10}};
    const ImageSaveResult result = WriteFitsFile(probe, source, FrameHeaderValues{}, nullptr);
    if (!result.ok || !PathExists(probe)) {
        return false;
    }
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return true;
}

}  // namespace celvix
