// An image control: shows its picture at its top-left corner and reports mouse presses.
#pragma once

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
    [[nodiscard]] ImageWidget& imageWidget() const noexcept;
    void mouseDown(TMouseButton button, TShiftState shift, int x, int y);

    TPicture picture_;
    TMouseEvent onMouseDown_;
};

}  // namespace vcl
