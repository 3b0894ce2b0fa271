#pragma once

#include <string>

namespace celvix {

// The outcome of writing an image file. A failed write leaves no partial file behind; its
// message is meant for the "ERROR" box.
struct ImageSaveResult {
    bool ok = false;
    // The name actually written: a FITS file takes a free name when the chosen one exists.
    std::string fileName;
    // Status bar text when the chosen FITS name was taken and the file was renamed; else empty.
    std::string renameWarning;
    std::string message;
};

}  // namespace celvix
