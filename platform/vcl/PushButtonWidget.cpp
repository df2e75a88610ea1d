// The push button's keys and its focused look.
#include "vcl/PushButtonWidget.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vcl {

PushButtonWidget::PushButtonWidget(QWidget& parent) : QPushButton(&parent) {
    // No button is the window's default: Enter in another control presses none.
    setAutoDefault(false);
    setDefault(false);
}

void PushButtonWidget::keyPressEvent(QKeyEvent* event) {
    // Space presses on release, as Qt does; Enter presses at once.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void PushButtonWidget::paintEvent(QPaintEvent* /*event*/) {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The focused button is the one Enter presses, and is framed as the default one is.
    if (hasFocus()) {
        option.features |= QStyleOptionButton::DefaultButton | QStyleOptionButton::AutoDefaultButton;
    }
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace vcl
