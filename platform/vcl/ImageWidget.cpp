// Painting and mouse input of the image control.
#include "vcl/ImageWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <optional>
#include <utility>

#include "vcl/TPicture.h"

namespace vcl {
namespace {

[[nodiscard]] std::optional<TMouseButton> mouseButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return mbLeft;
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return std::nullopt;
    }
}

[[nodiscard]] TShiftState shiftState(const QMouseEvent& event, bool doubleClick) {
    TShiftState shift;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        shift << ssShift;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        shift << ssAlt;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        shift << ssCtrl;
    }
    const Qt::MouseButtons buttons = event.buttons() | event.button();
    if (buttons.testFlag(Qt::LeftButton)) {
        shift << ssLeft;
    }
    if (buttons.testFlag(Qt::RightButton)) {
        shift << ssRight;
    }
    if (buttons.testFlag(Qt::MiddleButton)) {
        shift << ssMiddle;
    }
    if (doubleClick) {
        shift << ssDouble;
    }
    return shift;
}

}  // namespace

ImageWidget::ImageWidget(QWidget& parent) : QWidget(&parent) {}

void ImageWidget::setMouseDown(MouseDown mouseDown) {
    mouseDown_ = std::move(mouseDown);
}

void ImageWidget::paintEvent(QPaintEvent* /*event*/) {
    const rtl::Bitmap* bitmap = picture_ == nullptr ? nullptr : picture_->Graphic();
    if (bitmap == nullptr) {
        return;
    }
    // Converted here only, never while drawing: 0x00BBGGRR into Qt's 0xFFRRGGBB.
    if (shown_.width() != bitmap->width() || shown_.height() != bitmap->height()) {
        shown_ = QImage(bitmap->width(), bitmap->height(), QImage::Format_RGB32);
    }
    const rtl::Color* source = bitmap->data();
    for (int y = 0; y < bitmap->height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(shown_.scanLine(y));
        for (int x = 0; x < bitmap->width(); ++x) {
            const rtl::Color color = *source++;
            row[x] = qRgb(static_cast<int>(color & 0xFFU), static_cast<int>((color >> 8U) & 0xFFU),
                          static_cast<int>((color >> 16U) & 0xFFU));
        }
    }
    QPainter painter(this);
    painter.drawImage(0, 0, shown_);
}

void ImageWidget::mousePressEvent(QMouseEvent* event) {
    report(*event, false);
}

void ImageWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    report(*event, true);
}

void ImageWidget::report(const QMouseEvent& event, bool doubleClick) {
    const std::optional<TMouseButton> button = mouseButton(event.button());
    if (!button || !mouseDown_) {
        return;
    }
    const QPoint position = event.position().toPoint();
    mouseDown_(*button, shiftState(event, doubleClick), position.x(), position.y());
}

}  // namespace vcl
