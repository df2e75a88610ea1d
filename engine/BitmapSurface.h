// The picture surface of a bitmap.
#pragma once

#include "engine/Renderer.h"

namespace engine {

class BitmapSurface final : public PictureSurface {
public:
    explicit BitmapSurface(rtl::Bitmap& bitmap) : bitmap_(bitmap) {}
    void setPixel(int x, int y, rtl::Color color) override;
    void setColumn(int x, const rtl::Color* colors) override;

private:
    rtl::Bitmap& bitmap_;
};

}  // namespace engine
