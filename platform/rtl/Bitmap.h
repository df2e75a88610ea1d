// A picture as a buffer of colour values, addressed by column and row from the top-left.
#pragma once

#include <cstdint>
#include <vector>

namespace rtl {

// 8 bits each of red, green and blue, red in the low byte: 0x00BBGGRR.
using Color = std::uint32_t;

class Bitmap {
public:
    Bitmap(int width, int height);

    [[nodiscard]] int width() const noexcept { return width_; }
    [[nodiscard]] int height() const noexcept { return height_; }
    [[nodiscard]] Color pixel(int x, int y) const { return pixels_[index(x, y)]; }
    void setPixel(int x, int y, Color color) { pixels_[index(x, y)] = color; }
    // Column x's height() colours, top to bottom. The pixels are stored column by column, as a drawing sets them:
    // a column then fills a few whole cache lines instead of touching one line in every row.
    [[nodiscard]] const Color* column(int x) const { return pixels_.data() + index(x, 0); }
    [[nodiscard]] Color* column(int x) { return pixels_.data() + index(x, 0); }
    // Every pixel: the columns left to right, each top to bottom.
    [[nodiscard]] const Color* data() const noexcept { return pixels_.data(); }

private:
    [[nodiscard]] std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(x) * static_cast<std::size_t>(height_) + static_cast<std::size_t>(y);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Color> pixels_;
};

}  // namespace rtl
