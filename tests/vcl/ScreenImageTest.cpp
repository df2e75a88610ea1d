// Tests of the screen image of a bitmap: every pixel in its place and colour, on sizes around the blocks of four.
#include "vcl/ScreenImage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <string>

#include "rtl/Bitmap.h"

namespace {

struct Size {
    int width;
    int height;
};

// A colour of its own for every pixel, each channel running through its whole range.
[[nodiscard]] QColor colorAt(int x, int y) {
    return {(x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * 113 + y * 29 + 7) % 256};
}

class ScreenImageTest : public ::testing::TestWithParam<Size> {};

TEST_P(ScreenImageTest, EveryPixelLandsInItsPlaceInTheScreenFormat) {
    const auto [width, height] = GetParam();
    rtl::Bitmap bitmap(width, height);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const QColor color = colorAt(x, y);
            bitmap.setPixel(x, y,
                            static_cast<rtl::Color>(color.red()) | static_cast<rtl::Color>(color.green()) << 8U |
                                static_cast<rtl::Color>(color.blue()) << 16U);
        }
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    vcl::copyToScreenImage(bitmap, image);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(image.pixel(x, y), colorAt(x, y).rgb()) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenImageTest,
                         ::testing::Values(Size{500, 500}, Size{100, 80}, Size{7, 9}, Size{9, 7}, Size{4, 4},
                                           Size{5, 3}, Size{3, 5}, Size{1, 1}, Size{1, 6}, Size{6, 1}, Size{0, 0}),
                         [](const ::testing::TestParamInfo<Size>& size) {
                             return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
                         });

}  // namespace
