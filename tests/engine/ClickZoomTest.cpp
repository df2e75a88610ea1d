// The click zoom: new bound texts from a press on the picture.
#include "engine/ClickZoom.h"

#include <gtest/gtest.h>

#include <string>

#include "DecimalSeparatorGuard.h"
#include "rtl/Exception.h"

namespace {

using engine::MouseButton;

const engine::BoundTexts initialTexts{"-1,5", "0,5", "-1", "1"};

// The texts are written with a decimal comma, as the window's initial ones.
class ClickZoomTest : public ::testing::Test {
private:
    const DecimalSeparatorGuard comma_{","};
};

struct ZoomCase {
    const char* name;
    MouseButton button;
    int x;
    int y;
    int width;
    int height;
    engine::BoundTexts expected;
};

class ZoomTableTest : public ClickZoomTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTableTest, RecentresOnThePressAndRescales) {
    const ZoomCase& zoom = GetParam();
    EXPECT_EQ(engine::zoomView(initialTexts, zoom.button, zoom.x, zoom.y, zoom.width, zoom.height), zoom.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, ZoomTableTest,
    ::testing::Values(
        ZoomCase{"LeftAtTheCentre", MouseButton::left, 250, 250, 500, 500, {"-0,75", "-0,25", "-0,25", "0,25"}},
        ZoomCase{"RightAtTheCentre", MouseButton::right, 250, 250, 500, 500, {"-2,5", "1,5", "-2", "2"}},
        ZoomCase{"MiddleAtTheCentre", MouseButton::middle, 250, 250, 500, 500, {"-2,5", "1,5", "-2", "2"}},
        ZoomCase{"LeftAtTheOrigin", MouseButton::left, 0, 0, 500, 500, {"-1,75", "-1,25", "-1,25", "-0,75"}},
        // The centre divides by the control's size, not by 499.
        ZoomCase{"LeftAtTheLastPixel", MouseButton::left, 499, 499, 500, 500, {"0,246", "0,746", "0,746", "1,246"}},
        ZoomCase{"LeftOnALargerControl", MouseButton::left, 500, 500, 1000, 1000, {"-0,75", "-0,25", "-0,25", "0,25"}},
        ZoomCase{"RightOnANonSquareControl", MouseButton::right, 100, 100, 400, 200, {"-3", "1", "-2", "2"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ClickZoomTest, ABadTextStopsTheZoomWithItsError) {
    try {
        (void)engine::zoomView({"-1,5", "0.5", "-1", "1"}, MouseButton::left, 250, 250, 500, 500);
        FAIL() << "no error";
    } catch (const rtl::EConvertError& error) {
        EXPECT_EQ(error.message(), "'0.5' is not a valid floating point value");
    }
}

TEST_F(ClickZoomTest, ADoublePressNarrowsTheWindowSixteenfold) {
    const engine::BoundTexts once = engine::zoomView(initialTexts, MouseButton::left, 250, 250, 500, 500);
    const engine::BoundTexts twice = engine::zoomView(once, MouseButton::left, 250, 250, 500, 500);
    EXPECT_EQ(twice, (engine::BoundTexts{"-0,5625", "-0,4375", "-0,0625", "0,0625"}));
}

TEST_F(ClickZoomTest, ZoomingOutOverflowsAfterAboutAThousandPresses) {
    engine::BoundTexts texts = initialTexts;
    int presses = 0;
    try {
        for (; presses < 2000; ++presses) {
            texts = engine::zoomView(texts, MouseButton::right, 250, 250, 500, 500);
        }
        FAIL() << "no overflow";
    } catch (const rtl::EOverflow& error) {
        EXPECT_EQ(error.message(), "Floating point overflow");
    }
    EXPECT_GT(presses, 1000);
    EXPECT_LT(presses, 1030);
    // The last good texts are still finite bounds that read back.
    EXPECT_NO_THROW((void)engine::readViewWindow(texts));
}

TEST_F(ClickZoomTest, ZoomingInAgainAndAgainEndsOnTextsThatNoLongerChange) {
    engine::BoundTexts texts = initialTexts;
    int lastPChange = 0;
    int presses = 0;
    for (; presses < 2000; ++presses) {
        const engine::BoundTexts next = engine::zoomView(texts, MouseButton::left, 250, 250, 500, 500);
        if (next == texts) {
            break;
        }
        if (next[0] != texts[0] || next[1] != texts[1]) {
            lastPChange = presses + 1;
        }
        texts = next;
    }
    // P runs out of digits after about two dozen presses; Q, centred on zero, narrows on
    // through the exponent range until it underflows to zero.
    EXPECT_GT(lastPChange, 20);
    EXPECT_LT(lastPChange, 30);
    EXPECT_LT(presses, 2000);
    EXPECT_EQ(texts, (engine::BoundTexts{"-0,5", "-0,499999999999999", "0", "0"}));
}

}  // namespace
