// Painting and mouse input of the image control.
#include "vcl/ImageWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <optional>
#include <utility>

#include "vcl/ScreenImage.h"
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

// Where a press falls in the receiver's coordinates, to a fraction of a pixel. Qt hands a widget the window's position
// rounded to whole logical pixels; on a scaled display the window's own position keeps the fraction in between.
[[nodiscard]] QPointF exactPosition(const QMouseEvent& event) {
    const QPointF inWindow = event.scenePosition();
    return event.position() + (inWindow - QPointF(inWindow.toPoint()));
}

// The event that follows the first paint.
const auto firstShownEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

ImageWidget::ImageWidget(QWidget& parent) : QWidget(&parent) {
    parent.installEventFilter(this);
}

void ImageWidget::prepareScreenImage(int width, int height) {
    shown_ = QImage(width, height, QImage::Format_RGB32);
    // Written once, so that the system gives its memory now.
    shown_.fill(0);
}

void ImageWidget::setFirstShown(std::function<void()> firstShown) {
    firstShown_ = std::move(firstShown);
}

bool ImageWidget::event(QEvent* event) {
    if (event->type() == firstShownEvent) {
        if (firstShown_) {
            std::exchange(firstShown_, nullptr)();
        }
        return true;
    }
    return QWidget::event(event);
}

void ImageWidget::setMouseDown(MouseDown mouseDown) {
    mouseDown_ = std::move(mouseDown);
}

void ImageWidget::paintEvent(QPaintEvent* /*event*/) {
    if (firstShown_) {
        // Posted, it comes after the window's paint has gone to the screen, so that the window shows no later for it.
        QCoreApplication::postEvent(this, new QEvent(firstShownEvent));
    }
    const rtl::Bitmap* bitmap = picture_ == nullptr ? nullptr : picture_->Graphic();
    if (bitmap == nullptr) {
        return;
    }
    // Converted here only, never while drawing: 0x00BBGGRR into Qt's 0xFFRRGGBB.
    if (shown_.width() != bitmap->width() || shown_.height() != bitmap->height()) {
        shown_ = QImage(bitmap->width(), bitmap->height(), QImage::Format_RGB32);
    }
    copyToScreenImage(*bitmap, shown_);
    QPainter painter(this);
    painter.drawImage(0, 0, shown_);
}

void ImageWidget::mousePressEvent(QMouseEvent* event) {
    // Qt's rounding may also give this widget a press just beside the picture, which belongs to the form.
    if (!pressAt(*event, exactPosition(*event), false)) {
        event->ignore();
    }
}

void ImageWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!pressAt(*event, exactPosition(*event), true)) {
        event->ignore();
    }
}

bool ImageWidget::eventFilter(QObject* watched, QEvent* event) {
    // Qt's rounding gives the form the right and lower halves of the picture's last column and row.
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (watched == parentWidget() && isVisible() && isEnabled() &&
        (event->type() == QEvent::MouseButtonPress || doubleClick)) {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        return pressAt(mouse, exactPosition(mouse) - QPointF(pos()), doubleClick);
    }
    return false;
}

bool ImageWidget::pressAt(const QMouseEvent& event, QPointF position, bool doubleClick) {
    // The picture pixel under the pointer, as on a display without scaling.
    const QPoint pixel(static_cast<int>(std::floor(position.x())), static_cast<int>(std::floor(position.y())));
    if (!rect().contains(pixel)) {
        return false;
    }
    const std::optional<TMouseButton> button = mouseButton(event.button());
    if (button && mouseDown_) {
        mouseDown_(*button, shiftState(event, doubleClick), pixel.x(), pixel.y());
    }
    return true;
}

}  // namespace vcl
