#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/view/ColourMap.h"

namespace celvix {

// A colour-map bitmap needs a row of 256 colours at this row, counted from the top.
inline constexpr int kColourMapRow = 3;
inline constexpr int kColourMapWidth = 256;
// The largest map file read: a map needs 256 x 4 pixels, a few kilobytes; this leaves room for
// any sensible bitmap and keeps a device or a runaway file from being read.
inline constexpr uint64_t kMaxColourMapBytes = 4 << 20;

// A colour map as read from its bitmap: the picture, and entry i the colour of its pixel
// (i, kColourMapRow).
struct ColourMapPicture {
    QImage picture;
    ColourMapTable table;
};

// What a map that is not there, or no usable bitmap, is said to be.
inline constexpr char kColourMapMissingOrTooSmall[] = "missing or too small";

// Reads a colour-map bitmap (BMP, whatever the case of its extension). Nothing when the file
// is not a regular file (a pipe, a device), cannot be read, is larger than kMaxColourMapBytes,
// cannot be read as a bitmap, is cut short, or is smaller than 256 x 4 pixels. Never waits.
// `reason`, when given, then says why: the file's refusal ("is not a regular file",
// "cannot be read (Permission denied)", "is larger than 4 MiB"), else
// kColourMapMissingOrTooSmall.
std::optional<ColourMapPicture> ReadColourMapFile(const QString& path, QString* reason = nullptr);

}  // namespace celvix
