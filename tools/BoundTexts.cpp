// The bounds read one by one, so that an error says which.
#include "BoundTexts.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "ShownText.h"
#include "rtl/Exception.h"
#include "rtl/FloatConvert.h"

namespace tools {
namespace {

constexpr std::array<std::string_view, 4> boundNames{"PMIN", "PMAX", "QMIN", "QMAX"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The window's conversion reads a separator with no digit around it as zero; a bound given to a program is a
// number only if it has a digit before its exponent.
bool hasMantissaDigit(std::string_view text) {
    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    return std::any_of(mantissa.begin(), mantissa.end(), isDigit);
}

}  // namespace

engine::ViewWindow readBounds(const engine::BoundTexts& texts) {
    for (std::size_t index = 0; index < texts.size(); ++index) {
        const std::string prefix = std::string(boundNames.at(index)) + ": ";
        const std::string& text = texts.at(index);
        if (!hasMantissaDigit(text)) {
            throw RenderError(prefix + "'" + shownText(text) + "' is not a valid floating point value");
        }
        try {
            (void)rtl::strToFloat(text);
        } catch (const rtl::EOverflow&) {
            throw RenderError(prefix + "'" + shownText(text) +
                              "' is beyond the range of a double (floating point "
                              "overflow)");
        } catch (const rtl::EConvertError&) {
            throw RenderError(prefix + "'" + shownText(text) + "' is not a valid floating point value");
        }
    }
    return engine::readViewWindow(texts);
}

}  // namespace tools
