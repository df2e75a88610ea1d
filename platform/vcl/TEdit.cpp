// The edit field as a QLineEdit.
#include "vcl/TEdit.h"

#include <QLineEdit>
#include <limits>

#include "vcl/PropertyValue.h"

namespace vcl {
namespace {

[[nodiscard]] QLineEdit& createLineEdit(QWidget& parent) {
    auto& edit = *new QLineEdit(&parent);
    // The field takes any length, as the platform's edit field does; Qt's default would cut a text at 32,767.
    edit.setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

}  // namespace

TEdit::TEdit(QWidget& parent) : TWinControl(createLineEdit(parent), true) {}

std::string TEdit::Text() const {
    return static_cast<const QLineEdit&>(widget()).text().toStdString();
}

void TEdit::SetText(const std::string& text) {
    auto& edit = static_cast<QLineEdit&>(widget());
    edit.setText(QString::fromStdString(text));
    // A written text shows from its first character, with the caret before it; Qt would show its end.
    edit.setCursorPosition(0);
}

bool TEdit::setProperty(const PropertyValue& value) {
    if (value.name() == "Text") {
        SetText(value.string());
        return true;
    }
    return TWinControl::setProperty(value);
}

}  // namespace vcl
