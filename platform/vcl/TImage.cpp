// The image control over its ImageWidget.
#include "vcl/TImage.h"

#include <utility>

#include "vcl/ImageWidget.h"
#include "vcl/PropertyValue.h"
#include "vcl/TApplication.h"

namespace vcl {

TImage::TImage(QWidget& parent) : TControl(*new ImageWidget(parent)) {
    imageWidget().setPicture(picture_);
    imageWidget().setFirstShown([this] { prepareFirstDrawing(); });
    imageWidget().setMouseDown(
        [this](TMouseButton button, TShiftState shift, int x, int y) { mouseDown(button, shift, x, y); });
}

ImageWidget& TImage::imageWidget() const noexcept {
    return static_cast<ImageWidget&>(widget());
}

rtl::Bitmap& TImage::Canvas() {
    if (rtl::Bitmap* bitmap = picture_.Graphic()) {
        return *bitmap;
    }
    if (blankBitmap_ && blankBitmap_->width() == Width() && blankBitmap_->height() == Height()) {
        rtl::Bitmap& bitmap = picture_.SetBitmap(std::move(*blankBitmap_));
        blankBitmap_.reset();
        return bitmap;
    }
    return picture_.SetBitmap(rtl::Bitmap(Width(), Height()));
}

void TImage::prepareFirstDrawing() {
    if (picture_.Graphic() == nullptr) {
        blankBitmap_.emplace(Width(), Height());
        imageWidget().prepareScreenImage(Width(), Height());
    }
}

void TImage::Invalidate() {
    widget().update();
}

void TImage::SetOnMouseDown(TMouseEvent handler) {
    onMouseDown_ = std::move(handler);
}

void TImage::mouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    Application->dispatch([&] {
        if (onMouseDown_) {
            onMouseDown_(this, button, shift, x, y);
        }
    });
}

bool TImage::setProperty(const PropertyValue& value) {
    if (value.name() == "OnMouseDown") {
        SetOnMouseDown(value.mouseEvent());
        return true;
    }
    return TControl::setProperty(value);
}

}  // namespace vcl
