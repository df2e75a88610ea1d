// The picture surface of a bitmap.
#include "engine/BitmapSurface.h"

namespace engine {

void BitmapSurface::setPixel(int x, int y, rtl::Color color) { bitmap_.setPixel(x, y, color); }

}  // namespace engine
