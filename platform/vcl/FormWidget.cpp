// The form's window.
#include "vcl/FormWidget.h"

#include <QCloseEvent>
#include <utility>

namespace vcl {

FormWidget::FormWidget(std::function<void()> onClose) : onClose_(std::move(onClose)) {}

void FormWidget::closeEvent(QCloseEvent* event) {
    event->accept();
    onClose_();
}

void FormWidget::changeEvent(QEvent* event) {
    // Qt's own title bar on Wayland offers maximising whatever the window asks for; a window of fixed size refuses,
    // so that the button does nothing rather than turn into "restore".
    if (event->type() == QEvent::WindowStateChange && isMaximized() && minimumSize() == maximumSize()) {
        setWindowState(windowState() & ~Qt::WindowMaximized);
    }
    QWidget::changeEvent(event);
}

}  // namespace vcl
