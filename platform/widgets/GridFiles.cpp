/*
 * Reads and writes the string grid's two file formats: comma-separated text, and a binary table
 * file made of a fixed mark, a version and little-endian fields. ParseCsv walks the text one
 * character at a time with a quoted flag. FormatCsv quotes only the fields NeedsQuotes picks, so
 * its output parses back to the same fields. EncodeTableFile writes the header, then the widths,
 * the heights and each cell's flags, colour and text. DecodeTableFile reads them back in that
 * order through Reader, which fails instead of reading past the end, and checks sizes, flags and
 * text against the limits and fixed bounds before keeping them.
 */
#include "platform/widgets/GridFiles.h"

namespace celvix::grid_files {
namespace {

// Skipped only at the start of CSV text; FormatCsv does not write it.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A field needs quotes when it holds a comma, a quote or a line end, which ParseCsv would split on
// or end the line at. It also needs them when it starts or ends with a space or tab. An empty
// field stays unquoted, so ",," reads back as empty fields.
bool NeedsQuotes(const std::string& field) {
    if (field.find_first_of(",\"\r\n") != std::string::npos) {
        return true;
    }
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !field.empty() && (blank(field.front()) || blank(field.back()));
}

// Table files: a mark with the format's version, then little-endian integers.
constexpr std::string_view kTableMark = "CVXTABLE";
// DecodeTableFile refuses any other version, so a change to the layout written below needs a new
// number.
constexpr uint16_t kTableVersion = 1;
// Cell flag bits, one byte per cell. kChecked is valid only together with kHasCheckBox, and any
// other set bit makes the cell damaged. Example: a ticked cell with no colour has flags 2 | 4 = 6.
constexpr uint8_t kHasColour = 1;
constexpr uint8_t kHasCheckBox = 2;
constexpr uint8_t kChecked = 4;
// Bounds in pixels for a stored column width and row height; a row height of 0 is also refused.
constexpr uint16_t kMaxColumnWidth = 2000;
constexpr uint16_t kMaxRowHeight = 500;

// Low byte first: 0x0102 is written as 0x02 then 0x01.
void PutU16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// A cursor over the bytes that follow the mark. A read fails, instead of reading past the end,
// when too few bytes remain, and the caller then stops decoding.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool U8(uint8_t& value) {
        // position_ never passes bytes_.size(), so this subtraction cannot wrap.
        if (bytes_.size() - position_ < 1) {
            return false;
        }
        value = static_cast<uint8_t>(bytes_[position_++]);
        return true;
    }
    bool U16(uint16_t& value) {
        uint8_t low = 0, high = 0;
        if (!U8(low) || !U8(high)) {
            return false;
        }
        // Example: low 0x34 and high 0x12 give 0x1234.
        value = static_cast<uint16_t>(low | (high << 8));
        return true;
    }
    bool Bytes(size_t count, std::string& out) {
        if (bytes_.size() - position_ < count) {
            return false;
        }
        out.assign(bytes_.substr(position_, count));
        position_ += count;
        return true;
    }
    // True only once every byte has been consumed; DecodeTableFile uses it to refuse trailing
    // bytes.
    bool AtEnd() const { return position_ == bytes_.size(); }

  private:
    std::string_view bytes_;
    size_t position_ = 0;
};

// Strict UTF-8 check. The lead byte sets the sequence length, and each following byte must be
// 10xxxxxx. The decoded value must not be overlong, must not exceed 0x10FFFF and must not be a
// surrogate.
bool ValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            // A continuation byte (10xxxxxx), or a byte of 0xF8 or above, cannot start a sequence.
            return false;
        }
        // A sequence cut off by the end of the text is refused.
        if (text.size() - i < length) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // The smallest value each length may encode, indexed by length; anything smaller is an
        // overlong form. Example: C0 80 decodes to 0, which is below 0x80, so it is refused.
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallest[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

// A quote opens a quoted field only as the field's first character; elsewhere it is kept as text.
// Reading stops after maxRows rows even if text remains. A last line without a line end still
// becomes a row, a trailing line end adds no empty row, and empty text gives no rows.
CsvRows ParseCsv(std::string_view text, size_t maxRows) {
    if (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(kUtf8Bom.size());
    }
    CsvRows rows;
    size_t i = 0;
    while (i < text.size() && rows.size() < maxRows) {
        // Every row starts with one empty field. So a blank line gives one empty field, and "a,"
        // gives "a" and "".
        std::vector<std::string> fields(1);
        bool quoted = false;
        bool lineEnded = false;
        while (i < text.size() && !lineEnded) {
            const char c = text[i];
            // Inside quotes, an unclosed quote takes the rest of the text, line ends included,
            // into the field. After the closing quote, later characters are appended to the same
            // field.
            if (quoted) {
                if (c == '"') {
                    // A doubled quote adds one quote; the second quote is skipped by this ++i and
                    // the one below.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        fields.back().push_back('"');
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    fields.back().push_back(c);
                }
                ++i;
                continue;
            }
            // Example: a"b stays as the text a"b, while "a,b" gives the single field a,b.
            if (c == '"' && fields.back().empty()) {
                quoted = true;
            } else if (c == ',') {
                fields.emplace_back();
            } else if (c == '\r' || c == '\n') {
                // CRLF counts as one line end; a lone CR or LF also ends the line.
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                    ++i;
                }
                lineEnded = true;
            } else {
                fields.back().push_back(c);
            }
            ++i;
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

// Fields are joined by commas and each row ends in CRLF. In a quoted field every inner quote is
// doubled: the field say "hi" is written as "say ""hi""".
std::string FormatCsv(const CsvRows& rows) {
    std::string out;
    for (const std::vector<std::string>& row : rows) {
        for (size_t column = 0; column < row.size(); ++column) {
            if (column > 0) {
                out.push_back(',');
            }
            const std::string& field = row[column];
            if (!NeedsQuotes(field)) {
                out += field;
                continue;
            }
            out.push_back('"');
            for (char c : field) {
                if (c == '"') {
                    out.push_back('"');
                }
                out.push_back(c);
            }
            out.push_back('"');
        }
        out += "\r\n";
    }
    return out;
}

// Layout: mark, version, column and row counts, one width per column, one height per row. Then,
// for each cell: a flags byte, three colour bytes when kHasColour is set, a 16-bit text length,
// and the text.
std::string EncodeTableFile(const TableFileContent& content) {
    std::string out(kTableMark);
    PutU16(out, kTableVersion);
    PutU16(out, static_cast<uint16_t>(content.columns));
    PutU16(out, static_cast<uint16_t>(content.rows));
    for (uint16_t width : content.columnWidths) {
        PutU16(out, width);
    }
    for (uint16_t height : content.rowHeights) {
        PutU16(out, height);
    }
    for (const TableFileCell& cell : content.cells) {
        uint8_t flags = 0;
        if (cell.colour) {
            flags |= kHasColour;
        }
        if (cell.checkBox) {
            flags |= kHasCheckBox;
            if (*cell.checkBox) {
                flags |= kChecked;
            }
        }
        out.push_back(static_cast<char>(flags));
        if (cell.colour) {
            // Written highest byte first from 0xRRGGBB: 0x112233 becomes 0x11, 0x22, 0x33.
            out.push_back(static_cast<char>((*cell.colour >> 16) & 0xFF));
            out.push_back(static_cast<char>((*cell.colour >> 8) & 0xFF));
            out.push_back(static_cast<char>(*cell.colour & 0xFF));
        }
        PutU16(out, static_cast<uint16_t>(cell.text.size()));
        out += cell.text;
    }
    return out;
}

// Decoding stops at the first failure. Each message completes a sentence about the file, for
// example "it has no rows".
std::variant<TableFileContent, std::string> DecodeTableFile(std::string_view bytes,
                                                            const TableFileLimits& limits) {
    if (!bytes.starts_with(kTableMark)) {
        return std::string("it is not a table file");
    }
    Reader in(bytes.substr(kTableMark.size()));
    uint16_t version = 0, columns = 0, rows = 0;
    if (!in.U16(version)) {
        return std::string("the file ends early");
    }
    if (version != kTableVersion) {
        return "it was written in table format " + std::to_string(version) +
               ", which this version cannot read";
    }
    if (!in.U16(columns) || !in.U16(rows)) {
        return std::string("the file ends early");
    }
    // The column count must match exactly, while the row count is only bounded.
    if (columns != limits.columns) {
        return "it has " + std::to_string(columns) + " columns instead of " + std::to_string(limits.columns);
    }
    if (rows == 0) {
        return std::string("it has no rows");
    }
    // rows includes the heading row, so the limit applies to rows - 1. With maxRows 100, up to 101
    // stored rows are accepted.
    if (rows - 1 > limits.maxRows) {
        return "it has " + std::to_string(rows - 1) + " rows; at most " + std::to_string(limits.maxRows) +
               " are allowed";
    }
    TableFileContent content;
    content.columns = columns;
    content.rows = rows;
    content.columnWidths.resize(columns);
    content.rowHeights.resize(rows);
    for (uint16_t& width : content.columnWidths) {
        if (!in.U16(width)) {
            return std::string("the file ends early");
        }
        if (width > kMaxColumnWidth) {
            return "a column is " + std::to_string(width) + " pixels wide";
        }
    }
    for (uint16_t& height : content.rowHeights) {
        if (!in.U16(height)) {
            return std::string("the file ends early");
        }
        if (height == 0 || height > kMaxRowHeight) {
            return "a row is " + std::to_string(height) + " pixels high";
        }
    }
    // Cells run row after row. Their count comes from the header checked above, so no cell count
    // is stored.
    content.cells.resize(size_t(columns) * rows);
    for (TableFileCell& cell : content.cells) {
        uint8_t flags = 0;
        if (!in.U8(flags)) {
            return std::string("the file ends early");
        }
        // Refuses unknown bits, and a tick without a tick box.
        if ((flags & ~(kHasColour | kHasCheckBox | kChecked)) != 0 ||
            ((flags & kChecked) != 0 && (flags & kHasCheckBox) == 0)) {
            return std::string("a cell is damaged");
        }
        if ((flags & kHasColour) != 0) {
            std::string rgb;
            if (!in.Bytes(3, rgb)) {
                return std::string("the file ends early");
            }
            // Rebuilds 0xRRGGBB in the byte order EncodeTableFile wrote.
            cell.colour =
                (uint32_t(uint8_t(rgb[0])) << 16) | (uint32_t(uint8_t(rgb[1])) << 8) | uint8_t(rgb[2]);
        }
        if ((flags & kHasCheckBox) != 0) {
            cell.checkBox = (flags & kChecked) != 0;
        }
        uint16_t length = 0;
        if (!in.U16(length)) {
            return std::string("the file ends early");
        }
        // The length is checked before the bytes are taken, so no cell's text exceeds
        // maxCellBytes.
        if (length > limits.maxCellBytes) {
            return "a cell holds " + std::to_string(length) + " bytes; at most " +
                   std::to_string(limits.maxCellBytes) + " are allowed";
        }
        if (!in.Bytes(length, cell.text)) {
            return std::string("the file ends early");
        }
        if (!ValidUtf8(cell.text)) {
            return std::string("a cell's text is damaged");
        }
    }
    // Bytes left after the last cell cause the whole file to be refused.
    if (!in.AtEnd()) {
        return std::string("there are bytes after the table");
    }
    return content;
}

}  // namespace celvix::grid_files
