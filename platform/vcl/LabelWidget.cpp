// The label's widget and its size.
#include "vcl/LabelWidget.h"

#include <QEvent>
#include <QFontMetrics>

namespace vcl {

LabelWidget::LabelWidget(QWidget& parent) : QLabel(&parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void LabelWidget::fitToText() {
    const QFontMetrics metrics(font());
    resize(metrics.horizontalAdvance(text()), metrics.height());
}

void LabelWidget::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fitToText();
    }
}

}  // namespace vcl
