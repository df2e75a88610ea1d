// Tests of the bitmap buffer: size, pixels, the initial colour and bad sizes.
#include "rtl/Bitmap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace {

class BitmapSizeTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(BitmapSizeTest, KeepsItsSizeAndStartsBlack) {
    const auto [width, height] = GetParam();
    const rtl::Bitmap bitmap(width, height);
    EXPECT_EQ(bitmap.width(), width);
    EXPECT_EQ(bitmap.height(), height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(bitmap.pixel(x, y), 0u) << x << "," << y;
        }
    }
}

// Empty sizes are allowed: a picture of no pixels.
INSTANTIATE_TEST_SUITE_P(Sizes, BitmapSizeTest,
                         ::testing::Values(std::pair{7, 3}, std::pair{4, 5}, std::pair{1, 1}, std::pair{0, 0},
                                           std::pair{0, 9}, std::pair{9, 0}));

TEST(BitmapTest, SetPixelChangesOnlyThatPixel) {
    rtl::Bitmap bitmap(3, 2);
    bitmap.setPixel(2, 1, 0x00123456);
    bitmap.setPixel(0, 1, 0x00ABCDEF);
    EXPECT_EQ(bitmap.pixel(2, 1), 0x00123456u);
    EXPECT_EQ(bitmap.pixel(0, 1), 0x00ABCDEFu);
    EXPECT_EQ(bitmap.pixel(1, 1), 0u);
    EXPECT_EQ(bitmap.pixel(2, 0), 0u);
}

TEST(BitmapTest, ColumnsHoldThePixelsTopToBottom) {
    rtl::Bitmap bitmap(3, 2);
    bitmap.setPixel(2, 1, 0x00123456);
    bitmap.setPixel(0, 1, 0x00ABCDEF);
    EXPECT_EQ(bitmap.column(2)[1], 0x00123456u);
    EXPECT_EQ(bitmap.column(0)[1], 0x00ABCDEFu);
    EXPECT_EQ(bitmap.column(1)[0], 0u);
    bitmap.column(1)[0] = 0x00FEDCBA;
    bitmap.column(1)[1] = 0x00010203;
    EXPECT_EQ(bitmap.pixel(1, 0), 0x00FEDCBAu);
    EXPECT_EQ(bitmap.pixel(1, 1), 0x00010203u);
    EXPECT_EQ(bitmap.pixel(0, 0), 0u);
    EXPECT_EQ(bitmap.pixel(2, 0), 0u);
    EXPECT_EQ(bitmap.pixel(2, 1), 0x00123456u);
}

class BitmapNegativeSizeTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(BitmapNegativeSizeTest, Throws) {
    const auto [width, height] = GetParam();
    EXPECT_THROW(rtl::Bitmap(width, height), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitmapNegativeSizeTest,
                         ::testing::Values(std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}, std::pair{-5, 0}));

}  // namespace
