#pragma once
// Number texts of Common for the user interface: grouped whole numbers, numbers scaled to
// the large-number units of the current language (1.2K, 1.2万), the alphabetic ladder of
// thousands (1.5 K, 3.25 AB), byte sizes (1.5 MB) and English ordinal suffixes.
// Numbers are written with the en-US rules ("," groups, "." decimals); the language
// ("sp" swaps the group separator, and picks the unit table) is the one that
// LocalizationText reports. Main thread; the tables are constant.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Qvn::Common {

// One unit of a language's ladder: from a decimal text of `digit` characters on, the
// number is divided by 10^(digit - 1) and `desc` appended.
struct IntUnitMapingInfo {
    int digit = 0;
    std::string desc;
};

// Language code -> units ascending by digit.
const std::map<std::string, std::vector<IntUnitMapingInfo>, std::less<>>& IntUnitMaping();
// Entry i names 1000^i: "", "K", "M", "B", "T", then "AA" .. "EZ".
const std::array<std::string, 135>& NumSpecification();
// Entry i names 1024^i: "bytes", "KB" .. "YB".
const std::array<std::string, 9>& SizeSuffixes();

// "N0" text; in "sp" every ',' becomes '.'.
std::string FormatNumberThousands(int num);
std::string FormatNumberThousands(int64_t num);
// Every run of decimal digits replaced by its grouped text. A run that is not a signed
// 64-bit number (too long, or digits other than 0-9) is left as it is.
std::string FormatNumberThousandsWithTxt(std::string_view txt);

// Scaled to the current language's units ("1.2K"); shorter numbers grouped. A language
// without a table uses "en" and logs a warning.
std::string FormatNumber(int num, int precision = 1);
std::string FormatNumber(int64_t num, int precision = 1, bool roundUp = false);
// Grouped up to threshold, above it the alphabetic ladder ("1.5 M"). Throws
// std::out_of_range for a number above the threshold that is below 1, infinite or NaN.
std::string FormatNumber(double num, double threshold = 100000);
// FormatNumber(num) above sepNum, else the grouped text.
std::string FormatNumberWithSep(int64_t num, int64_t sepNum = 1000000);
// "st", "nd", "rd" or "th"; "" below 1.
std::string GetPositionSuffix(int rank);
// "1.5 KB": switches unit at 1000 while dividing by 1024. Negative sizes are written with
// one decimal. Throws std::out_of_range for decimalPlaces outside 0..28.
std::string ToSizeSuffix(int64_t v, int decimalPlaces = 1);

// The scaling step of FormatNumber (no warning for a language without a table).
std::string ParseIntUnit(int64_t val, int precision = 1, bool roundUp = false);

}  // namespace Qvn::Common
