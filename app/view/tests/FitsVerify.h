#pragma once

// Checks a saved FITS file as astronomers' tools would: with the standard's own verifier,
// fitsverify, when it is installed, and otherwise with the checks CFITSIO itself offers. Link
// CFITSIO.

#include <fitsio.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace celvix::test {

inline bool FitsverifyInstalled() {
    static const bool installed = std::system("command -v fitsverify >/dev/null 2>&1") == 0;
    return installed;
}

// Every card printable ASCII with a legal name, every value a valid literal, the image readable.
inline ::testing::AssertionResult CfitsioChecks(const std::string& path) {
    fitsfile* file = nullptr;
    int status = 0;
    if (fits_open_diskfile(&file, path.c_str(), READONLY, &status) != 0) {
        return ::testing::AssertionFailure() << path << " does not open: status " << status;
    }
    int count = 0;
    fits_get_hdrspace(file, &count, nullptr, &status);
    std::string problems;
    for (int i = 1; i <= count && status == 0; ++i) {
        char record[FLEN_CARD], value[FLEN_VALUE], comment[FLEN_COMMENT];
        fits_read_record(file, i, record, &status);
        int cardStatus = 0;
        fits_test_record(record, &cardStatus);
        fits_parse_value(record, value, comment, &cardStatus);
        char type = 0;
        if (cardStatus == 0 && value[0] != '\0') {
            fits_get_keytype(value, &type, &cardStatus);
        }
        if (cardStatus != 0) {
            problems += std::string("\n  ") + record;
            fits_clear_errmsg();
        }
    }
    long axes[2] = {0, 0};
    int naxis = 0, bitpix = 0;
    fits_get_img_param(file, 2, &bitpix, &naxis, axes, &status);
    std::string pixels(size_t(axes[0] * axes[1]) * 2, '\0');
    int anyNull = 0;
    fits_read_img(file, TUSHORT, 1, axes[0] * axes[1], nullptr, pixels.data(), &anyNull, &status);
    int closeStatus = 0;
    fits_close_file(file, &closeStatus);
    if (status != 0 || !problems.empty()) {
        return ::testing::AssertionFailure() << path << ": status " << status << problems;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult FitsFileVerifies(const std::string& path) {
    if (!FitsverifyInstalled()) {
        return CfitsioChecks(path);
    }
    // Our own temporary paths hold no quote.
    const std::string command = "fitsverify '" + path + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return ::testing::AssertionFailure() << "fitsverify could not be run";
    }
    std::string report;
    std::array<char, 512> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        report += chunk.data();
    }
    const int status = pclose(pipe);
    if (status != 0 || report.find("found 0 warning(s) and 0 error(s)") == std::string::npos) {
        return ::testing::AssertionFailure() << "fitsverify:\n" << report;
    }
    return CfitsioChecks(path);
}

}  // namespace celvix::test
