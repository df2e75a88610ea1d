// The plain renderer: escape counts, band colours, the drawing loop and its progress.
#include "engine/Renderer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "RecordedDrawing.h"
#include "engine/BitmapSurface.h"
#include "rtl/Exception.h"
#include "rtl/NumberFormat.h"

namespace {

constexpr rtl::Color rgb(unsigned red, unsigned green, unsigned blue) {
    return red | (green << 8U) | (blue << 16U);
}

using enginetest::draw;
using enginetest::Drawing;
using enginetest::RecordedProgress;

const engine::ViewWindow initialView{-1.5, 0.5, -1.0, 1.0};

struct BandCase {
    int escapeCount;
    rtl::Color color;
};

class BandColorTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandColorTest, RedFallsEveryFourGreenEveryEightBothWrapping) {
    EXPECT_EQ(engine::bandColor(GetParam().escapeCount), GetParam().color);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, BandColorTest,
    ::testing::Values(BandCase{1, rgb(2, 6, 10)}, BandCase{3, rgb(2, 6, 10)}, BandCase{4, rgb(1, 6, 10)},
                      BandCase{7, rgb(1, 6, 10)}, BandCase{8, rgb(0, 5, 10)}, BandCase{11, rgb(0, 5, 10)},
                      BandCase{12, rgb(255, 5, 10)}, BandCase{15, rgb(255, 5, 10)}, BandCase{16, rgb(254, 4, 10)},
                      BandCase{19, rgb(254, 4, 10)}, BandCase{56, rgb(244, 255, 10)}, BandCase{100, rgb(233, 250, 10)},
                      BandCase{498, rgb(134, 200, 10)}, BandCase{499, rgb(134, 200, 10)}, BandCase{500, rgb(0, 0, 0)}));

struct PointCase {
    double p;
    double q;
    int escapeCount;
};

class EscapeCountTest : public ::testing::TestWithParam<PointCase> {};

TEST_P(EscapeCountTest, CountsIterationsUntilTheSquaredModulusExceedsOneHundred) {
    EXPECT_EQ(engine::escapeCount(GetParam().p, GetParam().q), GetParam().escapeCount);
}

INSTANTIATE_TEST_SUITE_P(Points, EscapeCountTest,
                         ::testing::Values(PointCase{0.0, 0.0, 500}, PointCase{-1.0, 0.0, 500}, PointCase{10.0, 0.0, 2},
                                           PointCase{11.0, 0.0, 1}, PointCase{-1.5, -1.0, 4}, PointCase{0.25, 0.0, 500},
                                           PointCase{1e308, 1e308, 1},
                                           PointCase{-std::numeric_limits<double>::max(), 0.0, 1},
                                           // Both are sensitive to a fused multiply-add in the iteration.
                                           PointCase{0x1.999999999999cp-2, 0x1.4395810624dd2p-2, 372},
                                           PointCase{0x1.999999999999cp-2, -0x1.4395810624dd4p-2, 500}));

TEST(GridCoordinateTest, RunsFromMinAtColumnZeroToMaxAtColumn499) {
    EXPECT_EQ(engine::gridCoordinate(-1.5, 0.5, 0), -1.5);
    EXPECT_EQ(engine::gridCoordinate(-1.5, 0.5, 499), 0.5);
    EXPECT_EQ(engine::gridCoordinate(2.0, -2.0, 499), -2.0);
    EXPECT_DOUBLE_EQ(engine::gridCoordinate(0.0, 499.0, 250), 250.0);
}

TEST(GridCoordinateTest, StaysFiniteForBoundsAtTheEdgeOfTheDoubleRange) {
    const double max = std::numeric_limits<double>::max();
    EXPECT_EQ(engine::gridCoordinate(-max, max, 0), -max);
    EXPECT_EQ(engine::gridCoordinate(-max, max, 499), max);
    EXPECT_EQ(engine::gridCoordinate(-1e308, 1e308, 1), static_cast<double>(2e308L / 499 - 1e308L));
}

TEST(ProgressPositionTest, RoundsColumnTimesOneHundredOverFiveHundred) {
    EXPECT_EQ(engine::progressPosition(0), 0);
    EXPECT_EQ(engine::progressPosition(2), 0);
    EXPECT_EQ(engine::progressPosition(3), 1);
    EXPECT_EQ(engine::progressPosition(7), 1);
    EXPECT_EQ(engine::progressPosition(8), 2);
    EXPECT_EQ(engine::progressPosition(497), 99);
    EXPECT_EQ(engine::progressPosition(498), 100);
    EXPECT_EQ(engine::progressPosition(499), 100);
}

struct PixelCase {
    int x;
    int y;
    rtl::Color color;
};

class InitialViewPixelTest : public ::testing::TestWithParam<PixelCase> {
protected:
    static const Drawing& initialDrawing() {
        static const Drawing drawing = draw(initialView);
        return drawing;
    }
};

TEST_P(InitialViewPixelTest, HasTheColourOfItsEscapeCount) {
    EXPECT_EQ(initialDrawing().bitmap.pixel(GetParam().x, GetParam().y), GetParam().color);
}

INSTANTIATE_TEST_SUITE_P(Pixels, InitialViewPixelTest,
                         ::testing::Values(PixelCase{0, 0, rgb(1, 6, 10)}, PixelCase{499, 0, rgb(1, 6, 10)},
                                           PixelCase{0, 499, rgb(1, 6, 10)}, PixelCase{499, 499, rgb(1, 6, 10)},
                                           PixelCase{374, 250, rgb(0, 0, 0)}, PixelCase{0, 259, rgb(255, 5, 10)},
                                           PixelCase{63, 231, rgb(233, 250, 10)}));

TEST(DrawViewTest, SetsTheProgressAfterEachColumnEndingAtOneHundred) {
    const Drawing drawing = draw(initialView);
    ASSERT_EQ(drawing.progress.positions.size(), 500U);
    for (int x = 0; x < engine::gridSize; ++x) {
        EXPECT_EQ(drawing.progress.positions[static_cast<std::size_t>(x)], (x * 100 + 250) / 500) << "column " << x;
    }
    EXPECT_EQ(drawing.progress.positions.back(), 100);
}

TEST(DrawViewTest, CountsEveryIterationOfTheInitialView) {
    const Drawing drawing = draw(initialView);
    std::int64_t expected = 0;
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            expected += engine::escapeCount(engine::gridCoordinate(-1.5, 0.5, x), engine::gridCoordinate(-1.0, 1.0, y));
        }
    }
    EXPECT_EQ(drawing.stats.iterations, expected);
}

TEST(DrawViewTest, RowZeroShowsQMinAndColumnZeroShowsPMin) {
    const Drawing drawing = draw({-2.0, 2.0, 0.0, 3.0});
    EXPECT_EQ(drawing.bitmap.pixel(250, 0),
              engine::bandColor(engine::escapeCount(engine::gridCoordinate(-2.0, 2.0, 250), 0.0)));
    EXPECT_EQ(drawing.bitmap.pixel(0, 499), engine::bandColor(engine::escapeCount(-2.0, 3.0)));
}

TEST(DrawViewTest, SwappedBoundsMirrorThePicture) {
    const Drawing straight = draw(initialView);
    const Drawing mirroredP = draw({0.5, -1.5, -1.0, 1.0});
    const Drawing mirroredQ = draw({-1.5, 0.5, 1.0, -1.0});
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            ASSERT_EQ(mirroredP.bitmap.pixel(x, y), straight.bitmap.pixel(499 - x, y)) << x << "," << y;
            ASSERT_EQ(mirroredQ.bitmap.pixel(x, y), straight.bitmap.pixel(x, 499 - y)) << x << "," << y;
        }
    }
}

TEST(DrawViewTest, EqualBoundsGiveIdenticalColumnsOrRows) {
    const Drawing sameP = draw({-0.75, -0.75, -1.0, 1.0});
    const Drawing sameQ = draw({-1.5, 0.5, 0.1, 0.1});
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            ASSERT_EQ(sameP.bitmap.pixel(x, y), sameP.bitmap.pixel(0, y)) << x << "," << y;
            ASSERT_EQ(sameQ.bitmap.pixel(x, y), sameQ.bitmap.pixel(x, 0)) << x << "," << y;
        }
    }
    EXPECT_NE(sameP.bitmap.pixel(0, 0), sameP.bitmap.pixel(0, 250));
}

class FarViewTest : public ::testing::TestWithParam<engine::ViewWindow> {};

TEST_P(FarViewTest, EveryPixelEscapesAtOnce) {
    const Drawing drawing = draw(GetParam());
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            ASSERT_EQ(drawing.bitmap.pixel(x, y), rgb(2, 6, 10)) << x << "," << y;
        }
    }
    EXPECT_EQ(drawing.stats.iterations, 500 * 500);
}

INSTANTIATE_TEST_SUITE_P(
    Views, FarViewTest,
    ::testing::Values(engine::ViewWindow{20.0, 30.0, 20.0, 30.0}, engine::ViewWindow{-1e308, 1e308, -1e308, 1e308},
                      engine::ViewWindow{-std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}));

TEST(DrawMandelbrotTest, ASecondDrawingGivesTheSamePicture) {
    rtl::setDecimalSeparator(",");
    rtl::Bitmap first(engine::gridSize, engine::gridSize);
    rtl::Bitmap second(engine::gridSize, engine::gridSize);
    engine::BitmapSurface firstSurface(first);
    engine::BitmapSurface secondSurface(second);
    RecordedProgress progress;
    (void)engine::drawMandelbrot({"-1,5", "0,5", "-1", "1"}, firstSurface, progress);
    (void)engine::drawMandelbrot({"-1,5", "0,5", "-1", "1"}, secondSurface, progress);
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            ASSERT_EQ(first.pixel(x, y), second.pixel(x, y));
        }
    }
    EXPECT_EQ(first.pixel(374, 250), 0U);
    rtl::setDecimalSeparator(".");
}

struct FailingTextsCase {
    engine::BoundTexts texts;
    std::string message;
};

class FailingTextsTest : public ::testing::TestWithParam<FailingTextsCase> {};

TEST_P(FailingTextsTest, DrawNothingAndLeaveTheProgressAlone) {
    rtl::setDecimalSeparator(",");
    const rtl::Color untouched = rgb(7, 7, 7);
    rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            bitmap.setPixel(x, y, untouched);
        }
    }
    engine::BitmapSurface surface(bitmap);
    RecordedProgress progress;
    try {
        (void)engine::drawMandelbrot(GetParam().texts, surface, progress);
        FAIL() << "no error";
    } catch (const rtl::Exception& error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
    EXPECT_TRUE(progress.positions.empty());
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            ASSERT_EQ(bitmap.pixel(x, y), untouched);
        }
    }
    rtl::setDecimalSeparator(".");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FailingTextsTest,
    ::testing::Values(FailingTextsCase{{"abc", "0,5", "-1", "1"}, "'abc' is not a valid floating point value"},
                      FailingTextsCase{{"-1.5", "0,5", "-1", "1"}, "'-1.5' is not a valid floating point value"},
                      FailingTextsCase{{"-1,5", "0,5", "-1", " 1 x"}, "' 1 x' is not a valid floating point value"},
                      FailingTextsCase{{"-1,5", "1E400", "-1", "bad"}, "Floating point overflow"}));

}  // namespace
