// Tests of strToFloat and floatToStr under comma, dot and a multi-byte decimal separator.
#include "rtl/Exception.h"
#include "rtl/FloatConvert.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "DecimalSeparatorGuard.h"

namespace {

using Limits = std::numeric_limits<double>;

struct Separator {
    std::string name;
    std::string current;
    std::string foreign;  // another locale's separator, never accepted
};

std::ostream& operator<<(std::ostream& os, const Separator& separator) {
    return os << '"' << separator.current << '"';
}

const std::vector<Separator> separators = {
    {"Comma", ",", "."}, {"Dot", ".", ","}, {"ArabicSeparator", "\xD9\xAB", "."},  // U+066B, two bytes in UTF-8
};

// Table texts are written for a comma locale: ',' stands for the current separator, '.' for a
// foreign one.
std::string localise(std::string_view text, const Separator& separator) {
    std::string result;
    for (const char c : text) {
        if (c == ',') {
            result += separator.current;
        } else if (c == '.') {
            result += separator.foreign;
        } else {
            result += c;
        }
    }
    return result;
}

// Keeps test listings readable when a text runs to thousands of characters.
std::string abbreviated(std::string_view text) {
    constexpr std::size_t shown = 40;
    if (text.size() <= shown) {
        return std::string(text);
    }
    return std::string(text.substr(0, shown)) + "... (" + std::to_string(text.size()) + " chars)";
}

std::string zeros(std::size_t count) {
    return std::string(count, '0');
}

std::string invalidMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid floating point value";
}

// 2^1024 - 2^970, the exact midpoint between DBL_MAX and the first value past it.
const std::string halfwayToInfinity =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775872070"
    "9633028641669288791094655554785194040263065748867150582068190890200070838367627385484581771153176447"
    "5730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904"
    "174497792";

// 2^-1075, the exact midpoint between zero and the smallest denormal (exponent E-324 left off).
const std::string halfwayToDenormal =
    "2,470328229206232720882843964341106861825299013071623822127928412503377536351043759326499181808179961898982"
    "8234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936"
    "5361525003193704576782492193656236698636584807570015857692699037063119282795585513329278343384093519780155"
    "3124659726357957462276646527282722005637400648549997709659947045402082816622623785739345073633900796776193"
    "0577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765"
    "3917113865916462395249126236538818796362393732804238910186723484976682350898633885879256283027559956575244"
    "555072551893136908362547791869486679949683240497058210285131854513962138377228261454376934125320985913276"
    "67236328125";

template <typename Case>
class SeparatorTest : public ::testing::TestWithParam<std::tuple<Case, Separator>> {
protected:
    [[nodiscard]] const Case& testCase() const { return std::get<0>(this->GetParam()); }
    [[nodiscard]] const Separator& separator() const { return std::get<1>(this->GetParam()); }

private:
    const DecimalSeparatorGuard separatorGuard_{separator().current};
};

template <typename Case>
auto overSeparators(const std::vector<Case>& cases) {
    return ::testing::Combine(::testing::ValuesIn(cases), ::testing::ValuesIn(separators));
}

template <typename Param>
std::string caseName(const ::testing::TestParamInfo<Param>& info) {
    return std::get<1>(info.param).name + "_" + std::to_string(info.index);
}

void expectSameDouble(double actual, double expected) {
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << "sign of " << actual;
}

// --- strToFloat: accepted texts -----------------------------------------------------------------

struct ValueCase {
    std::string text;
    double expected = 0.0;
};

std::ostream& operator<<(std::ostream& os, const ValueCase& c) {
    return os << '"' << abbreviated(c.text) << "\" -> " << c.expected;
}

using StrToFloatValueTest = SeparatorTest<ValueCase>;

TEST_P(StrToFloatValueTest, ConvertsToNearestDouble) {
    expectSameDouble(rtl::strToFloat(localise(testCase().text, separator())), testCase().expected);
}

const std::vector<ValueCase> grammarCases = {
    {"  -1,5  ", -1.5},
    {",", 0.0},
    {"-,", -0.0},
    {"+,", 0.0},
    {"1e-3", 0.001},
    {"1E-3", 0.001},
    {"+2", 2.0},
    {"-0", -0.0},
    {"5,", 5.0},
    {",5", 0.5},
    {"1E+2", 100.0},
    {"  7", 7.0},
    {"7   ", 7.0},
    {"0012,50", 12.5},
    {"-0,0001", -0.0001},
    {"-1,25e-2", -0.0125},
    {"12,34E+002", 1234.0},
    {",E5", 0.0},
    {"5,E1", 50.0},
    {",5e-1", 0.05},
    {"000000", 0.0},
    {"123456789", 123456789.0},
    {"1E0000000000000000000000000005", 1e5},
    {"1E-0000000000000000000000000005", 1e-5},
    {"0E99999999999999999999", 0.0},
    {"-0E99999999999999999999", -0.0},
};
INSTANTIATE_TEST_SUITE_P(Grammar, StrToFloatValueTest, overSeparators(grammarCases),
                         caseName<StrToFloatValueTest::ParamType>);

const std::vector<ValueCase> underflowCases = {
    {"1E-400", 0.0},
    {"-1E-400", -0.0},
    {"1E-324", 0.0},
    {"1E-99999999999999999999", 0.0},
    {"-1E-99999999999999999999", -0.0},
    {"4,9E-324", Limits::denorm_min()},
    {"-4,9E-324", -Limits::denorm_min()},
    {"2,4703282292062328E-324", Limits::denorm_min()},
    {"2,4703282292062327E-324", 0.0},
    {"-2,4703282292062327E-324", -0.0},
    {halfwayToDenormal + "E-324", 0.0},  // exact tie: to even, i.e. zero
    {halfwayToDenormal + "1E-324", Limits::denorm_min()},
    {"2,2250738585072011e-308", 0x0.fffffffffffffp-1022},
    {"2,2250738585072014E-308", Limits::min()},
};
INSTANTIATE_TEST_SUITE_P(Underflow, StrToFloatValueTest, overSeparators(underflowCases),
                         caseName<StrToFloatValueTest::ParamType>);

// 2^53 + 1 and 2^53 + 3 lie exactly halfway between doubles: ties go to even, anything above up.
const std::vector<ValueCase> roundingCases = {
    {"9007199254740993", 9007199254740992.0},
    {"9007199254740993,0000000000000000001", 9007199254740994.0},
    {"9007199254740995", 9007199254740996.0},
    {"9007199254740993," + zeros(1000), 9007199254740992.0},
    {"9007199254740993," + zeros(1000) + "1", 9007199254740994.0},
    {"9007199254740992," + std::string(1000, '9'), 9007199254740992.0},
    {"9007199254740993" + zeros(1000) + "E-1000", 9007199254740992.0},
    {"9007199254740993" + zeros(1000) + "1E-1001", 9007199254740994.0},
    {"0," + zeros(10000) + "1E10005", 10000.0},
    {"1" + zeros(10000) + "E-10000", 1.0},
    {"0," + zeros(99990) + "15E99991", 1.5},
    {"0,1", 0.1},
    {"1,7976931348623157e308", Limits::max()},
    {"1,7976931348623158e308", Limits::max()},
    {"-1,7976931348623158e308", -Limits::max()},
    {"1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781"
     "7154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586"
     "8508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184"
     "124858368",
     Limits::max()},
    {halfwayToInfinity.substr(0, halfwayToInfinity.size() - 1) + "1", Limits::max()},
};
INSTANTIATE_TEST_SUITE_P(Rounding, StrToFloatValueTest, overSeparators(roundingCases),
                         caseName<StrToFloatValueTest::ParamType>);

// --- strToFloat: rejected texts -----------------------------------------------------------------

using StrToFloatRejectTest = SeparatorTest<std::string>;

TEST_P(StrToFloatRejectTest, ThrowsConvertErrorQuotingWholeText) {
    const std::string text = localise(testCase(), separator());
    try {
        (void)rtl::strToFloat(text);
        ADD_FAILURE() << "accepted \"" << text << '"';
    } catch (const rtl::EConvertError& error) {
        EXPECT_EQ(error.message(), invalidMessage(text));
    }
}

const std::vector<std::string> rejectedTexts = {
    "",
    " ",
    "   ",
    "-",
    "+",
    "- 1",
    "--1",
    "+-1",
    "E5",
    "e5",
    "-E5",
    "1.5",
    "1,5.",
    "1 000",
    "1,2,3",
    ",,",
    "0x10",
    "inf",
    "-inf",
    "nan",
    "1e",
    "1e+",
    "1E-",
    "1 E5",
    "1E 5",
    "1E5,5",
    "1e5e5",
    // Beyond the double range, but not a number at all: the text is judged before the value.
    "1E400x",
    "1E400 x",
    "1f",
    "\t1",
    "1\t",
    "\n1",
    "1\n",
    std::string("1\0", 2),
    "\xD9\xA1",      // U+0661, the Arabic-Indic digit one
    "\xEF\xBC\x91",  // U+FF11, the full-width digit one
    "  abc ",
};
INSTANTIATE_TEST_SUITE_P(Texts, StrToFloatRejectTest, overSeparators(rejectedTexts),
                         caseName<StrToFloatRejectTest::ParamType>);

TEST(StrToFloatSeparatorTest, RejectsFirstByteOfMultiByteSeparator) {
    const DecimalSeparatorGuard arabic("\xD9\xAB");
    EXPECT_THROW((void)rtl::strToFloat("1\xD9"), rtl::EConvertError);
    EXPECT_THROW((void)rtl::strToFloat("1\xD9"
                                       "5"),
                 rtl::EConvertError);
    EXPECT_EQ(rtl::strToFloat("1\xD9\xAB"
                              "5"),
              1.5);
}

// --- strToFloat: overflow -----------------------------------------------------------------------

using StrToFloatOverflowTest = SeparatorTest<std::string>;

TEST_P(StrToFloatOverflowTest, ThrowsOverflow) {
    const std::string text = localise(testCase(), separator());
    try {
        (void)rtl::strToFloat(text);
        ADD_FAILURE() << "accepted \"" << abbreviated(text) << '"';
    } catch (const rtl::EOverflow& error) {
        EXPECT_EQ(error.message(), "Floating point overflow");
    }
}

const std::vector<std::string> overflowTexts = {
    "1E400",
    "-1e309",
    "  1E309  ",
    "10E308",
    "0,1E310",
    "1" + zeros(400),
    "-1" + zeros(400) + ",5",
    "1,7976931348623159e308",
    "-1,7976931348623159E308",
    halfwayToInfinity,  // exact tie: DBL_MAX is odd, so it rounds up to infinity
    "1E99999999999999999999",
    "0," + zeros(10000) + "1E10310",
};
INSTANTIATE_TEST_SUITE_P(Texts, StrToFloatOverflowTest, overSeparators(overflowTexts),
                         caseName<StrToFloatOverflowTest::ParamType>);

// --- floatToStr -----------------------------------------------------------------------------------

struct FormatCase {
    double value = 0.0;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) {
    return os << c.value << " -> \"" << c.expected << '"';
}

using FloatToStrTest = SeparatorTest<FormatCase>;

TEST_P(FloatToStrTest, WritesGeneralFormatWith15Digits) {
    EXPECT_EQ(rtl::floatToStr(testCase().value), localise(testCase().expected, separator()));
}

const std::vector<FormatCase> formatCases = {
    {0.0, "0"},
    {-0.0, "0"},
    {1.0, "1"},
    {-1.0, "-1"},
    {100.0, "100"},
    {0.5, "0,5"},
    {-0.6875, "-0,6875"},
    {0.1, "0,1"},
    {0.30000000000000004, "0,3"},
    {1.0 / 3.0, "0,333333333333333"},
    {2.0 / 3.0, "0,666666666666667"},
    {12345.678, "12345,678"},
    // Lower boundary: e = -4 is fixed, e = -5 scientific; the exponent counts after rounding.
    {0.0001, "0,0001"},
    {0.00012345, "0,00012345"},
    {-0.000999, "-0,000999"},
    {0.00001, "1E-5"},
    {0.000099999, "9,9999E-5"},
    {9.999999999999999e-5, "0,0001"},
    // Upper boundary: e = 14 is fixed, e = 15 scientific.
    {123456789012345.0, "123456789012345"},
    {100000000000000.0, "100000000000000"},
    {99999999999999.9, "99999999999999,9"},
    {99999999999999.98, "100000000000000"},
    {1e15, "1E15"},
    {999999999999999.5, "1E15"},
    {1234567890123456.0, "1,23456789012346E15"},
    {-1.5e15, "-1,5E15"},
    {1.5e20, "1,5E20"},
    {123456789012345678.0, "1,23456789012346E17"},
    {1e100, "1E100"},
    {1.23e-300, "1,23E-300"},
    {-2.5e-7, "-2,5E-7"},
    {Limits::max(), "1,79769313486232E308"},
    {Limits::min(), "2,2250738585072E-308"},
    {Limits::denorm_min(), "4,94065645841247E-324"},
    // Exact decimal ties at the 16th digit go to even, down and up.
    {100000000000000.5, "100000000000000"},
    {100000000000001.5, "100000000000002"},
    {10000000000000.25, "10000000000000,2"},
    {10000000000000.75, "10000000000000,8"},
    {1000000000000005.0, "1E15"},
    {1000000000000015.0, "1,00000000000002E15"},
    // Not a tie: the nearest double is 1.000000000000000444..., so it rounds down.
    {1.0000000000000005, "1"},
};
INSTANTIATE_TEST_SUITE_P(Values, FloatToStrTest, overSeparators(formatCases), caseName<FloatToStrTest::ParamType>);

TEST(FloatToStrNonFiniteTest, ThrowsOverflow) {
    for (const double value : {Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN()}) {
        EXPECT_THROW((void)rtl::floatToStr(value), rtl::EOverflow) << value;
    }
}

// DBL_MAX written with 15 digits lies beyond the midpoint to infinity, so it does not read back.
TEST(FloatToStrRangeTest, LargestDoubleWrittenDoesNotReadBack) {
    EXPECT_THROW((void)rtl::strToFloat(rtl::floatToStr(Limits::max())), rtl::EOverflow);
}

// --- round trip -----------------------------------------------------------------------------------

class RoundTripTest : public ::testing::TestWithParam<Separator> {
private:
    const DecimalSeparatorGuard separatorGuard_{GetParam().current};
};

// The value rounded to 15 significant digits by the C library (C locale), read back exactly;
// nullopt when that rounding lands beyond the double range.
std::optional<double> roundedTo15Digits(double value) {
    std::array<char, 64> buffer{};
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.14e", value);
    double result = 0.0;
    const auto [end, error] = std::from_chars(buffer.data(), buffer.data() + length, result);
    if (error == std::errc::result_out_of_range) {
        return std::nullopt;
    }
    return result;
}

::testing::AssertionResult roundTrips(double value) {
    const std::optional<double> expected = roundedTo15Digits(value);
    const std::string text = rtl::floatToStr(value);
    try {
        const double actual = rtl::strToFloat(text);
        if (expected && actual == *expected) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << std::hexfloat << value << " -> \"" << text << "\" -> " << actual;
    } catch (const rtl::EOverflow&) {
        if (!expected) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << std::hexfloat << value << " -> \"" << text << "\" overflows";
    }
}

TEST_P(RoundTripTest, RandomDoublesComeBackRoundedTo15Digits) {
    std::mt19937_64 generator(20240613);
    std::uniform_real_distribution<double> small(-10.0, 10.0);
    constexpr int count = 100000;
    for (int i = 0; i < count; ++i) {
        double anyDouble = 0.0;
        do {
            anyDouble = std::bit_cast<double>(generator());
        } while (!std::isfinite(anyDouble));
        ASSERT_TRUE(roundTrips(anyDouble));
        ASSERT_TRUE(roundTrips(small(generator)));
    }
}

std::string separatorName(const ::testing::TestParamInfo<Separator>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Separators, RoundTripTest, ::testing::ValuesIn(separators), separatorName);

}  // namespace
