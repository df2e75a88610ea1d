// The bitmap surface: the fixed 500 × 500 drawing on bitmaps of other sizes keeps inside the bitmap.
#include "engine/BitmapSurface.h"

#include <gtest/gtest.h>

#include <utility>

#include "RecordedDrawing.h"
#include "engine/RenderPath.h"
#include "engine/Renderer.h"

namespace {

constexpr rtl::Color untouched = 0x00ABCDEF;

struct SizeCase {
    int width;
    int height;
};

class BitmapSurfaceSizeTest : public ::testing::TestWithParam<SizeCase> {};

// An image control laid out smaller than the grid gets the grid's top-left part; a larger one keeps the rest.
TEST_P(BitmapSurfaceSizeTest, DrawingFillsTheGridPartOfTheBitmapAndNothingElse) {
    const auto [width, height] = GetParam();
    const engine::ViewWindow initialView{-1.5, 0.5, -1.0, 1.0};
    const enginetest::Drawing full = enginetest::draw(initialView);

    rtl::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bitmap.setPixel(x, y, untouched);
        }
    }
    engine::BitmapSurface surface(bitmap);
    enginetest::RecordedProgress progress;
    (void)engine::drawView(initialView, surface, progress, engine::renderSettingsFor(nullptr));

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool onGrid = x < engine::gridSize && y < engine::gridSize;
            ASSERT_EQ(bitmap.pixel(x, y), onGrid ? full.bitmap.pixel(x, y) : untouched) << x << "," << y;
        }
    }
    EXPECT_EQ(progress.positions.size(), static_cast<std::size_t>(engine::gridSize));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitmapSurfaceSizeTest,
                         ::testing::Values(SizeCase{500, 500}, SizeCase{300, 600}, SizeCase{600, 300},
                                           SizeCase{499, 499}, SizeCase{600, 600}, SizeCase{1, 1}, SizeCase{500, 1},
                                           SizeCase{1, 500}, SizeCase{0, 0}));

TEST(BitmapSurfaceTest, PixelOutsideTheBitmapIsDropped) {
    rtl::Bitmap bitmap(2, 2);
    engine::BitmapSurface surface(bitmap);
    for (const auto& [x, y] :
         {std::pair{-1, 0}, std::pair{0, -1}, std::pair{2, 0}, std::pair{0, 2}, std::pair{2, 2}, std::pair{499, 499}}) {
        surface.setPixel(x, y, untouched);
    }
    surface.setPixel(1, 1, untouched);
    EXPECT_EQ(bitmap.pixel(0, 0), 0u);
    EXPECT_EQ(bitmap.pixel(1, 0), 0u);
    EXPECT_EQ(bitmap.pixel(0, 1), 0u);
    EXPECT_EQ(bitmap.pixel(1, 1), untouched);
}

}  // namespace
