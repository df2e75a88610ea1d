// Reading and writing the view window through its four bound texts.
#include "engine/ViewWindow.h"

#include <gtest/gtest.h>

#include <string>

#include "rtl/Exception.h"
#include "rtl/NumberFormat.h"

namespace {

class ViewWindowTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { rtl::setDecimalSeparator(GetParam()); }
    void TearDown() override { rtl::setDecimalSeparator("."); }

    // Writes a text given with "," in the separator under test.
    [[nodiscard]] std::string local(std::string text) const {
        for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + 1)) {
            text.replace(at, 1, GetParam());
        }
        return text;
    }
};

TEST_P(ViewWindowTest, ReadsTheFourBoundsInOrder) {
    const engine::ViewWindow view = engine::readViewWindow({local("-1,5"), local("0,5"), "-1", local("  1,25 ")});
    EXPECT_EQ(view.pMin, -1.5);
    EXPECT_EQ(view.pMax, 0.5);
    EXPECT_EQ(view.qMin, -1.0);
    EXPECT_EQ(view.qMax, 1.25);
}

TEST_P(ViewWindowTest, TheFirstTextThatFailsEndsTheRead) {
    try {
        (void)engine::readViewWindow({"0", "bad", "1E400", "worse"});
        FAIL() << "no error";
    } catch (const rtl::EConvertError& error) {
        EXPECT_EQ(error.message(), "'bad' is not a valid floating point value");
    }
    EXPECT_THROW((void)engine::readViewWindow({"0", "1", "1E400", "worse"}), rtl::EOverflow);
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

INSTANTIATE_TEST_SUITE_P(Separators, ViewWindowTest, ::testing::Values(",", "."),
                         [](const auto& testCase) { return testCase.param == "," ? "Comma" : "FullStop"; });

}  // namespace
