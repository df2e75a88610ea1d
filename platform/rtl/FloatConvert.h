// Text to number and number to text under the user's decimal separator.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// Throws EConvertError for a text outside the grammar, EOverflow beyond the double range;
// a value too small for a double underflows silently to a denormal or zero.
[[nodiscard]] double strToFloat(std::string_view text);

// The general format with 15 significant digits.
[[nodiscard]] std::string floatToStr(double value);

}  // namespace rtl
