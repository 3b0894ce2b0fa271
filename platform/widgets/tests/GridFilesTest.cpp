/*
 * Tests the text and binary grid formats without any widget. ParseCsv is checked on line endings,
 * quoting, blanks, row limits and bytes that are not text, and FormatCsv must write what ParseCsv
 * reads back unchanged. The table file must round-trip a small table exactly, and DecodeTableFile
 * must return a reason string instead of content for any file that is foreign, truncated, damaged
 * or beyond the limits.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/widgets/GridFiles.h"

namespace celvix::grid_files {
namespace {

TEST(Csv, ReadsAnyFileItIsGiven) {
    struct Case {
        const char* what;
        std::string text;
        size_t maxRows;
        CsvRows expected;
    };
    // Quotes open a quoted field only at its start; inside one, a doubled quote is one quote and
    // line ends are text. Fields and lines are never trimmed, and a BOM is dropped.
    const Case cases[] = {
        {"byte order mark and CRLF",
         "\xEF\xBB\xBFKeyWords,Value\r\nOBJECT,M31\r\n",
         60,
         {{"KeyWords", "Value"}, {"OBJECT", "M31"}}},
        {"LF and a last line without its end", "a,b\nc,d", 60, {{"a", "b"}, {"c", "d"}}},
        {"lone CR", "a\rb\r", 60, {{"a"}, {"b"}}},
        {"quoted commas, doubled quotes and a line end",
         "\"M31, the \"\"big\"\" one\",\"two\r\nlines\"\r\n",
         60,
         {{"M31, the \"big\" one", "two\r\nlines"}}},
        {"blanks kept", " lead,trail ,\" both \"\n", 60, {{" lead", "trail ", " both "}}},
        {"short and empty lines", "a,b,c,d\nx\n\n,\n", 60, {{"a", "b", "c", "d"}, {"x"}, {""}, {"", ""}}},
        {"stops after the most rows", "1\n2\n3\n4\n", 2, {{"1"}, {"2"}}},
        {"empty file", "", 60, {}},
        {"a quote that never closes takes the rest", "a,\"b\nc", 60, {{"a", "b\nc"}}},
        {"text after a closing quote stays", "\"ab\"cd,e\n", 60, {{"abcd", "e"}}},
        {"a quote inside a bare field is text", "a\"b,c\n", 60, {{"a\"b", "c"}}},
        {"bytes that are not text",
         std::string("\x00\xFF,\x80\n", 5),
         60,
         {{std::string("\x00\xFF", 2), "\x80"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trace names the failing case, since all cases share one assertion.
        EXPECT_EQ(ParseCsv(c.text, c.maxRows), c.expected);
    }
}

TEST(Csv, WritesWhatReadsBackAsItWas) {
    const CsvRows rows = {
        {"KeyWords", "Value", "DataType", "Description"},
        {"OBJECT", "M31, the \"big\" one", "TSTRING", " leading blank"},
        {"SITENAME", "trailing blank ", "", "two\nlines"},
        {"", "", "", ""},
        {"AUTHOR", "Zoë", "TSTRING", "a,\"b\"\r\n"},
    };
    // The rows include commas, quotes, blanks at both ends, line ends, an empty row and non-ASCII
    // text, so the round trip exercises every quoting rule.
    const std::string text = FormatCsv(rows);
    EXPECT_EQ(ParseCsv(text, 60), rows);
    // Plain fields stay bare; the others are quoted with their quotes doubled; CRLF after each line.
    EXPECT_EQ(FormatCsv({{"a", "b,c", "say \"hi\"", " x"}, {"", ""}}),
              "a,\"b,c\",\"say \"\"hi\"\"\",\" x\"\r\n,\r\n");
}

// Cells run row by row, three to a row with row 0 the heading, so cells[4] is column 1 of row 1
// and cells[8] column 2 of row 2. Each cell holds text, a colour value and a tick-box state, where
// {} leaves the default.
TableFileContent SmallTable() {
    TableFileContent content;
    content.columns = 3;
    content.rows = 3;
    content.columnWidths = {20, 35, 70};
    content.rowHeights = {24, 22, 22};
    content.cells = {
        {"", {}, {}},  {"Use", {}, {}},       {"ExpTime(s)", {}, {}},
        {"1", {}, {}}, {"", 0x503200, true},  {"0.5", 0x503200, {}},
        {"2", {}, {}}, {"", 0x141414, false}, {"曝光", 0x141414, {}},
    };
    return content;
}

// The cases below show what each limit does: 4 columns are refused against 3, 1001 rows against
// 999, and a 65-byte cell against 64.
constexpr TableFileLimits kLimits{3, 999, 64};

TEST(TableFile, KeepsSizeWidthsHeightsTextsColoursAndTickBoxes) {
    const TableFileContent table = SmallTable();
    auto decoded = DecodeTableFile(EncodeTableFile(table), kLimits);
    ASSERT_TRUE(std::holds_alternative<TableFileContent>(decoded)) << std::get<std::string>(decoded);
    EXPECT_EQ(std::get<TableFileContent>(decoded), table);
}

TEST(TableFile, RefusesWhatIsNotATableWithinTheLimits) {
    const std::string good = EncodeTableFile(SmallTable());
    // Overwrites bytes of a good encoding in place; the offsets used place the format number at 8,
    // the column count at 10, the row count at 12 and a cell's flags at 26, as little-endian
    // 16-bit values where two bytes are given.
    auto with = [&](size_t offset, std::string bytes) {
        std::string changed = good;
        changed.replace(offset, bytes.size(), bytes);
        return changed;
    };
    TableFileContent tooManyRows = SmallTable();
    // The expected reason reads 1000 rows, one fewer than this row count, against the limit of
    // 999.
    tooManyRows.rows = 1001;
    tooManyRows.rowHeights.assign(1001, 22);
    tooManyRows.cells.resize(3 * 1001);
    TableFileContent longCell = SmallTable();
    longCell.cells[4].text = std::string(65, 'x');
    TableFileContent wide = SmallTable();
    wide.columnWidths[1] = 60000;

    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"empty", "", "not a table file"},
        {"another file", "KeyWords,Value\r\n", "not a table file"},
        {"a later version", with(8, std::string("\x02\x00", 2)), "format 2"},
        {"other columns", with(10, std::string("\x04\x00", 2)), "4 columns instead of 3"},
        {"no rows at all", with(12, std::string("\x00\x00", 2)), "it has no rows"},
        {"too many rows", EncodeTableFile(tooManyRows), "1000 rows; at most 999"},
        {"a long cell", EncodeTableFile(longCell), "65 bytes"},
        {"a silly width", EncodeTableFile(wide), "60000 pixels wide"},
        {"bytes after the table", good + "x", "after the table"},
        {"unknown cell flags", with(26, "\x40"), "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = DecodeTableFile(c.bytes, kLimits);
        ASSERT_TRUE(std::holds_alternative<std::string>(decoded));
        EXPECT_NE(std::get<std::string>(decoded).find(c.reason), std::string::npos)
            << std::get<std::string>(decoded);
    }
    // Cut anywhere, it is refused.
    for (size_t length = 0; length < good.size(); ++length) {
        EXPECT_TRUE(std::holds_alternative<std::string>(DecodeTableFile(good.substr(0, length), kLimits)))
            << length;
    }
    // A cell whose text is not UTF-8.
    TableFileContent broken = SmallTable();
    // Two bytes that are not valid UTF-8; the encoder writes them as given, and only the decoder
    // refuses them.
    broken.cells[8].text = "\xE6\x9B";
    auto decoded = DecodeTableFile(EncodeTableFile(broken), kLimits);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded));
    EXPECT_NE(std::get<std::string>(decoded).find("text is damaged"), std::string::npos);
}

}  // namespace
}  // namespace celvix::grid_files
