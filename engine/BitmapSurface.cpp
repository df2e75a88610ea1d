// The picture surface of a bitmap.
#include "engine/BitmapSurface.h"

namespace engine {

void BitmapSurface::setPixel(int x, int y, rtl::Color color) {
    bitmap_.setPixel(x, y, color);
}

// One call per column instead of one per pixel: the bitmap's own setPixel is inline.
void BitmapSurface::setColumn(int x, const rtl::Color* colors) {
    for (int y = 0; y < gridSize; ++y) {
        bitmap_.setPixel(x, y, colors[y]);
    }
}

}  // namespace engine
