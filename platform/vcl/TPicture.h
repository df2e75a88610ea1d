// What an image control shows: nothing, or a bitmap that it owns.
#pragma once

#include <optional>

#include "rtl/Bitmap.h"

namespace vcl {

class TPicture {
public:
    // The bitmap, or nullptr while the picture is empty.
    [[nodiscard]] const rtl::Bitmap* Graphic() const noexcept { return bitmap_ ? &*bitmap_ : nullptr; }
    [[nodiscard]] rtl::Bitmap* Graphic() noexcept { return bitmap_ ? &*bitmap_ : nullptr; }
    rtl::Bitmap& SetBitmap(rtl::Bitmap bitmap);

private:
    std::optional<rtl::Bitmap> bitmap_;
};

}  // namespace vcl
