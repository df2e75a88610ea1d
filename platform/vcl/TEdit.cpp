// The edit field as a QLineEdit.
#include "vcl/TEdit.h"

#include <QLineEdit>

#include "vcl/PropertyValue.h"

namespace vcl {

TEdit::TEdit(QWidget& parent) : TWinControl(*new QLineEdit(&parent), true) {}

std::string TEdit::Text() const {
    return static_cast<const QLineEdit&>(widget()).text().toStdString();
}

void TEdit::SetText(const std::string& text) {
    static_cast<QLineEdit&>(widget()).setText(QString::fromStdString(text));
}

bool TEdit::setProperty(const PropertyValue& value) {
    if (value.name() == "Text") {
        SetText(value.string());
        return true;
    }
    return TWinControl::setProperty(value);
}

}  // namespace vcl
