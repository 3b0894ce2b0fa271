#pragma once

#include <QImage>
#include <QString>
#include <optional>

#include "app/view/ColourMap.h"

namespace celvix {

// A colour-map bitmap needs a row of 256 colours at this row, counted from the top.
inline constexpr int kColourMapRow = 3;
inline constexpr int kColourMapWidth = 256;

// A colour map as read from its bitmap: the picture, and entry i the colour of its pixel
// (i, kColourMapRow).
struct ColourMapPicture {
    QImage picture;
    ColourMapTable table;
};

// Reads a colour-map bitmap (BMP, whatever the case of its extension). Nothing when the file
// cannot be read as a bitmap, is cut short, or is smaller than 256 x 4 pixels.
std::optional<ColourMapPicture> ReadColourMapFile(const QString& path);

}  // namespace celvix
