/*
 * Decides whether a user's keyword row can go into a FITS header as typed, and reads the values of
 * TINT, TDOUBLE and TLOGICAL rows. CheckFitsKeywordRow runs its checks in a fixed order: keyword
 * syntax, the reserved-name table, the data type, the value's characters, length and form, then
 * the comment. It returns the first problem found, together with its cell. Each reserved-name
 * entry pairs a stem with a pattern for what may follow it, so one entry covers a family such as
 * NAXIS1, NAXIS2 and so on. The writer uses the same Parse functions.
 */
#include "app/view/FitsKeywordCheck.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace celvix {

namespace {

// The program keeps a row's keyword in a 40-byte buffer.
constexpr size_t kKeywordBytes = 39;
// A string value of a standard keyword fills columns 11 to 80 of its card, quotes included.
constexpr size_t kStandardStringRoom = 68;
// A long or spaced keyword is written as "HIERARCH name = 'value'".
constexpr size_t kHierarchOverhead = 14;

// The first six classes are refused outright, the next four fix the data type a value must have,
// and Free leaves the row to the general checks.
enum class Rule {
    Structural,
    Table,
    Checksum,
    Continuation,
    Deprecated,
    WorldCoordinates,
    String,
    Integer,
    Float,
    Date,
    Free
};

// How a reserved name goes on after its stem: n is a number from 1, a trailing letter names an
// alternative coordinate description.
enum class Tail {
    None,          // the stem alone
    Number,        // NAXISn
    NumberLetter,  // CRPIXn, CRPIXnA
    Letter,        // WCSNAME, WCSNAMEA
    PairLetter,    // CDi_j, CDi_jA
};

// A name belongs to an entry when it starts with the stem and the whole rest matches the tail.
struct ReservedName {
    std::string_view stem;
    Tail tail;
    Rule rule;
};

// Names as the library writes them: upper case.
constexpr ReservedName kReserved[] = {
    {"SIMPLE", Tail::None, Rule::Structural},
    {"BITPIX", Tail::None, Rule::Structural},
    {"NAXIS", Tail::None, Rule::Structural},
    {"NAXIS", Tail::Number, Rule::Structural},
    {"EXTEND", Tail::None, Rule::Structural},
    {"XTENSION", Tail::None, Rule::Structural},
    {"END", Tail::None, Rule::Structural},
    {"PCOUNT", Tail::None, Rule::Structural},
    {"GCOUNT", Tail::None, Rule::Structural},
    {"GROUPS", Tail::None, Rule::Structural},
    {"BZERO", Tail::None, Rule::Structural},
    {"BSCALE", Tail::None, Rule::Structural},
    {"BLANK", Tail::None, Rule::Structural},
    {"TFIELDS", Tail::None, Rule::Table},
    {"THEAP", Tail::None, Rule::Table},
    {"TBCOL", Tail::Number, Rule::Table},
    {"TFORM", Tail::Number, Rule::Table},
    {"TTYPE", Tail::Number, Rule::Table},
    {"TUNIT", Tail::Number, Rule::Table},
    {"TSCAL", Tail::Number, Rule::Table},
    {"TZERO", Tail::Number, Rule::Table},
    {"TNULL", Tail::Number, Rule::Table},
    {"TDISP", Tail::Number, Rule::Table},
    {"TDIM", Tail::Number, Rule::Table},
    {"TCTYP", Tail::Number, Rule::Table},
    {"TCUNI", Tail::Number, Rule::Table},
    {"TCRPX", Tail::Number, Rule::Table},
    {"TCRVL", Tail::Number, Rule::Table},
    {"TCDLT", Tail::Number, Rule::Table},
    {"TCROT", Tail::Number, Rule::Table},
    {"TDMAX", Tail::Number, Rule::Table},
    {"TDMIN", Tail::Number, Rule::Table},
    {"TLMAX", Tail::Number, Rule::Table},
    {"TLMIN", Tail::Number, Rule::Table},
    {"PTYPE", Tail::Number, Rule::Table},
    {"PSCAL", Tail::Number, Rule::Table},
    {"PZERO", Tail::Number, Rule::Table},
    {"CHECKSUM", Tail::None, Rule::Checksum},
    {"DATASUM", Tail::None, Rule::Checksum},
    {"CONTINUE", Tail::None, Rule::Continuation},
    {"LONGSTRN", Tail::None, Rule::Continuation},
    {"EPOCH", Tail::None, Rule::Deprecated},
    {"BLOCKED", Tail::None, Rule::Deprecated},
    {"WCSAXES", Tail::Letter, Rule::WorldCoordinates},
    {"CRPIX", Tail::NumberLetter, Rule::WorldCoordinates},
    {"CRVAL", Tail::NumberLetter, Rule::WorldCoordinates},
    {"CDELT", Tail::NumberLetter, Rule::WorldCoordinates},
    {"CTYPE", Tail::NumberLetter, Rule::WorldCoordinates},
    {"CUNIT", Tail::NumberLetter, Rule::WorldCoordinates},
    {"CRDER", Tail::NumberLetter, Rule::WorldCoordinates},
    {"CSYER", Tail::NumberLetter, Rule::WorldCoordinates},
    {"CNAME", Tail::NumberLetter, Rule::WorldCoordinates},
    {"CROTA", Tail::Number, Rule::WorldCoordinates},
    {"CD", Tail::PairLetter, Rule::WorldCoordinates},
    {"PC", Tail::PairLetter, Rule::WorldCoordinates},
    {"PV", Tail::PairLetter, Rule::WorldCoordinates},
    {"PS", Tail::PairLetter, Rule::WorldCoordinates},
    {"WCSNAME", Tail::Letter, Rule::WorldCoordinates},
    {"RADESYS", Tail::Letter, Rule::WorldCoordinates},
    {"SPECSYS", Tail::Letter, Rule::WorldCoordinates},
    {"SSYSOBS", Tail::Letter, Rule::WorldCoordinates},
    {"SSYSSRC", Tail::Letter, Rule::WorldCoordinates},
    {"RADECSYS", Tail::None, Rule::WorldCoordinates},
    {"AUTHOR", Tail::None, Rule::String},
    {"BUNIT", Tail::None, Rule::String},
    {"INSTRUME", Tail::None, Rule::String},
    {"OBJECT", Tail::None, Rule::String},
    {"OBSERVER", Tail::None, Rule::String},
    {"ORIGIN", Tail::None, Rule::String},
    {"REFERENC", Tail::None, Rule::String},
    {"TELESCOP", Tail::None, Rule::String},
    {"EXTNAME", Tail::None, Rule::String},
    {"EXTVER", Tail::None, Rule::Integer},
    {"EXTLEVEL", Tail::None, Rule::Integer},
    {"EQUINOX", Tail::None, Rule::Float},
    {"DATAMAX", Tail::None, Rule::Float},
    {"DATAMIN", Tail::None, Rule::Float},
    {"MJD-OBS", Tail::None, Rule::Float},
    {"MJD-AVG", Tail::None, Rule::Float},
    {"MJD-BEG", Tail::None, Rule::Float},
    {"MJD-END", Tail::None, Rule::Float},
    {"MJDREF", Tail::None, Rule::Float},
    {"OBSGEO-X", Tail::None, Rule::Float},
    {"OBSGEO-Y", Tail::None, Rule::Float},
    {"OBSGEO-Z", Tail::None, Rule::Float},
    {"LONPOLE", Tail::Letter, Rule::Float},
    {"LATPOLE", Tail::Letter, Rule::Float},
    {"RESTFRQ", Tail::None, Rule::Float},
    {"RESTFREQ", Tail::None, Rule::Float},
    {"RESTWAV", Tail::None, Rule::Float},
    {"VELOSYS", Tail::None, Rule::Float},
    {"ZSOURCE", Tail::None, Rule::Float},
    {"VELANGL", Tail::None, Rule::Float},
    {"DATE", Tail::None, Rule::Date},
    {"DATE-OBS", Tail::None, Rule::Date},
    {"DATE-BEG", Tail::None, Rule::Date},
    {"DATE-END", Tail::None, Rule::Date},
    {"DATE-AVG", Tail::None, Rule::Date},
    {"DATEREF", Tail::None, Rule::Date},
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Takes a number from 1 off the front of `text`.
bool TakeNumber(std::string_view& text) {
    // A leading zero fails, so "NAXIS12" matches NAXIS with a number while "NAXIS0" and "NAXIS01"
    // do not. On failure the text is left unchanged.
    size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits])) {
        ++digits;
    }
    if (digits == 0 || text[0] == '0') {
        return false;
    }
    text.remove_prefix(digits);
    return true;
}

// `rest` is the name after the stem. For CRPIX, "1" and "1A" match but "1AB" does not. For CD,
// "1_2" and "1_2A" match, while "12" and "1_" fail.
bool TailMatches(std::string_view rest, Tail tail) {
    auto letterOrNothing = [](std::string_view text) {
        return text.empty() || (text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z');
    };
    switch (tail) {
        case Tail::None:
            return rest.empty();
        case Tail::Number:
            return TakeNumber(rest) && rest.empty();
        case Tail::NumberLetter:
            return TakeNumber(rest) && letterOrNothing(rest);
        case Tail::Letter:
            return letterOrNothing(rest);
        case Tail::PairLetter:
            if (!TakeNumber(rest) || rest.empty() || rest[0] != '_') {
                return false;
            }
            rest.remove_prefix(1);
            return TakeNumber(rest) && letterOrNothing(rest);
    }
    return false;
}

// The first matching entry in table order wins. A stem that begins a longer name does no harm,
// because the tail must match the whole rest: "DATE-OBS" fails the DATE entry, whose tail is None,
// and is found at DATE-OBS. Expects the name in upper case.
Rule RuleOf(std::string_view upperName) {
    for (const ReservedName& name : kReserved) {
        if (upperName.starts_with(name.stem) && TailMatches(upperName.substr(name.stem.size()), name.tail)) {
            return name.rule;
        }
    }
    return Rule::Free;
}

// Changes only the ASCII letters a to z, so the result is the same in every locale.
std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// An all-blank text gives an empty view, which the parsers then refuse.
std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// from_chars does not take a leading '+', so one is dropped. "+-5" keeps its '+' and still fails,
// and a lone "+" is left to fail as well.
std::string_view WithoutPlus(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    return text;
}

// Tabs and the bytes of multi-byte characters fail: with a signed char those bytes are negative
// and fail the first test, and with an unsigned char they fail the second.
bool PrintableAscii(std::string_view text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// Letters, digits, "-" and "_", in words with single blanks between them.
bool ValidKeyword(std::string_view keyword) {
    // Lower case passes here; reserved names are matched after UpperAscii, so "naxis" is refused
    // like NAXIS.
    if (keyword.empty() || keyword.size() > kKeywordBytes || keyword.front() == ' ' ||
        keyword.back() == ' ' || keyword.find("  ") != std::string_view::npos) {
        return false;
    }
    for (char c : keyword) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '-' ||
                             c == '_' || c == ' ';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// "OBSERVER" keeps the standard form, while the nine-character "FOCALLEN1" and the spaced "SKY BG"
// take the long form.
bool Hierarch(std::string_view keyword) {
    return keyword.size() > 8 || keyword.find(' ') != std::string_view::npos;
}

// ValidKeyword caps names at 39 bytes, so the long-form room is at least 80 - 14 - 39 = 27 and
// cannot wrap below zero. A 13-character keyword leaves 53.
size_t StringRoom(std::string_view keyword) {
    return Hierarch(keyword) ? 80 - kHierarchOverhead - keyword.size() : kStandardStringRoom;
}

// A quote is doubled inside a FITS string, so "O'Neil" measures 7, not 6.
size_t QuotedLength(std::string_view value) {
    size_t length = value.size();
    for (char c : value) {
        length += c == '\'' ? 1 : 0;
    }
    return length;
}

// 2024 and 2000 are leap years; 1900 is not.
bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Reads `count` digits at `position` of `text` as a number.
std::optional<int> DigitsAt(std::string_view text, size_t position, size_t count) {
    // Fails when the digits run past the end or one is not 0 to 9. Callers read at most four
    // digits, so the value cannot overflow.
    if (position + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (size_t i = position; i < position + count; ++i) {
        if (!IsDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "2024-12-13" or "2024-12-13T21:30:00", seconds with a fraction if wanted.
bool IsoDate(std::string_view text) {
    // The day at 8 needs at least ten characters, so once all three parts are found, text[4] and
    // text[7] are inside the text.
    const auto year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
    if (!year || !month || !day || text[4] != '-' || text[7] != '-') {
        return false;
    }
    constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table gives February 29 days, and the leap test removes the 29th in other years:
    // "2023-02-29" fails, while "2024-02-29" passes.
    if (*month < 1 || *month > 12 || *day < 1 || *day > kDays[size_t(*month - 1)] ||
        (*month == 2 && *day == 29 && !LeapYear(*year))) {
        return false;
    }
    if (text.size() == 10) {
        return true;
    }
    // text[10] exists because the text is longer than ten. text[13] and text[16] are read only
    // after the seconds at 17 were found, so 19 characters are there by then. A second of 60 is
    // accepted.
    const auto hour = DigitsAt(text, 11, 2), minute = DigitsAt(text, 14, 2), second = DigitsAt(text, 17, 2);
    if (text[10] != 'T' || !hour || !minute || !second || text[13] != ':' || text[16] != ':' || *hour > 23 ||
        *minute > 59 || *second > 60) {
        return false;
    }
    // Only a fraction may follow the seconds: a '.' and at least one digit, as in "21:30:00.25". A
    // bare '.' or any other tail fails.
    std::string_view fraction = text.substr(19);
    if (fraction.empty()) {
        return true;
    }
    return fraction.size() > 1 && fraction[0] == '.' &&
           fraction.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

FitsRowProblem Problem(FitsRowField field, std::string message) {
    return FitsRowProblem{field, std::move(message)};
}

// Only the six refused classes give a problem here; String, Integer, Float, Date and Free fall to
// default and go on to the type checks.
std::optional<FitsRowProblem> RefusedKeyword(Rule rule, const std::string& name) {
    const std::string notWritten = " A value here is not written.";
    switch (rule) {
        case Rule::Structural:
            return Problem(
                FitsRowField::Keyword,
                name + " describes the file's structure, which the program writes itself." + notWritten);
        case Rule::Table:
            return Problem(FitsRowField::Keyword,
                           name + " belongs to tables or random groups, not to an image." + notWritten);
        case Rule::Checksum:
            return Problem(FitsRowField::Keyword, name + " is computed from the file's bytes." + notWritten);
        case Rule::Continuation:
            return Problem(FitsRowField::Keyword,
                           name + " continues long texts and takes no value of its own." + notWritten);
        case Rule::Deprecated:
            return Problem(FitsRowField::Keyword,
                           name + " is no longer allowed in FITS files" +
                               (name == "EPOCH" ? std::string("; give the year to EQUINOX instead.")
                                                : std::string(".")) +
                               notWritten);
        case Rule::WorldCoordinates:
            return Problem(
                FitsRowField::Keyword,
                name + " is one of the world coordinate keywords, which are valid only as a complete set." +
                    notWritten);
        default:
            return std::nullopt;
    }
}

// Checks only the data type of a reserved name; the value itself is checked afterwards by
// CheckFitsKeywordRow.
std::optional<FitsRowProblem> WrongType(Rule rule, const FitsKeywordRow& row, const std::string& name) {
    const std::string notWritten = "; this row is not written.";
    switch (rule) {
        case Rule::String:
            if (row.type != "TSTRING") {
                return Problem(FitsRowField::Type,
                               name + " holds a text: its data type is TSTRING" + notWritten);
            }
            break;
        case Rule::Date:
            if (row.type != "TSTRING") {
                return Problem(FitsRowField::Type,
                               name + " holds a date as text: its data type is TSTRING" + notWritten);
            }
            break;
        case Rule::Integer:
            if (row.type != "TINT") {
                return Problem(FitsRowField::Type,
                               name + " holds a whole number: its data type is TINT" + notWritten);
            }
            break;
        // TINT is accepted here as well as TDOUBLE, so EQUINOX typed as TINT with 2000 passes.
        case Rule::Float:
            if (row.type != "TDOUBLE" && row.type != "TINT") {
                return Problem(FitsRowField::Type,
                               name + " holds a number: its data type is TDOUBLE" + notWritten);
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace

// from_chars ignores the locale. A value beyond int's range sets an error, so "2147483648" gives
// nothing, and so does trailing text such as "12abc".
std::optional<int> ParseFitsInteger(std::string_view text) {
    text = WithoutPlus(Trimmed(text));
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseFitsDouble(std::string_view text) {
    text = WithoutPlus(Trimmed(text));
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which isfinite turns away. A value too large for a
    // double, such as "1e999", fails on the range error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParseFitsLogical(std::string_view text) {
    // Whole words are compared after trimming and upper-casing, so "yes" gives 1, while "yess" and
    // "T F" give nothing.
    const std::string word = UpperAscii(Trimmed(text));
    if (word == "T" || word == "TRUE" || word == "Y" || word == "YES" || word == "1") {
        return 1;
    }
    if (word == "F" || word == "FALSE" || word == "N" || word == "NO" || word == "0") {
        return 0;
    }
    return std::nullopt;
}

std::optional<FitsRowProblem> CheckFitsKeywordRow(const FitsKeywordRow& row) {
    // A row with no keyword or no value is never written, so it has nothing to report.
    if (row.keyword.empty() || row.value.empty()) {
        return std::nullopt;
    }
    if (!ValidKeyword(row.keyword)) {
        return Problem(FitsRowField::Keyword,
                       "A keyword holds only letters, digits, '-' and '_', with single blanks between words, "
                       "and at most 39 characters. This row is not written.");
    }
    // Upper case is used only for the table lookup and the messages; StringRoom below takes the
    // keyword as typed, which has the same length.
    const std::string name = UpperAscii(row.keyword);
    const Rule rule = RuleOf(name);
    if (std::optional<FitsRowProblem> refused = RefusedKeyword(rule, name)) {
        return refused;
    }
    // Checked after the reserved names, so a refused keyword is reported as such whatever type was
    // chosen.
    if (row.type != "TSTRING" && row.type != "TINT" && row.type != "TDOUBLE" && row.type != "TLOGICAL") {
        return Problem(
            FitsRowField::Type,
            "The data type is one of TSTRING, TINT, TDOUBLE and TLOGICAL. This row is not written.");
    }
    if (std::optional<FitsRowProblem> wrongType = WrongType(rule, row, name)) {
        return wrongType;
    }
    const std::string notWritten = " This value is not written.";
    if (row.type == "TSTRING") {
        if (!PrintableAscii(row.value)) {
            return Problem(FitsRowField::Value,
                           "A FITS header holds only plain ASCII characters (no accents, symbols or tabs)." +
                               notWritten);
        }
        const size_t room = StringRoom(row.keyword);
        // A standard keyword whose 67 characters include one quote measures 68 and fits; with two
        // quotes it measures 69 and is refused.
        if (QuotedLength(row.value) > room) {
            return Problem(FitsRowField::Value,
                           "At most " + std::to_string(room) +
                               " characters fit in this keyword's card (a ' counts twice)." + notWritten);
        }
        if (rule == Rule::Date && !IsoDate(row.value)) {
            return Problem(FitsRowField::Value,
                           name + " takes a date written as 2024-12-13 or 2024-12-13T21:30:00." + notWritten);
        }
    } else if (row.type == "TINT" && !ParseFitsInteger(row.value)) {
        return Problem(FitsRowField::Value,
                       "Not a whole number from -2147483648 to 2147483647." + notWritten);
    } else if (row.type == "TDOUBLE" && !ParseFitsDouble(row.value)) {
        return Problem(FitsRowField::Value, "Not a number such as 12.5 or -3.2e-4." + notWritten);
    } else if (row.type == "TLOGICAL" && !ParseFitsLogical(row.value)) {
        return Problem(FitsRowField::Value, "Not a truth value: T or F." + notWritten);
    }
    // The comment is checked only for its characters, after the value. Its length is not checked
    // here, since the writer cuts it.
    if (!PrintableAscii(row.comment)) {
        return Problem(FitsRowField::Comment,
                       "A FITS header holds only plain ASCII characters (no accents, symbols or tabs). This "
                       "row is not written.");
    }
    return std::nullopt;
}

}  // namespace celvix
