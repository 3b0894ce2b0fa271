/*
 * Reads saved FITS and JPEG files back through CFITSIO and libjpeg so tests can check what the
 * writers produced. ReadFits returns the image size, type, pixels and the header cards that follow
 * BSCALE, with quotes stripped from string values, and FitsContent then looks those cards up by
 * name. DecodeJpeg returns the decoded RGB pixels together with the coding flags and two
 * quantisation values. LittleEndianAt reads small integers from raw file bytes.
 */
#pragma once

// Readers that open saved image files the way other tools would, for the tests of the writers
// and of the save commands. Link CFITSIO and libjpeg.

#include <fitsio.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace celvix::test {

struct FitsCard {
    std::string name;
    std::string value;  // strings without quotes and padding
    char type = 0;      // 'C' string, 'I' integer, 'F' float, 'L' logical
    std::string comment;
};

struct FitsContent {
    long width = 0;
    long height = 0;
    int bitpix = 0;
    int equivalentType = 0;  // BITPIX with BZERO and BSCALE applied
    std::vector<uint16_t> pixels;
    std::vector<FitsCard> cards;  // every card after the library's own (after BSCALE)

    // Linear scan: among duplicate names the first card wins, and nullptr comes back when none
    // matches.
    const FitsCard* Find(const std::string& name) const {
        for (const FitsCard& card : cards) {
            if (card.name == name) {
                return &card;
            }
        }
        return nullptr;
    }
    std::optional<std::string> Keyword(const std::string& name) const {
        const FitsCard* card = Find(name);
        return card != nullptr ? std::optional<std::string>(card->value) : std::nullopt;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const FitsCard& card : cards) {
            names.push_back(card.name);
        }
        return names;
    }
};

// Only a value starting with a quote is changed: both end characters go, then trailing blanks, so
// 'ABC  ' becomes ABC, and an all-blank value becomes empty because find_last_not_of returns npos
// and npos + 1 is 0.
inline std::string UnquotedFitsValue(std::string value) {
    if (value.size() >= 2 && value.front() == '\'') {
        value = value.substr(1, value.size() - 2);
        value.erase(value.find_last_not_of(' ') + 1);
    }
    return value;
}

// Reads a FITS file back with the library; nothing when the library cannot read it.
inline std::optional<FitsContent> ReadFits(const std::string& path) {
    fitsfile* file = nullptr;
    int status = 0;
    if (fits_open_diskfile(&file, path.c_str(), READONLY, &status) != 0) {
        return std::nullopt;
    }
    FitsContent content;
    // CFITSIO routines do nothing while status is nonzero, so the single check after closing
    // covers every step.
    int naxis = 0;
    long axes[2] = {0, 0};
    fits_get_img_param(file, 2, &content.bitpix, &naxis, axes, &status);
    fits_get_img_equivtype(file, &content.equivalentType, &status);
    content.width = axes[0];
    content.height = axes[1];
    // Only the first two axes are read; pixels are requested as unsigned 16-bit, so the library
    // applies BZERO and BSCALE.
    content.pixels.resize(size_t(axes[0]) * size_t(axes[1]));
    int anyNull = 0;
    fits_read_img(file, TUSHORT, 1, LONGLONG(content.pixels.size()), nullptr, content.pixels.data(), &anyNull,
                  &status);
    int count = 0;
    fits_get_hdrspace(file, &count, nullptr, &status);
    // Cards up to and including BSCALE are skipped; a file without BSCALE yields no cards.
    bool libraryCards = true;
    for (int i = 1; i <= count && status == 0; ++i) {
        char record[FLEN_CARD], name[FLEN_KEYWORD], value[FLEN_VALUE], comment[FLEN_COMMENT];
        int length = 0;
        fits_read_record(file, i, record, &status);
        fits_get_keyname(record, name, &length, &status);
        fits_parse_value(record, value, comment, &status);
        if (!libraryCards) {
            FitsCard card{name, UnquotedFitsValue(value), 0, comment};
            // Cards without a value, such as comment cards, keep type 0.
            if (value[0] != '\0') {
                fits_get_keytype(value, &card.type, &status);
            }
            content.cards.push_back(card);
        }
        if (std::string(name) == "BSCALE") {
            libraryCards = false;
        }
    }
    fits_close_file(file, &status);
    // Any error in the steps above leaves status nonzero, and then nothing is returned.
    if (status != 0) {
        return std::nullopt;
    }
    return content;
}

inline uint32_t LittleEndianAt(const std::vector<unsigned char>& bytes, size_t at, int count) {
    uint32_t value = 0;
    // Highest byte first, shifting left each time: bytes 0x34 0x12 with count 2 give 0x1234; a
    // count up to 4 fits the result.
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + size_t(i)];
    }
    return value;
}

struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    // Both flags start true, so a file that could not be opened never passes a check that they are
    // false; its sizes stay zero.
    bool progressive = true;
    bool arithmetic = true;
    unsigned lumaFirst = 0;  // first and last entry of the luminance table
    unsigned lumaLast = 0;
    std::vector<uint8_t> rgb;
};

inline DecodedJpeg DecodeJpeg(const std::string& path) {
    DecodedJpeg decoded;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return decoded;
    }
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // libjpeg's standard error manager ends the process on a fatal error, so a file that opens but
    // cannot be decoded stops the test run.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    decoded.progressive = info.progressive_mode;
    decoded.arithmetic = info.arith_code;
    decoded.components = info.num_components;
    // Table slot 0 is read after the header, once the file's tables are loaded.
    decoded.lumaFirst = info.quant_tbl_ptrs[0]->quantval[0];
    decoded.lumaLast = info.quant_tbl_ptrs[0]->quantval[63];
    // Set before jpeg_start_decompress so the output has three bytes per pixel, matching the
    // buffer size below.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    decoded.width = int(info.output_width);
    decoded.height = int(info.output_height);
    decoded.rgb.resize(size_t(decoded.width) * size_t(decoded.height) * 3);
    while (info.output_scanline < info.output_height) {
        // Each scanline is written straight into its own row of the buffer.
        JSAMPROW row = decoded.rgb.data() + size_t(info.output_scanline) * size_t(decoded.width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return decoded;
}

}  // namespace celvix::test
