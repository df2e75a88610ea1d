// Text to number and number to text under the user's decimal separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

// A number of the texts' grammar, +-0.digits x 10^exponent: the digits without leading or trailing zeros (none for a
// zero), the exponent saturated far beyond any double's.
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};

// The number a text of the grammar stands for, under the user's decimal separator; throws EConvertError for a text
// outside the grammar.
[[nodiscard]] DecimalNumber readDecimal(std::string_view text);

// Throws EConvertError for a text outside the grammar, EOverflow beyond the double range;
// a value too small for a double underflows silently to a denormal or zero.
[[nodiscard]] double strToFloat(std::string_view text);

// The general format with 15 significant digits.
[[nodiscard]] std::string floatToStr(double value);

}  // namespace rtl
