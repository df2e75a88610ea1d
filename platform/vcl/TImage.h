// An image control: shows its picture at its top-left corner and reports mouse presses.
#pragma once

#include <optional>

#include "rtl/Bitmap.h"
#include "vcl/Events.h"
#include "vcl/TControl.h"
#include "vcl/TPicture.h"

namespace vcl {

class ImageWidget;

class TImage final : public TControl {
public:
    explicit TImage(QWidget& parent);

    [[nodiscard]] const TPicture& Picture() const noexcept { return picture_; }
    // The drawing surface: the picture's bitmap, created at the control's size when the picture is empty.
    [[nodiscard]] rtl::Bitmap& Canvas();
    // Schedules a repaint; the loop shows the picture when the running action returns.
    void Invalidate();
    void SetOnMouseDown(TMouseEvent handler);

    bool setProperty(const PropertyValue& value) override;

private:
    // The first drawing's memory, the bitmap's and the screen image's, taken from the system once the window shows:
    // at the first Go it cost a page fault for every 4 KB of each. The picture stays empty until that drawing.
    void prepareFirstDrawing();

    [[nodiscard]] ImageWidget& imageWidget() const noexcept;
    void mouseDown(TMouseButton button, TShiftState shift, int x, int y);

    TPicture picture_;
    // The bitmap that the first drawing takes, blank, made at the control's size once its window shows.
    std::optional<rtl::Bitmap> blankBitmap_;
    TMouseEvent onMouseDown_;
};

}  // namespace vcl
