// The colours of a picture by the rule of the band colours: each escape count's colour, and the palette of the
// distinct ones where it is small enough to index.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rtl/Bitmap.h"

namespace tools {

// The most colours a palette of one byte per pixel holds.
inline constexpr std::size_t paletteSize = 256;

// The band colours repeat with this period of counts, so that a table of one period and black after it colours any
// count.
inline constexpr std::uint32_t colorPeriod = 2048;

struct PictureColors {
    // The colour of every count from 0 to the iteration limit, or of one period of them and then black where the
    // limit lies beyond.
    std::vector<rtl::Color> ofCount;
    // The distinct colours, in the order of their first count; empty where there are more than paletteSize.
    std::vector<rtl::Color> palette;
    // Each count's index in the palette, where there is one.
    std::vector<std::uint8_t> indexOfCount;
    // The count of iterations, whose colour is black.
    std::uint32_t iterations = 0;

    // The colour of any count up to the iteration limit.
    [[nodiscard]] rtl::Color color(std::uint32_t count) const noexcept {
        if (count < ofCount.size() - 1 || count == iterations) {
            return ofCount[count == iterations ? ofCount.size() - 1 : count];
        }
        return ofCount[count % colorPeriod];
    }
};

// The colours of the counts, and their palette where they fit in one.
[[nodiscard]] PictureColors pictureColors(std::span<const rtl::Color> ofCount);
// The picture's colours today: the band colours up to the window's iteration limit.
[[nodiscard]] const PictureColors& bandPictureColors();
// The band colours of a drawing of that many iterations.
[[nodiscard]] PictureColors bandPictureColors(int iterations);

// The red, green and blue bytes of a colour.
[[nodiscard]] inline std::uint8_t red(rtl::Color color) noexcept {
    return static_cast<std::uint8_t>(color);
}
[[nodiscard]] inline std::uint8_t green(rtl::Color color) noexcept {
    return static_cast<std::uint8_t>(color >> 8U);
}
[[nodiscard]] inline std::uint8_t blue(rtl::Color color) noexcept {
    return static_cast<std::uint8_t>(color >> 16U);
}

}  // namespace tools
