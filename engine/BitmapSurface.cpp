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

// One call per column instead of one per pixel, copied into the bitmap's own column.
void BitmapSurface::setColumn(int x, const rtl::Color* colors) {
    if (x < 0 || x >= bitmap_.width()) {
        return;
    }
    std::copy_n(colors, std::min(gridSize, bitmap_.height()), bitmap_.column(x));
}

}  // namespace engine
