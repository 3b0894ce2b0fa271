#pragma once

#include <fitsio.h>

namespace celvix {

// Starts a new FITS file on `fd`, a file the program has just made and holds open: the library
// writes and reads it through that descriptor alone and never opens a name. Closing the FITS
// file leaves the descriptor open, for its owner to close or remove. Returns and sets *status as
// the library's calls do.
int CreateFitsOnDescriptor(fitsfile** file, int fd, int* status);

// The errno of the last write or read through a descriptor that failed on this thread since
// its FITS file was started; 0 when none did.
int FitsDescriptorError();

}  // namespace celvix
