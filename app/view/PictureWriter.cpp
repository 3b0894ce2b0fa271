/*
 * Turns a picture of three-byte pixels into a BMP or JPEG image in memory, then hands the bytes to
 * files::ReplaceFile. Both savers first reject a picture without bytes, size or a wide enough
 * stride. Every failure goes through Failure, so the result's message always starts with the same
 * line. JPEG errors come back from libjpeg by a longjmp into CompressJpeg.
 */
#include "app/view/PictureWriter.h"

// jpeglib.h needs FILE and size_t declared first.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include <jpeglib.h>

#include "platform/files/UserFiles.h"

namespace celvix {

namespace {

// A 14-byte file header followed by a 40-byte information header. No palette follows, so the
// pixels start at this offset.
constexpr size_t kBmpHeaderBytes = 54;

// ok stays false; the file name is kept so the message box can name the file that was not written.
ImageSaveResult Failure(const std::string& fileName, const std::string& why) {
    ImageSaveResult result;
    result.fileName = fileName;
    result.message = "The picture could not be saved.\n" + why;
    return result;
}

// Replaces a file of the same name as every file of the user's is replaced: a failed write
// leaves the earlier picture as it was.
ImageSaveResult WriteFile(const std::string& fileName, std::string_view bytes) {
    std::string error;
    if (!files::ReplaceFile(fileName, bytes, error)) {
        return Failure(fileName, error + ".");
    }
    ImageSaveResult result;
    result.ok = true;
    result.fileName = fileName;
    return result;
}

bool PictureUsable(const PictureView& picture) {
    return picture.bytes != nullptr && picture.width > 0 && picture.height > 0 &&
           picture.stride >= size_t(picture.width) * 3;
}

// Writes value's low byte first. It is used with 2 or 4 bytes, so higher bytes are dropped by the
// shift and cast.
void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The memory libjpeg compresses into (its own allocation).
struct JpegMemory {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    // Frees the buffer libjpeg allocated, after a success or after a failed compression alike.
    ~JpegMemory() { std::free(bytes); }
};

// libjpeg reports errors through a callback that must not return.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Formats libjpeg's message into the error record, then jumps back to the setjmp in CompressJpeg.
// Control never returns into libjpeg.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

void JpegWarningIgnored(j_common_ptr, int) {}

// Kept free of objects with destructors: a libjpeg error leaves through longjmp. The memory it
// compresses into belongs to the caller, so nothing here is lost by the jump.
bool CompressJpeg(JpegMemory& memory, const PictureView& picture, int quality, char* message) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegWarningIgnored;
    // setjmp returns nonzero only when JpegErrorExit jumps here. The compressor is then torn down
    // and its message copied out for the caller.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::memcpy(message, error.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &memory.bytes, &memory.size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = picture.order == PictureView::ChannelOrder::kBgr ? JCS_EXT_BGR : JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation tables within baseline JPEG limits.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is non-const, but libjpeg only reads the rows. Each row is found by stride, so
        // padded pictures work.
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
        return Failure(fileName, "There is no picture to save.");
    }
    const size_t width = size_t(picture.width);
    const size_t height = size_t(picture.height);
    // BMP rows are padded to a multiple of 4 bytes. For example, a width of 5 gives 15 bytes,
    // rounded up to 16.
    const size_t rowBytes = (width * 3 + 3) / 4 * 4;
    const size_t fileBytes = kBmpHeaderBytes + rowBytes * height;
    // The file-size field is 32 bits wide.
    if (fileBytes > std::numeric_limits<uint32_t>::max()) {
        return Failure(fileName, "The picture is too large for a BMP file.");
    }

    // The bytes not set below stay zero: no compression, no resolution and no palette.
    uint8_t header[kBmpHeaderBytes] = {'B', 'M'};
    PutLittleEndian(header + 2, static_cast<uint32_t>(fileBytes), 4);
    PutLittleEndian(header + 10, kBmpHeaderBytes, 4);
    PutLittleEndian(header + 14, 40, 4);  // information header size
    PutLittleEndian(header + 18, static_cast<uint32_t>(width), 4);
    PutLittleEndian(header + 22, static_cast<uint32_t>(height), 4);  // positive: bottom-up rows
    PutLittleEndian(header + 26, 1, 2);                              // planes
    PutLittleEndian(header + 28, 24, 2);                             // bits per pixel
    PutLittleEndian(header + 34, static_cast<uint32_t>(rowBytes * height), 4);

    // A zero-filled buffer, so row padding is written as zeros.
    std::string file(fileBytes, '\0');
    std::memcpy(file.data(), header, sizeof header);
    uint8_t* row = reinterpret_cast<uint8_t*>(file.data()) + kBmpHeaderBytes;
    // Rows are copied from the picture's last row to its first. Counting down with y-- > 0 stops
    // at row 0 without wrapping the unsigned index.
    for (size_t y = height; y-- > 0; row += rowBytes) {
        const uint8_t* source = picture.bytes + y * picture.stride;
        if (picture.order == PictureView::ChannelOrder::kBgr) {
            std::memcpy(row, source, width * 3);
        } else {
            for (size_t x = 0; x < width; ++x) {
                row[3 * x] = source[3 * x + 2];
                row[3 * x + 1] = source[3 * x + 1];
                row[3 * x + 2] = source[3 * x];
            }
        }
    }
    return WriteFile(fileName, file);
}

ImageSaveResult SaveJpeg(const std::string& fileName, const PictureView& picture, int quality) {
    if (!PictureUsable(picture)) {
        return Failure(fileName, "There is no picture to save.");
    }
    JpegMemory memory;
    char message[JMSG_LENGTH_MAX] = {};
    if (!CompressJpeg(memory, picture, quality, message)) {
        return Failure(fileName, std::string(message) + ".");
    }
    // Only memory.size bytes are written, the length libjpeg reported for the compressed image.
    return WriteFile(fileName, std::string_view(reinterpret_cast<const char*>(memory.bytes), memory.size));
}

}  // namespace celvix
