// The user's number format: the one place that holds the decimal separator.
#pragma once

#include <string>

namespace rtl {

// The separator is a UTF-8 string because some locales use a non-ASCII one.
[[nodiscard]] const std::string& decimalSeparator();
void setDecimalSeparator(std::string separator);

}  // namespace rtl
