#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/view/FrameBuffer.h"
#include "app/view/ImageSaveResult.h"

namespace celvix {

// One row of the FIT Header Editor's grid: keyword, value, data type text ("TSTRING", "TINT",
// "TDOUBLE", "TLOGICAL") and comment, as the user left them.
struct FitsKeywordRow {
    std::string keyword;
    std::string value;
    std::string type;
    std::string comment;
};

inline constexpr const char* kRenameWarningPrefix = "Warn:File exist.Automatic Rename ";
inline constexpr const char* kBrokenFrameText = "The last frame did not arrive whole and is not saved.";

// Why the frame in the buffer may not be saved: there is none, it is still coming in, or it did
// not arrive whole. Nothing when it may.
std::optional<std::string> FrameSaveProblem(const FrameBuffer& frame);

// Writes the frame as a 16-bit FITS image with the eight capture keywords, from the values its
// record took at its start: its Camera is the model that took it, whichever is selected now. A
// FITS file is never overwritten: it is made new, and where anything has the name (a file, a
// link, a pipe, a folder) under the next free one, "-2" going in front of the first "." of the
// file-name part (at its end when it has none). It is written through that one open file, and a
// failed save removes that file alone.
ImageSaveResult SaveFits(const std::string& fileName, const FrameBuffer& frame);

// Writes the capture frame with the user's keyword rows (grid order, from the first row below
// the headings) before the capture keywords; with imageAreaOnly, only the frame's image area.
ImageSaveResult SaveFitsWithHeader(const std::string& fileName, const FrameBuffer& frame, bool imageAreaOnly,
                                   const std::vector<FitsKeywordRow>& userRows);

// True when a small FITS file could be written at path + ".ZEV"; the probe is removed again.
// Anything already at the probe's name is left alone and answers false.
bool CanWriteFile(const std::string& path);

}  // namespace celvix
