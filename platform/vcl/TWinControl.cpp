// Tab order and tab stop of a focusable control.
#include "vcl/TWinControl.h"

#include <QWidget>

#include "vcl/PropertyValue.h"

namespace vcl {

TWinControl::TWinControl(QWidget& child, bool tabStop) : TControl(child), tabStop_(tabStop) {
    applyTabStop();
}

bool TWinControl::setProperty(const PropertyValue& value) {
    if (value.name() == "TabOrder") {
        tabOrder_ = value.integer();
        if (tabOrder_ < 0) {
            value.fail("TabOrder cannot be negative");
        }
    } else if (value.name() == "TabStop") {
        tabStop_ = value.boolean();
        applyTabStop();
    } else {
        return TControl::setProperty(value);
    }
    return true;
}

void TWinControl::applyTabStop() {
    // A control that Tab passes over still takes the focus from a click, unless it never takes focus at all.
    const Qt::FocusPolicy policy = widget().focusPolicy();
    if (policy == Qt::NoFocus) {
        return;
    }
    widget().setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace vcl
