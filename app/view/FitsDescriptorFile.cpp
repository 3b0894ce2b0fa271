/*
 * Lets the FITS library create a file on a descriptor that is already open, by adding an I/O
 * driver to the library's table. CreateFitsOnDescriptor registers the driver once, then creates
 * the file under a name made of the prefix and the descriptor's number. CreateOnDescriptor turns
 * that number back into the handle, and the library then seeks, reads, writes, sizes and truncates
 * through it. Each failing call keeps errno for FitsDescriptorError.
 */
#include "app/view/FitsDescriptorFile.h"

// The library's driver table; its header lacks C++ linkage.
extern "C" {
#include <fitsio2.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files/UserFiles.h"

namespace celvix {
namespace {

// A FITS "file name" of this driver is the number of an open descriptor. The library keeps the
// name's prefix; the driver's handle is the descriptor itself.
char kPrefix[] = "celvixfd://";

// Kept per thread, so one thread's failure never shows in another thread's save; it is reset by
// each CreateFitsOnDescriptor.
thread_local int lastError = 0;

// Stores errno before returning the library's status, so the caller can add the system's reason to
// the library's.
int Fail(int status) {
    lastError = errno;
    return status;
}

int Init() {
    return 0;
}

int Shutdown() {
    return 0;
}

int SetOptions(int) {
    return 0;
}

int GetOptions(int* options) {
    *options = 0;
    return 0;
}

int GetVersion(int* version) {
    *version = 1;
    return 0;
}

int CheckFile(char*, char*, char*) {
    return 0;
}

// Nothing is ever opened by a name.
int OpenByName(char*, int, int*) {
    return FILE_NOT_OPENED;
}

int RemoveByName(char*) {
    return FILE_NOT_OPENED;
}

// The name must be decimal digits only and must name an open descriptor: "7" gives handle 7, while
// "7x", "-1" or the number of a closed descriptor give FILE_NOT_CREATED.
int CreateOnDescriptor(char* name, int* handle) {
    const std::string_view text(name);
    int fd = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (error != std::errc() || end != text.data() + text.size() || fd < 0 || fcntl(fd, F_GETFD) < 0) {
        return FILE_NOT_CREATED;
    }
    *handle = fd;
    return 0;
}

int Truncate(int fd, LONGLONG size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : Fail(WRITE_ERROR);
}

// The descriptor is its owner's to close.
int CloseFile(int) {
    return 0;
}

int Size(int fd, LONGLONG* size) {
    struct stat file {};
    if (fstat(fd, &file) != 0) {
        return Fail(READ_ERROR);
    }
    *size = file.st_size;
    return 0;
}

int Flush(int) {
    return 0;
}

int Seek(int fd, LONGLONG offset) {
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0 ? 0 : Fail(SEEK_ERROR);
}

// Loops until every byte has arrived: a short read goes on from where it stopped, and an
// interrupted read is retried. An end of file before the count is reached returns END_OF_FILE.
int Read(int fd, void* buffer, long bytes) {
    auto* at = static_cast<char*>(buffer);
    for (long left = bytes; left > 0;) {
        const ssize_t got = read(fd, at, static_cast<size_t>(left));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return Fail(READ_ERROR);
        }
        if (got == 0) {
            return END_OF_FILE;
        }
        at += got;
        left -= got;
    }
    return 0;
}

// WriteAll returns an error number instead of setting errno, so it is put into errno here for Fail
// to record.
int Write(int fd, void* buffer, long bytes) {
    size_t written = 0;
    const int error = files::WriteAll(fd, std::string_view(static_cast<const char*>(buffer), size_t(bytes)),
                                      &::write, written);
    if (error != 0) {
        errno = error;
        return Fail(WRITE_ERROR);
    }
    return 0;
}

// The first attempt's status is cached, a failure included, so a failed registration is returned
// on every later call and never retried.
int RegisterDriver() {
    // Once per process: the library's table of drivers is its own global state.
    static const int status = [] {
        int registered = fits_init_cfitsio();
        if (registered == 0) {
            registered = fits_register_driver(kPrefix, Init, Shutdown, SetOptions, GetOptions, GetVersion,
                                              CheckFile, OpenByName, CreateOnDescriptor, Truncate, CloseFile,
                                              RemoveByName, Size, Flush, Seek, Read, Write);
        }
        return registered;
    }();
    return status;
}

}  // namespace

// Returns at once when *status is already nonzero, as the library's calls do, so calls can share
// one status.
int CreateFitsOnDescriptor(fitsfile** file, int fd, int* status) {
    if (*status != 0) {
        return *status;
    }
    lastError = 0;
    if (const int registered = RegisterDriver(); registered != 0) {
        return *status = registered;
    }
    const std::string name = kPrefix + std::to_string(fd);
    return fits_create_file(file, name.c_str(), status);
}

int FitsDescriptorError() {
    return lastError;
}

}  // namespace celvix
