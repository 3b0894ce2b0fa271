#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/view/FitsWriter.h"

namespace celvix {

// The cell of a keyword row that holds a problem.
enum class FitsRowField { Keyword, Value, Type, Comment };

struct FitsRowProblem {
    FitsRowField field = FitsRowField::Value;
    std::string message;
};

// Why a user keyword row cannot go into a FITS header as it was typed, or nothing when it can.
// A row without a value is not written and has no problem. Keywords that the FITS standard
// reserves are refused where the program writes them itself or they need other keywords to be
// valid, and otherwise taken only with a value of their defined type and format. The writer
// leaves out every row with a problem; the FIT Header Editor flags it as it is entered.
std::optional<FitsRowProblem> CheckFitsKeywordRow(const FitsKeywordRow& row);

// The values of TINT, TDOUBLE and TLOGICAL rows, read the same in every locale: blanks around
// them and a leading "+" are allowed; a double is finite; a truth value is T, TRUE, Y, YES or 1,
// or F, FALSE, N, NO or 0, in any letter case.
std::optional<int> ParseFitsInteger(std::string_view text);
std::optional<double> ParseFitsDouble(std::string_view text);
std::optional<int> ParseFitsLogical(std::string_view text);

}  // namespace celvix
