// The colours of a picture and their palette.
#include "PictureColors.h"

#include <algorithm>

#include "engine/Renderer.h"

namespace tools {

PictureColors pictureColors(std::span<const rtl::Color> ofCount) {
    PictureColors colors{{ofCount.begin(), ofCount.end()}, {}, {}, static_cast<std::uint32_t>(ofCount.size() - 1)};
    colors.indexOfCount.reserve(ofCount.size());
    for (const rtl::Color color : ofCount) {
        auto found = std::find(colors.palette.begin(), colors.palette.end(), color);
        if (found == colors.palette.end()) {
            if (colors.palette.size() == paletteSize) {
                colors.palette.clear();
                colors.indexOfCount.clear();
                return colors;
            }
            found = colors.palette.insert(colors.palette.end(), color);
        }
        colors.indexOfCount.push_back(static_cast<std::uint8_t>(found - colors.palette.begin()));
    }
    return colors;
}

const PictureColors& bandPictureColors() {
    static const PictureColors colors = pictureColors(engine::bandColors());
    return colors;
}

PictureColors bandPictureColors(int iterations) {
    const auto limit = static_cast<std::uint32_t>(iterations);
    // Up to the limit, or one period and black.
    std::vector<rtl::Color> ofCount(std::min(limit, colorPeriod) + 1);
    for (std::size_t count = 0; count + 1 < ofCount.size(); ++count) {
        ofCount[count] = engine::bandColor(static_cast<int>(count), iterations);
    }
    ofCount.back() = engine::bandColor(iterations, iterations);
    PictureColors colors = pictureColors(ofCount);
    colors.iterations = limit;
    return colors;
}

}  // namespace tools
