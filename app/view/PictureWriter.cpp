#include "app/view/PictureWriter.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace celvix {

namespace {

constexpr size_t kBmpHeaderBytes = 54;

ImageSaveResult Failure(const std::string& fileName, const std::string& why) {
    ImageSaveResult result;
    result.fileName = fileName;
    result.message = "The file " + fileName + " could not be written: " + why;
    return result;
}

// Drops whatever a failed write left behind.
ImageSaveResult FailureRemovingFile(const std::string& fileName, const std::string& why) {
    std::error_code ignored;
    std::filesystem::remove(fileName, ignored);
    return Failure(fileName, why);
}

std::string ErrnoText() {
    return std::strerror(errno);
}

bool PictureUsable(const PictureView& picture) {
    return picture.bytes != nullptr && picture.width > 0 && picture.height > 0 &&
           picture.stride >= size_t(picture.width) * 3;
}

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// libjpeg reports errors through a callback that must not return.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

void JpegWarningIgnored(j_common_ptr, int) {}

// Kept free of objects with destructors: a libjpeg error leaves through longjmp.
bool CompressJpeg(std::FILE* file, const PictureView& picture, int quality, char* message) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegWarningIgnored;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::memcpy(message, error.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = picture.order == PictureView::ChannelOrder::kBgr ? JCS_EXT_BGR : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.bytes + size_t(info.next_scanline) * picture.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

ImageSaveResult SaveBmp(const std::string& fileName, const PictureView& picture) {
    if (!PictureUsable(picture)) {
        return Failure(fileName, "there is no picture to save.");
    }
    const size_t width = size_t(picture.width);
    const size_t height = size_t(picture.height);
    const size_t rowBytes = (width * 3 + 3) / 4 * 4;
    const size_t fileBytes = kBmpHeaderBytes + rowBytes * height;
    if (fileBytes > std::numeric_limits<uint32_t>::max()) {
        return Failure(fileName, "the picture is too large for a BMP file.");
    }

    uint8_t header[kBmpHeaderBytes] = {'B', 'M'};
    PutLittleEndian(header + 2, static_cast<uint32_t>(fileBytes), 4);
    PutLittleEndian(header + 10, kBmpHeaderBytes, 4);
    PutLittleEndian(header + 14, 40, 4);  // information header size
    PutLittleEndian(header + 18, static_cast<uint32_t>(width), 4);
    PutLittleEndian(header + 22, static_cast<uint32_t>(height), 4);  // positive: bottom-up rows
    PutLittleEndian(header + 26, 1, 2);                              // planes
    PutLittleEndian(header + 28, 24, 2);                             // bits per pixel
    PutLittleEndian(header + 34, static_cast<uint32_t>(rowBytes * height), 4);

    FileHandle file(std::fopen(fileName.c_str(), "wb"));
    if (!file) {
        return Failure(fileName, ErrnoText() + ".");
    }
    bool written = std::fwrite(header, 1, sizeof header, file.get()) == sizeof header;
    std::vector<uint8_t> row(rowBytes, 0);
    for (size_t y = height; written && y-- > 0;) {
        const uint8_t* source = picture.bytes + y * picture.stride;
        if (picture.order == PictureView::ChannelOrder::kBgr) {
            std::memcpy(row.data(), source, width * 3);
        } else {
            for (size_t x = 0; x < width; ++x) {
                row[3 * x] = source[3 * x + 2];
                row[3 * x + 1] = source[3 * x + 1];
                row[3 * x + 2] = source[3 * x];
            }
        }
        written = std::fwrite(row.data(), 1, rowBytes, file.get()) == rowBytes;
    }
    const std::string writeError = ErrnoText();
    if (std::fclose(file.release()) != 0 || !written) {
        return FailureRemovingFile(fileName, (written ? ErrnoText() : writeError) + ".");
    }
    ImageSaveResult result;
    result.ok = true;
    result.fileName = fileName;
    return result;
}

ImageSaveResult SaveJpeg(const std::string& fileName, const PictureView& picture, int quality) {
    if (!PictureUsable(picture)) {
        return Failure(fileName, "there is no picture to save.");
    }
    FileHandle file(std::fopen(fileName.c_str(), "wb"));
    if (!file) {
        return Failure(fileName, ErrnoText() + ".");
    }
    char message[JMSG_LENGTH_MAX] = {};
    const bool compressed = CompressJpeg(file.get(), picture, quality, message);
    const bool flushed = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    const std::string writeError = ErrnoText();
    const bool closed = std::fclose(file.release()) == 0;
    if (!compressed) {
        return FailureRemovingFile(fileName, std::string(message) + ".");
    }
    if (!flushed || !closed) {
        return FailureRemovingFile(fileName, (flushed ? ErrnoText() : writeError) + ".");
    }
    ImageSaveResult result;
    result.ok = true;
    result.fileName = fileName;
    return result;
}

}  // namespace celvix
