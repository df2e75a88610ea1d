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
    // Rows top to bottom, each row left to right.
    [[nodiscard]] const Color* data() const noexcept { return pixels_.data(); }

private:
    [[nodiscard]] std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Color> pixels_;
};

}  // namespace rtl
