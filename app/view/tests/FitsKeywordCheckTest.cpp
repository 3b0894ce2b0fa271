/*
 * Table-driven tests of CheckFitsKeywordRow, the check applied to one header row of keyword,
 * value, type text and comment. Each case expects either no problem, meaning the row can be stored
 * or is simply not written, or the field the problem must be reported against and a piece of text
 * its message must contain. ExpectCases runs a list of such cases. The three tests cover how a
 * value must look for each type, what a keyword may hold, and reserved keywords that are refused
 * or held to one type and format.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/view/FitsKeywordCheck.h"

namespace celvix {
namespace {

// The default empty `says` is found in any message, so a case that leaves it out checks only the
// field.
struct Case {
    FitsKeywordRow row;
    std::optional<FitsRowField> problem;  // where, or nothing when the row can be stored
    const char* says = "";                // a part of the message
};

void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.keyword + " = '" + c.row.value + "' " + c.row.type);
        const std::optional<FitsRowProblem> problem = CheckFitsKeywordRow(c.row);
        // Presence is asserted first, printing the unexpected message if one came back. Because
        // this is an ASSERT, a mismatch returns from ExpectCases, and the rest of that list is not
        // run.
        ASSERT_EQ(problem.has_value(), c.problem.has_value()) << (problem ? problem->message : "");
        if (problem) {
            EXPECT_EQ(problem->field, *c.problem);
            EXPECT_NE(problem->message.find(c.says), std::string::npos) << problem->message;
        }
    }
}

constexpr auto kKeyword = FitsRowField::Keyword;
constexpr auto kValue = FitsRowField::Value;
constexpr auto kType = FitsRowField::Type;
constexpr auto kComment = FitsRowField::Comment;

// Worked limits: a string value of 68 characters fits and 69 do not. 67 characters plus a quote
// also fail, since the quote is doubled in the card. 2147483648 is one past the largest 32-bit
// int. 1e3 is refused for TINT although it is a number. For TDOUBLE, a comma, NAN, inf and 1e400
// (which overflows a double) all fail. Type texts must match a listed name exactly, so lower case
// or empty is a type problem.
TEST(FitsKeywordCheck, ValuesAreStoredOnlyAsTyped) {
    ExpectCases({
        {{"OBJECT", "M31, the \"big\" one", "TSTRING", "name of observed object"}, {}},
        {{"OBJECT", "", "TSTRING", ""}, {}, ""},  // no value: not written, nothing to flag
        {{"", "value", "TSTRING", ""}, {}, ""},   // no keyword: the rows end here
        {{"OBJECT", "M\xC3\xBCnchen", "TSTRING", ""}, kValue, "ASCII"},
        {{"OBJECT", "a\tb", "TSTRING", ""}, kValue, "ASCII"},
        {{"OBSERVER", std::string(68, 'x'), "TSTRING", ""}, {}},
        {{"OBSERVER", std::string(69, 'x'), "TSTRING", ""}, kValue, "68"},
        {{"OBSERVER", std::string(67, 'x') + "'", "TSTRING", ""}, kValue, "68"},  // the quote doubles
        {{"SITENAME", "Mount Wilson", "TSTRING", "\xC2\xB0 north"}, kComment, "ASCII"},
        {{"EXPTIME", "30", "TINT", ""}, {}},
        {{"EXPTIME", " +30 ", "TINT", ""}, {}},
        {{"EXPTIME", "2147483648", "TINT", ""}, kValue, "whole number"},
        {{"EXPTIME", "1e3", "TINT", ""}, kValue, "whole number"},
        {{"FOCALLEN", "1200.25", "TDOUBLE", ""}, {}},
        {{"FOCALLEN", "-3.2e-4", "TDOUBLE", ""}, {}},
        {{"FOCALLEN", "12,5", "TDOUBLE", ""}, kValue, "number"},
        {{"FOCALLEN", "NAN", "TDOUBLE", ""}, kValue, "number"},
        {{"FOCALLEN", "inf", "TDOUBLE", ""}, kValue, "number"},
        {{"FOCALLEN", "1e400", "TDOUBLE", ""}, kValue, "number"},
        {{"FLAGGED", "yes", "TLOGICAL", ""}, {}},
        {{"FLAGGED", "maybe", "TLOGICAL", ""}, kValue, "truth value"},
        {{"PIXSIZE", "4.5", "tdouble", ""}, kType, "TSTRING, TINT, TDOUBLE"},
        {{"PIXSIZE", "4.5", "", ""}, kType, "TSTRING, TINT, TDOUBLE"},
    });
}

// Lower case and single inner blanks pass. An equals sign, a non-ASCII letter, a leading blank or
// two blanks together do not. The 19-character name needs a hierarchical card, so its string value
// may hold 47 characters, and 48 fail.
TEST(FitsKeywordCheck, KeywordsHoldOnlyWhatACardCanName) {
    ExpectCases({
        {{"Camera", "ZEV5", "TSTRING", ""}, {}},           // written in upper case
        {{"CDELTn", "1.5", "TDOUBLE", ""}, {}},            // not an axis number: a keyword of its own
        {{"Presion Time", "1-2-3-4", "TSTRING", ""}, {}},  // long or spaced: a hierarchical card
        {{"BAD=KEY", "1", "TSTRING", ""}, kKeyword, "letters, digits"},
        {{"K\xC3\x96LN", "1", "TSTRING", ""}, kKeyword, "letters, digits"},
        {{" OBJECT", "M31", "TSTRING", ""}, kKeyword, "letters, digits"},
        {{"TWO  BLANKS", "M31", "TSTRING", ""}, kKeyword, "letters, digits"},
        {{std::string(40, 'K'), "1", "TSTRING", ""}, kKeyword, "39"},
        // A hierarchical card leaves less room for the value.
        {{"VERYLONGKEYWORDNAME", std::string(47, 'x'), "TSTRING", ""}, {}},
        {{"VERYLONGKEYWORDNAME", std::string(48, 'x'), "TSTRING", ""}, kValue, "47"},
    });
}

// The refusals are grouped by the reason their message gives: structure (in any case, and whatever
// the type or value, as the two BLANK rows show), tables, computed sums, long texts, EQUINOX
// instead of EPOCH, and coordinate keywords that need a complete set. Accepted reserved keywords
// keep one type, though EQUINOX also takes TINT and HISTORY takes any type. Dates must be real ISO
// calendar dates, so 2024-02-29 passes while 2023-02-29, hour 25 and a bare fraction dot fail.
TEST(FitsKeywordCheck, ReservedKeywordsAreRefusedOrTakeTheirDefinedTypeAndFormat) {
    ExpectCases({
        // Written by the program from the image, or belonging to other kinds of data.
        {{"EXTEND", "T", "TLOGICAL", ""}, kKeyword, "structure"},
        {{"naxis1", "5", "TINT", ""}, kKeyword, "structure"},
        {{"BLANK", "x", "TSTRING", ""}, kKeyword, "structure"},
        {{"BLANK", "0", "TINT", ""}, kKeyword, "structure"},
        {{"BZERO", "0", "TINT", ""}, kKeyword, "structure"},
        {{"XTENSION", "IMAGE", "TSTRING", ""}, kKeyword, "structure"},
        {{"TFIELDS", "3", "TINT", ""}, kKeyword, "tables"},
        {{"THEAP", "3", "TINT", ""}, kKeyword, "tables"},
        {{"TFORM1", "1I", "TSTRING", ""}, kKeyword, "tables"},
        {{"PSCAL2", "1", "TDOUBLE", ""}, kKeyword, "tables"},
        {{"CHECKSUM", "abc", "TSTRING", ""}, kKeyword, "computed"},
        {{"DATASUM", "1", "TSTRING", ""}, kKeyword, "computed"},
        {{"CONTINUE", "x", "TSTRING", ""}, kKeyword, "long texts"},
        {{"EPOCH", "2000", "TDOUBLE", ""}, kKeyword, "EQUINOX"},
        {{"CRPIX1", "512", "TDOUBLE", ""}, kKeyword, "complete set"},
        {{"CD1_2A", "0.1", "TDOUBLE", ""}, kKeyword, "complete set"},
        {{"RADESYS", "ICRS", "TSTRING", ""}, kKeyword, "complete set"},
        // Taken with their type and format.
        {{"EQUINOX", "2000", "TDOUBLE", ""}, {}},
        {{"EQUINOX", "2000", "TINT", ""}, {}},
        {{"EQUINOX", "J2000", "TSTRING", ""}, kType, "TDOUBLE"},
        {{"EQUINOX", "J2000", "TDOUBLE", ""}, kValue, "number"},
        {{"EXTVER", "2", "TINT", ""}, {}},
        {{"EXTVER", "2", "TDOUBLE", ""}, kType, "TINT"},
        {{"OBJECT", "31", "TINT", ""}, kType, "TSTRING"},
        {{"TELESCOP", "5", "TDOUBLE", ""}, kType, "TSTRING"},
        {{"DATE-OBS", "2024-12-13", "TSTRING", ""}, {}},
        {{"DATE-OBS", "2024-12-13T21:30:00.25", "TSTRING", ""}, {}},
        {{"DATE-OBS", "2024-02-29", "TSTRING", ""}, {}},
        {{"DATE-OBS", "13/12/2024", "TSTRING", ""}, kValue, "2024-12-13"},
        {{"DATE-OBS", "2023-02-29", "TSTRING", ""}, kValue, "2024-12-13"},
        {{"DATE-OBS", "2024-13-01", "TSTRING", ""}, kValue, "2024-12-13"},
        {{"DATE", "2024-12-13T25:00:00", "TSTRING", ""}, kValue, "2024-12-13"},
        {{"DATE-END", "2024-12-13T21:30:00.", "TSTRING", ""}, kValue, "2024-12-13"},
        {{"DATE-OBS", "2024", "TINT", ""}, kType, "TSTRING"},
        {{"HISTORY", "flat-fielded", "TSTRING", ""}, {}},
        {{"HISTORY", "5", "TINT", ""}, {}},
    });
}

}  // namespace
}  // namespace celvix
