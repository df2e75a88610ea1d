// The label as a plain-text QLabel.
#include "vcl/TLabel.h"

#include <QLabel>

#include "vcl/PropertyValue.h"

namespace vcl {
namespace {

[[nodiscard]] QLabel& createLabel(QWidget& parent) {
    auto& label = *new QLabel(&parent);
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

TLabel::TLabel(QWidget& parent) : TControl(createLabel(parent)) {}

bool TLabel::setProperty(const PropertyValue& value) {
    if (value.name() == "Caption") {
        static_cast<QLabel&>(widget()).setText(QString::fromStdString(value.string()));
        return true;
    }
    return TControl::setProperty(value);
}

}  // namespace vcl
