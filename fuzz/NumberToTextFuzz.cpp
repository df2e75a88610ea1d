// Number to text against the general format written out from printf's 15 significant digits, then the text read
// back. Eight bytes are the double, a ninth picks the decimal separator.
#include <locale.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "rtl/Exception.h"
#include "rtl/FloatConvert.h"
#include "rtl/NumberFormat.h"

namespace {

constexpr std::array<std::string_view, 3> separators = {",", ".", "\xD9\xAB"};

struct Decimal {
    std::string digits;  // significant digits, no trailing zeros
    int exponent = 0;    // of the first digit
    bool negative = false;
};

// The value rounded to 15 significant digits by printf, which rounds the exact binary value, ties to even.
Decimal roundedTo15Digits(double value) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.14e", value);
    const std::string text = buffer.data();  // "-d.dddddddddddddde+XX"
    Decimal decimal;
    std::size_t at = 0;
    if (text[at] == '-') {
        decimal.negative = true;
        ++at;
    }
    const std::size_t e = text.find('e');
    for (std::size_t i = at; i < e; ++i) {
        if (text[i] != '.') {
            decimal.digits.push_back(text[i]);
        }
    }
    decimal.exponent = std::atoi(text.c_str() + e + 1);
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') {
        decimal.digits.pop_back();
    }
    return decimal;
}

// The general format, step by step as the program's number format describes it.
std::string generalFormat(const Decimal& decimal, std::string_view separator) {
    std::string text = decimal.negative ? "-" : "";
    const int digitCount = static_cast<int>(decimal.digits.size());
    if (decimal.exponent >= -4 && decimal.exponent <= 14) {
        if (decimal.exponent < 0) {
            text += "0";
            text += separator;
            text += std::string(static_cast<std::size_t>(-decimal.exponent - 1), '0');
            text += decimal.digits;
        } else {
            const int whole = decimal.exponent + 1;
            text += decimal.digits.substr(0, static_cast<std::size_t>(std::min(whole, digitCount)));
            if (whole > digitCount) {
                text += std::string(static_cast<std::size_t>(whole - digitCount), '0');
            } else if (whole < digitCount) {
                text += separator;
                text += decimal.digits.substr(static_cast<std::size_t>(whole));
            }
        }
        return text;
    }
    text += decimal.digits.front();
    if (digitCount > 1) {
        text += separator;
        text += decimal.digits.substr(1);
    }
    text += "E";
    text += std::to_string(decimal.exponent);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) {
        return 0;
    }
    double value = 0.0;
    std::memcpy(&value, data, sizeof value);
    const std::string_view separator = separators[size > sizeof value ? data[sizeof value] % separators.size() : 0];
    rtl::setDecimalSeparator(std::string(separator));

    if (!std::isfinite(value)) {
        try {
            static_cast<void>(rtl::floatToStr(value));
            fuzz::report("a value that is not finite was written");
        } catch (const rtl::EOverflow&) {
        }
        return 0;
    }
    const std::string text = rtl::floatToStr(value);
    if (value == 0.0) {
        if (text != "0") {
            fuzz::report("zero is not written \"0\"");
        }
        return 0;
    }
    const Decimal decimal = roundedTo15Digits(value);
    if (text != generalFormat(decimal, separator)) {
        fuzz::report("the text differs from the general format of printf's 15 digits");
    }

    // Read back, the text gives the double nearest to its 15 digits, or overflows where they exceed the range.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.14e", value);
    const double nearest = strtod_l(buffer.data(), nullptr, cLocale);
    try {
        const double readBack = rtl::strToFloat(text);
        if (std::isinf(nearest) || std::memcmp(&readBack, &nearest, sizeof nearest) != 0) {
            fuzz::report("the text does not read back as its 15 digits");
        }
    } catch (const rtl::EOverflow&) {
        if (!std::isinf(nearest)) {
            fuzz::report("the text overflows on reading back");
        }
    } catch (const rtl::EConvertError&) {
        fuzz::report("the text written does not read back");
    }
    return 0;
}
