// A picture as a buffer of colour values.
#include "rtl/Bitmap.h"

#include <stdexcept>

namespace rtl {
namespace {
std::size_t pixelCount(int width, int height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("negative bitmap size");
    }
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}
}  // namespace

Bitmap::Bitmap(int width, int height) : width_(width), height_(height), pixels_(pixelCount(width, height)) {}

}  // namespace rtl
