// Text to double and double to text under the user's decimal separator.
#include "rtl/FloatConvert.h"

#include "rtl/Exception.h"
#include "rtl/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

namespace rtl {
namespace {

// Exponents saturate here: far beyond any double, far inside int64 even after adding a text length.
constexpr std::int64_t exponentLimit = 100'000'000'000'000'000;

// Normalised values 0.d... × 10^e with e above this overflow, below this are zero; between them
// from_chars decides, boundaries included.
constexpr std::int64_t overflowExponent = 310;
constexpr std::int64_t underflowExponent = -330;

[[noreturn]] void throwInvalid(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

[[nodiscard]] bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

[[nodiscard]] double signedZero(bool negative) {
    return negative ? -0.0 : 0.0;
}

}  // namespace

// Hand-written front end: strtod and from_chars accept other texts (hex, inf, the C locale's point)
// and cannot take exponents of any length; from_chars does the correctly rounded conversion.
DecimalNumber readDecimal(std::string_view text) {
    const std::string& separator = decimalSeparator();
    std::size_t pos = 0;
    const auto atDigit = [&] { return pos < text.size() && isDigit(text[pos]); };
    const auto skipBlanks = [&] {
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
    };

    skipBlanks();
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }

    // The value is 0.<digits> × 10^pointExponent; leading zeros never enter digits.
    std::string digits;
    std::int64_t pointExponent = 0;
    bool hasMantissa = false;
    while (atDigit()) {
        hasMantissa = true;
        if (!digits.empty() || text[pos] != '0') {
            digits.push_back(text[pos]);
            ++pointExponent;
        }
        ++pos;
    }
    if (!separator.empty() && text.substr(pos).starts_with(separator)) {
        hasMantissa = true;
        pos += separator.size();
        while (atDigit()) {
            if (digits.empty() && text[pos] == '0') {
                --pointExponent;
            } else {
                digits.push_back(text[pos]);
            }
            ++pos;
        }
    }
    if (!hasMantissa) {
        throwInvalid(text);
    }

    std::int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negativeExponent = text[pos] == '-';
            ++pos;
        }
        if (!atDigit()) {
            throwInvalid(text);
        }
        while (atDigit()) {
            exponent = std::min(exponent * 10 + (text[pos] - '0'), exponentLimit);
            ++pos;
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    skipBlanks();
    if (pos != text.size()) {
        throwInvalid(text);
    }

    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
    }
    if (digits.empty()) {
        return DecimalNumber{negative, {}, 0};
    }
    return DecimalNumber{negative, digits, pointExponent + exponent};
}

double strToFloat(std::string_view text) {
    const DecimalNumber number = readDecimal(text);
    const bool negative = number.negative;
    const std::string& digits = number.digits;
    if (digits.empty()) {
        return signedZero(negative);
    }
    const std::int64_t decimalExponent = number.exponent;
    if (decimalExponent > overflowExponent) {
        throw EOverflow();
    }
    if (decimalExponent < underflowExponent) {
        return signedZero(negative);
    }

    const std::string normalised = "0." + digits + "e" + std::to_string(decimalExponent);
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(normalised.data(), normalised.data() + normalised.size(), magnitude);
    // from_chars reports overflow and total underflow alike; the exponent tells which it was.
    if (error == std::errc::result_out_of_range) {
        if (decimalExponent > 0) {
            throw EOverflow();
        }
        return signedZero(negative);
    }
    if (error != std::errc{} || end != normalised.data() + normalised.size()) {
        throwInvalid(text);
    }
    return negative ? -magnitude : magnitude;
}

// to_chars' general format with precision 15 is the %g rule we want (fixed for -4 <= e < 15,
// exponent taken after rounding, trailing zeros dropped); only the separator and the exponent's
// spelling ("e+20" -> "E20", "e-05" -> "E-5") are rewritten.
std::string floatToStr(double value) {
    // A non-finite value cannot be a stored bound.
    if (!std::isfinite(value)) {
        throw EOverflow();
    }
    if (value == 0.0) {
        return "0";
    }
    std::array<char, 32> buffer{};
    // to_chars rounds the exact binary value; exact decimal ties go to even, as printf does.
    const char* end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 15).ptr;
    const std::string_view plain(buffer.data(), static_cast<std::size_t>(end - buffer.data()));

    const std::size_t exponentPos = plain.find('e');
    const std::string_view mantissa = plain.substr(0, exponentPos);
    std::string result;
    const std::size_t pointPos = mantissa.find('.');
    result.append(mantissa.substr(0, pointPos));
    if (pointPos != std::string_view::npos) {
        result.append(decimalSeparator());
        result.append(mantissa.substr(pointPos + 1));
    }
    if (exponentPos != std::string_view::npos) {
        const bool negativeExponent = plain[exponentPos + 1] == '-';
        int exponent = 0;
        std::from_chars(plain.data() + exponentPos + 2, plain.data() + plain.size(), exponent);
        result.push_back('E');
        result.append(std::to_string(negativeExponent ? -exponent : exponent));
    }
    return result;
}

}  // namespace rtl
