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

}  // namespace vcl
