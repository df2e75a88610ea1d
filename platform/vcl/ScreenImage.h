// The picture of a bitmap in the screen's pixel format, as the image control paints it.
#pragma once

#include "rtl/Bitmap.h"

class QImage;

namespace vcl {

// Writes every pixel of the bitmap, 0x00BBGGRR, into the image of its size in Qt's RGB32 format, 0xFFRRGGBB.
void copyToScreenImage(const rtl::Bitmap& bitmap, QImage& image);

}  // namespace vcl
