#pragma once

// The string grid's files, free of Qt: comma-separated text, and the table file that keeps a
// grid's size, widths, heights and every cell with its colour and tick box.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace celvix::grid_files {

using CsvRows = std::vector<std::vector<std::string>>;

// Reads comma-separated text: a leading UTF-8 byte order mark is skipped; lines end in CRLF,
// LF or CR; a field in double quotes may hold commas, line ends and doubled quotes; a short line
// has just the fields it has. Stops after maxRows lines.
CsvRows ParseCsv(std::string_view text, size_t maxRows);

// One line per row, CRLF after each. A field is quoted when it holds a comma, a quote or a line
// end, or starts or ends with a blank, so that it reads back as it was.
std::string FormatCsv(const CsvRows& rows);

// What a table file may hold; anything else is refused as corrupt.
struct TableFileLimits {
    int columns = 0;  // exactly this many
    int maxRows = 0;  // rows below the heading row
    size_t maxCellBytes = 0;
};

struct TableFileCell {
    std::string text;                // UTF-8
    std::optional<uint32_t> colour;  // 0xRRGGBB
    std::optional<bool> checkBox;    // the tick box and its state, when the cell has one
    bool operator==(const TableFileCell&) const = default;
};

struct TableFileContent {
    int columns = 0;
    int rows = 0;  // the heading row included
    std::vector<uint16_t> columnWidths;
    std::vector<uint16_t> rowHeights;
    std::vector<TableFileCell> cells;  // row after row
    bool operator==(const TableFileContent&) const = default;
};

// The largest table file read or written over; a bigger one is not a table of ours.
inline constexpr size_t kMaxTableFileBytes = 1 << 20;

std::string EncodeTableFile(const TableFileContent& content);
// The content, or the reason the bytes are not a table file within the limits.
std::variant<TableFileContent, std::string> DecodeTableFile(std::string_view bytes,
                                                            const TableFileLimits& limits);

}  // namespace celvix::grid_files
