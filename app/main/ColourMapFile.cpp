#include "app/main/ColourMapFile.h"

#include <QFile>
#include <cstdlib>

#include "platform/files/UserFiles.h"

namespace celvix {

namespace {

uint32_t LittleEndian(const QByteArray& bytes, qsizetype at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = (value << 8) | uint8_t(bytes[at + i]);
    }
    return value;
}

// True when the file holds every byte its header promises for the pixels of an uncompressed
// bitmap. The decoder takes a file cut short without complaint and leaves the missing rows
// undefined; compressed bitmaps are left to the decoder.
bool HoldsAllItsPixels(const QByteArray& file) {
    constexpr qsizetype kInfoHeaderEnd = 34;
    if (file.size() < kInfoHeaderEnd || LittleEndian(file, 14, 4) < 40) {
        return true;
    }
    const uint32_t compression = LittleEndian(file, 30, 4);
    if (compression != 0 && compression != 3 && compression != 6) {
        return true;
    }
    const int64_t width = int32_t(LittleEndian(file, 18, 4));
    const int64_t height = std::llabs(int32_t(LittleEndian(file, 22, 4)));
    const int64_t bitsPerPixel = LittleEndian(file, 28, 2);
    const int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return int64_t(LittleEndian(file, 10, 4)) + rowBytes * height <= int64_t(file.size());
}

}  // namespace

std::optional<ColourMapPicture> ReadColourMapFile(const QString& path, QString* reason) {
    // The maps are the program's own, found by their names.
    const files::ReadOutcome file = files::ReadRegularFile(QFile::encodeName(path).toStdString(),
                                                           kMaxColourMapBytes, files::FoundBy::kProgram);
    if (reason != nullptr) {
        *reason = file.status == files::ReadOutcome::Status::kRefused ? QString::fromLocal8Bit(file.reason)
                                                                      : kColourMapMissingOrTooSmall;
    }
    if (!file.Read()) {
        return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromRawData(file.bytes.data(), qsizetype(file.bytes.size()));
    ColourMapPicture map;
    // Read as a bitmap only: no other decoder sees the file.
    if (!HoldsAllItsPixels(bytes) || !map.picture.loadFromData(bytes, "BMP") ||
        map.picture.width() < kColourMapWidth || map.picture.height() <= kColourMapRow) {
        return std::nullopt;
    }
    for (int i = 0; i < kColourMapWidth; ++i) {
        const QRgb colour = map.picture.pixel(i, kColourMapRow);
        map.table[size_t(i)] = {uint8_t(qBlue(colour)), uint8_t(qGreen(colour)), uint8_t(qRed(colour))};
    }
    if (reason != nullptr) {
        reason->clear();
    }
    return map;
}

}  // namespace celvix
