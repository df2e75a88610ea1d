// The plain renderer: escape counts, band colours, the drawing loop and its progress.
#include "engine/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "EscapePoints.h"
#include "InitialViewPixels.h"
#include "RecordedDrawing.h"
#include "engine/BitmapSurface.h"
#include "engine/RenderPath.h"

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

class EscapeCountTest : public ::testing::TestWithParam<enginetest::PointCase> {};

TEST_P(EscapeCountTest, CountsIterationsUntilTheSquaredModulusExceedsOneHundred) {
    EXPECT_EQ(engine::escapeCount(GetParam().p, GetParam().q), GetParam().escapeCount);
}

INSTANTIATE_TEST_SUITE_P(Points, EscapeCountTest, ::testing::ValuesIn(enginetest::escapePoints));

TEST(GridCoordinateTest, RunsFromMinAtColumnZeroToMaxAtColumn499) {
    EXPECT_EQ(engine::gridCoordinate(-1.5, 0.5, 0, engine::gridSize - 1), -1.5);
    EXPECT_EQ(engine::gridCoordinate(-1.5, 0.5, 499, engine::gridSize - 1), 0.5);
    EXPECT_EQ(engine::gridCoordinate(2.0, -2.0, 499, engine::gridSize - 1), -2.0);
    EXPECT_DOUBLE_EQ(engine::gridCoordinate(0.0, 499.0, 250, engine::gridSize - 1), 250.0);
}

TEST(GridCoordinateTest, TheDivisorIsTheIndexThatLiesOnMax) {
    EXPECT_EQ(engine::gridCoordinate(-1.5, 0.5, 999, 999), 0.5);
    EXPECT_EQ(engine::gridCoordinate(0.0, 4.0, 1, 4), 1.0);
    EXPECT_EQ(engine::gridCoordinate(0.0, 4.0, 1), 4.0 / 499);
}

TEST(GridCoordinateTest, StaysFiniteForBoundsAtTheEdgeOfTheDoubleRange) {
    const double max = std::numeric_limits<double>::max();
    EXPECT_EQ(engine::gridCoordinate(-max, max, 0, engine::gridSize - 1), -max);
    EXPECT_EQ(engine::gridCoordinate(-max, max, 499, engine::gridSize - 1), max);
    EXPECT_EQ(engine::gridCoordinate(-1e308, 1e308, 1, engine::gridSize - 1),
              static_cast<double>(2e308L / 499 - 1e308L));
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

class InitialViewPixelTest : public ::testing::TestWithParam<ReferencePixel> {
protected:
    static const Drawing& initialDrawing() {
        static const Drawing drawing = draw(initialView);
        return drawing;
    }
};

TEST_P(InitialViewPixelTest, HasTheColourOfItsEscapeCount) {
    EXPECT_EQ(initialDrawing().bitmap.pixel(GetParam().x, GetParam().y), GetParam().color());
}

std::string pixelName(const ::testing::TestParamInfo<ReferencePixel>& info) {
    return "At" + std::to_string(info.param.x) + "_" + std::to_string(info.param.y);
}

INSTANTIATE_TEST_SUITE_P(Pixels, InitialViewPixelTest, ::testing::ValuesIn(initialViewPixels), pixelName);

TEST(DrawViewTest, SetsTheProgressAfterEachColumnEndingAtOneHundred) {
    const Drawing drawing = draw(initialView);
    const std::vector<int>& positions = drawing.progress.positions;
    ASSERT_EQ(positions.size(), 500U);
    // round(x * 100 / 500) after column x: 0 after the first three columns, 100 after the last two.
    const std::pair<int, int> pinned[] = {{0, 0},    {1, 0},    {2, 0},    {3, 1},    {7, 1},     {8, 2},    {247, 49},
                                          {248, 50}, {252, 50}, {253, 51}, {497, 99}, {498, 100}, {499, 100}};
    for (const auto& [column, position] : pinned) {
        EXPECT_EQ(positions[static_cast<std::size_t>(column)], position) << "after column " << column;
    }
    // Every position in between after five columns each, rising one at a time.
    for (int position = 1; position < 100; ++position) {
        EXPECT_EQ(std::count(positions.begin(), positions.end(), position), 5) << "position " << position;
    }
    for (std::size_t column = 1; column < positions.size(); ++column) {
        const int step = positions[column] - positions[column - 1];
        EXPECT_TRUE(step == 0 || step == 1) << "after column " << column;
    }
}

TEST(DrawViewTest, CountsEveryIterationOfTheInitialView) {
    EXPECT_EQ(draw(initialView).stats.iterations, 49'092'314);
}

TEST(DrawViewTest, RowZeroShowsQMinAndColumnZeroShowsPMin) {
    // -2 stays bounded (-2, 2, 2, ...); -2 + 3i, 2 and 2 + 3i escape at the second or third step.
    const Drawing drawing = draw({-2.0, 2.0, 0.0, 3.0});
    EXPECT_EQ(drawing.bitmap.pixel(0, 0), rgb(0, 0, 0));
    EXPECT_EQ(drawing.bitmap.pixel(0, 499), rgb(2, 6, 10));
    EXPECT_EQ(drawing.bitmap.pixel(499, 0), rgb(2, 6, 10));
    EXPECT_EQ(drawing.bitmap.pixel(499, 499), rgb(2, 6, 10));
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

// A surface with setPixel alone, and its progress, logging every call in the order it came.
class PixelLog final : public engine::PictureSurface, public engine::ProgressIndicator {
public:
    struct Event {
        int x = 0;
        int y = 0;
        rtl::Color color = 0;
        // -1 for a pixel.
        int position = -1;
    };
    void setPixel(int x, int y, rtl::Color color) override { events.push_back(Event{x, y, color, -1}); }
    void setPosition(int position) override { events.push_back(Event{0, 0, 0, position}); }
    std::vector<Event> events;
};

TEST(DrawViewTest, ASurfaceWithOnlySetPixelGetsEveryPixelInColumnOrderThenTheProgress) {
    const Drawing drawing = draw(initialView);
    PixelLog log;
    (void)engine::drawView(initialView, log, log, engine::renderSettingsFor(nullptr));
    ASSERT_EQ(log.events.size(), static_cast<std::size_t>((engine::gridSize + 1) * engine::gridSize));
    auto event = log.events.begin();
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y, ++event) {
            ASSERT_EQ(event->position, -1) << "column " << x << ", row " << y;
            ASSERT_EQ(event->x, x);
            ASSERT_EQ(event->y, y);
            // The bitmap's own column setter puts the same colour in the same place.
            ASSERT_EQ(event->color, drawing.bitmap.pixel(x, y)) << "pixel (" << x << ", " << y << ")";
        }
        ASSERT_EQ(event->position, drawing.progress.positions[static_cast<std::size_t>(x)]) << "after column " << x;
        ++event;
    }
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

TEST(DrawViewTest, ASecondDrawingOverTheSameBitmapPaintsEveryPixelAgain) {
    rtl::Bitmap bitmap(engine::gridSize, engine::gridSize);
    engine::BitmapSurface surface(bitmap);
    RecordedProgress progress;
    const engine::RenderSettings settings = engine::renderSettingsFor(nullptr);
    (void)engine::drawView(initialView, surface, progress, settings);
    const rtl::Bitmap first = bitmap;
    for (const ReferencePixel& pixel : initialViewPixels) {
        EXPECT_EQ(first.pixel(pixel.x, pixel.y), pixel.color()) << pixel.x << "," << pixel.y;
    }
    // A view that escapes everywhere at once, then the first view again over it.
    (void)engine::drawView({20.0, 30.0, 20.0, 30.0}, surface, progress, settings);
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            ASSERT_EQ(bitmap.pixel(x, y), rgb(2, 6, 10)) << x << "," << y;
        }
    }
    (void)engine::drawView(initialView, surface, progress, settings);
    for (int x = 0; x < engine::gridSize; ++x) {
        for (int y = 0; y < engine::gridSize; ++y) {
            ASSERT_EQ(bitmap.pixel(x, y), first.pixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(progress.positions.size(), 1500U);
}

}  // namespace
