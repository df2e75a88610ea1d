// Text to number against an independent reading: the grammar checked on its own, then the C library's correctly
// rounded strtod in the C locale on a normalised copy. The first byte picks the decimal separator.
#include <locale.h>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzTarget.h"
#include "rtl/Exception.h"
#include "rtl/FloatConvert.h"
#include "rtl/NumberFormat.h"

namespace {

// The Arabic decimal separator, which takes two bytes, a full stop and a comma, in this order so that a corpus
// file that starts with "," or "." reads under that separator ("-" picks the Arabic one).
constexpr std::array<std::string_view, 3> separators = {"\xD9\xAB", ".", ","};

bool allDigits(std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The text in the form strtod reads in the C locale, or nothing where the grammar refuses it:
// blanks, sign, digits with at most one separator (at least one of the two), an exponent, blanks.
std::optional<std::string> normalised(std::string_view text, std::string_view separator) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string result;
    if (text.front() == '+' || text.front() == '-') {
        result.push_back(text.front());
        text.remove_prefix(1);
    }
    const std::size_t exponentAt = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, exponentAt);
    const std::size_t separatorAt = mantissa.find(separator);
    const std::string_view whole = mantissa.substr(0, separatorAt);
    const std::string_view fraction =
        separatorAt == std::string_view::npos ? std::string_view() : mantissa.substr(separatorAt + separator.size());
    if (mantissa.empty() || !allDigits(whole) || !allDigits(fraction)) {
        return std::nullopt;
    }
    result += whole.empty() ? "0" : std::string(whole);
    result += ".";
    result += fraction.empty() ? "0" : std::string(fraction);
    if (exponentAt != std::string_view::npos) {
        std::string_view exponent = text.substr(exponentAt + 1);
        result.push_back('e');
        if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
            result.push_back(exponent.front());
            exponent.remove_prefix(1);
        }
        if (exponent.empty() || !allDigits(exponent)) {
            return std::nullopt;
        }
        result += exponent;
    }
    return result;
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view separator = separators[data[0] % separators.size()];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    rtl::setDecimalSeparator(std::string(separator));

    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::optional<std::string> reading = normalised(text, separator);
    double expected = 0.0;
    if (reading) {
        expected = strtod_l(reading->c_str(), nullptr, cLocale);
    }
    try {
        const double value = rtl::strToFloat(text);
        if (!reading) {
            fuzz::report("a text outside the grammar converted");
        }
        if (std::isinf(expected)) {
            fuzz::report("a value beyond the double range converted");
        }
        if (!sameBits(value, expected)) {
            fuzz::report("the value differs from strtod's");
        }
    } catch (const rtl::EOverflow&) {
        if (!reading || !std::isinf(expected)) {
            fuzz::report("overflow for a text that strtod reads as finite, or outside the grammar");
        }
    } catch (const rtl::EConvertError& error) {
        if (reading) {
            fuzz::report("a text of the grammar refused");
        }
        if (error.message() != "'" + std::string(text) + "' is not a valid floating point value") {
            fuzz::report("the message does not quote the whole text");
        }
    }
    return 0;
}
