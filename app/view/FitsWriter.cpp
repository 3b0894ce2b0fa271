#include "app/view/FitsWriter.h"

#include "app/view/FitsDescriptorFile.h"
#include "app/view/FitsKeywordCheck.h"
#include "platform/files/UserFiles.h"

#include <fitsio.h>
// The library's byte-level writer; its header lacks C++ linkage.
extern "C" {
#include <fitsio2.h>
}

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace celvix {

namespace {

// The program keeps a row's comment in a 40-byte buffer; longer comments are cut.
constexpr size_t kCommentBytes = 39;

std::string CutTo(const std::string& text, size_t bytes) {
    return text.substr(0, bytes);
}

// `error`, when not 0, is the system's reason (errno) behind the library's status.
std::string FailureMessage(const std::string& fileName, int status, int error = 0) {
    std::array<char, FLEN_STATUS> text{};
    fits_get_errstatus(status, text.data());
    // The library's detailed messages go to the error stream, as the library itself reports them.
    std::array<char, FLEN_ERRMSG> detail{};
    while (fits_read_errmsg(detail.data()) != 0) {
        std::fprintf(stderr, "%s\n", detail.data());
    }
    std::string message = "The file " + fileName + " could not be written: " + text.data() + " (status " +
                          std::to_string(status) + ")";
    if (error != 0) {
        message += ": " + std::string(std::strerror(error));
    }
    return message + ".";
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

// Pixels go out in chunks of whole rows, so an image area needs no copy of its own. Each write
// into the file costs more than its bytes, so the chunks are large: 4 MB.
constexpr size_t kChunkPixels = 2048 * 1024;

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

// Says why the save into `out` failed, and removes that file: only that file, whatever was put at
// its name since.
void Fail(files::NewFile& out, int status, int error, ImageSaveResult& result) {
    result.ok = false;
    result.message = FailureMessage(out.Name(), status, error);
    if (const std::string left = out.Remove(); !left.empty()) {
        result.message += " What was written of it was not removed: " + out.Name() + " " + left + ".";
    }
}

// Writes the FITS file into `out`, which the program has just made, through its descriptor alone.
ImageSaveResult WriteFitsFile(files::NewFile& out, const PixelSource& source, const FrameHeaderValues& header,
                              const std::vector<FitsKeywordRow>* userRows) {
    ImageSaveResult result;
    result.fileName = out.Name();
    fits_clear_errmsg();

    int status = 0;
    fitsfile* file = nullptr;
    CreateFitsOnDescriptor(&file, out.Fd(), &status);
    if (status != 0 || file == nullptr) {
        Fail(out, status != 0 ? status : FILE_NOT_CREATED, FitsDescriptorError(), result);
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
    Fail(out, status, FitsDescriptorError(), result);
    return result;
}

// The name tried after `taken`: "-2" in front of the first "." of the file-name part, at its end
// when it has none.
std::string NextFitsFileName(const std::string& taken) {
    std::string name = taken;
    const size_t slash = name.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.find('.', nameStart);
    if (dot == std::string::npos) {
        name += "-2";
    } else {
        name.insert(dot, "-2");
    }
    return name;
}

ImageSaveResult SaveFrame(const std::string& fileName, const FrameBuffer& frame, PixelRect area,
                          const std::vector<FitsKeywordRow>* userRows) {
    ImageSaveResult result;
    result.fileName = fileName;
    if (std::optional<std::string> problem = FrameSaveProblem(frame)) {
        result.message = *problem;
        return result;
    }
    // The free name is found by the create itself: a name taken meanwhile, by a link or a pipe
    // too, is passed over, never opened.
    files::NewFileOutcome made = files::MakeNewFile(fileName, NextFitsFileName);
    const std::string renameWarning = made.name != fileName ? kRenameWarningPrefix + made.name : "";
    if (!made.file.IsOpen()) {
        result.fileName = made.name;
        result.renameWarning = renameWarning;
        fits_clear_errmsg();
        result.message = FailureMessage(made.name, FILE_NOT_CREATED, made.error);
        return result;
    }
    const PixelSource source{frame.Pixels(), frame.Record().width, area};
    result = WriteFitsFile(made.file, source, frame.Record().header, userRows);
    result.renameWarning = renameWarning;
    // A file system may take the bytes only at the close.
    if (result.ok) {
        if (const int error = made.file.Close(); error != 0) {
            Fail(made.file, WRITE_ERROR, error, result);
        }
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
    // Whatever is at the probe's name already, of any kind, is not ours: it answers false.
    files::NewFileOutcome made = files::MakeNewFile(path + ".ZEV");
    if (!made.file.IsOpen()) {
        return false;
    }
    // The probe's pixels do not matter; reading the capture buffer here could race a download.
    static const std::array<uint16_t, 100> kProbePixels{};
    const PixelSource source{kProbePixels.data(), 10, PixelRect{0, 0, 10, 10}};
    if (!WriteFitsFile(made.file, source, FrameHeaderValues{}, nullptr).ok) {
        return false;
    }
    made.file.Remove();
    return true;
}

}  // namespace celvix
