// Reading and writing the view window through its four bound texts.
#include "engine/ViewWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "DecimalSeparatorGuard.h"
#include "rtl/Exception.h"

namespace {

// Writes a text given with "," in the separator under test.
[[nodiscard]] std::string localised(std::string text, const std::string& separator) {
    for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + 1)) {
        text.replace(at, 1, separator);
    }
    return text;
}

class ViewWindowTest : public ::testing::TestWithParam<std::string> {
protected:
    [[nodiscard]] std::string local(std::string text) const { return localised(std::move(text), GetParam()); }

private:
    const DecimalSeparatorGuard separator_{GetParam()};
};

TEST_P(ViewWindowTest, ReadsTheFourBoundsInOrder) {
    const engine::ViewWindow view = engine::readViewWindow({local("-1,5"), local("0,5"), "-1", local("  1,25 ")});
    EXPECT_EQ(view.pMin, -1.5);
    EXPECT_EQ(view.pMax, 0.5);
    EXPECT_EQ(view.qMin, -1.0);
    EXPECT_EQ(view.qMax, 1.25);
}

TEST_P(ViewWindowTest, WritesFifteenDigitTexts) {
    const engine::BoundTexts texts = engine::writeViewWindow({-0.75, 1.0 / 3.0, 0.00001, 1.5e20});
    EXPECT_EQ(texts[0], local("-0,75"));
    EXPECT_EQ(texts[1], local("0,333333333333333"));
    EXPECT_EQ(texts[2], "1E-5");
    EXPECT_EQ(texts[3], local("1,5E20"));
}

TEST_P(ViewWindowTest, AWrittenWindowReadsBackRoundedToFifteenDigits) {
    const engine::ViewWindow exact{0.1 + 0.2, -2.0 / 3.0, 1e-300, 123456789.123456789};
    const engine::ViewWindow back = engine::readViewWindow(engine::writeViewWindow(exact));
    EXPECT_EQ(back.pMin, 0.3);
    EXPECT_NE(back.pMin, exact.pMin);
    EXPECT_EQ(back.pMax, -0.666666666666667);
    EXPECT_EQ(back.qMin, 1e-300);
    EXPECT_EQ(back.qMax, 123456789.123457);
}

const auto separators = ::testing::Values(std::string(","), std::string("."));

std::string separatorName(const std::string& separator) {
    return separator == "," ? "Comma" : "FullStop";
}

INSTANTIATE_TEST_SUITE_P(Separators, ViewWindowTest, separators,
                         [](const auto& testCase) { return separatorName(testCase.param); });

struct FailingRead {
    const char* name;
    engine::BoundTexts texts;
    // The message of the error, quoting the text that fails.
    std::string message;
};

class ViewWindowFailureTest : public ::testing::TestWithParam<std::tuple<FailingRead, std::string>> {
private:
    const DecimalSeparatorGuard separator_{std::get<1>(GetParam())};
};

TEST_P(ViewWindowFailureTest, TheFirstTextInOrderThatFailsEndsTheRead) {
    const auto& [read, separator] = GetParam();
    engine::BoundTexts texts;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        texts[index] = localised(read.texts[index], separator);
    }
    try {
        (void)engine::readViewWindow(texts);
        FAIL() << "no error";
    } catch (const rtl::Exception& error) {
        EXPECT_EQ(error.message(), read.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ViewWindowFailureTest,
    ::testing::Combine(
        ::testing::Values(
            FailingRead{"PMinBeforePMax", {"abc", "xyz", "1", "1"}, "'abc' is not a valid floating point value"},
            FailingRead{"PMaxBeforeQMin", {"0", "bad", "1E400", "worse"}, "'bad' is not a valid floating point value"},
            FailingRead{"QMinBeforeQMax", {"0", "1", " q ", "1E400"}, "' q ' is not a valid floating point value"},
            FailingRead{"OverflowBeforeALaterBadText", {"-1,5", "1E400", "-1", "bad"}, "Floating point overflow"},
            FailingRead{"QMaxAlone", {"-1,5", "0,5", "-1", " 1 x"}, "' 1 x' is not a valid floating point value"}),
        separators),
    [](const auto& testCase) {
        return std::string(std::get<0>(testCase.param).name) + separatorName(std::get<1>(testCase.param));
    });

}  // namespace
