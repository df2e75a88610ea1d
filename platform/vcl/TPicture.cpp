// The picture of an image control.
#include "vcl/TPicture.h"

#include <utility>

namespace vcl {

rtl::Bitmap& TPicture::SetBitmap(rtl::Bitmap bitmap) {
    return bitmap_.emplace(std::move(bitmap));
}

}  // namespace vcl
