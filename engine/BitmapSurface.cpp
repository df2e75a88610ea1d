// The picture surface of a bitmap.
#include "engine/BitmapSurface.h"

#include <algorithm>

namespace engine {

// The drawing's grid is fixed, the bitmap may be smaller (an image control laid out smaller): what falls outside it
// is dropped.
void BitmapSurface::setPixel(int x, int y, rtl::Color color) {
    if (x >= 0 && x < bitmap_.width() && y >= 0 && y < bitmap_.height()) {
        bitmap_.setPixel(x, y, color);
    }
}

// One call per column instead of one per pixel: the bitmap's own setPixel is inline.
void BitmapSurface::setColumn(int x, const rtl::Color* colors) {
    if (x < 0 || x >= bitmap_.width()) {
        return;
    }
    const int rows = std::min(gridSize, bitmap_.height());
    for (int y = 0; y < rows; ++y) {
        bitmap_.setPixel(x, y, colors[y]);
    }
}

}  // namespace engine
