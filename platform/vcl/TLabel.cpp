// The label over its LabelWidget.
#include "vcl/TLabel.h"

#include "vcl/LabelWidget.h"
#include "vcl/PropertyValue.h"
#include "vcl/TWinControl.h"

namespace vcl {

TLabel::TLabel(QWidget& parent) : TControl(*new LabelWidget(parent)) {}

bool TLabel::setProperty(const PropertyValue& value) {
    auto& label = static_cast<LabelWidget&>(widget());
    bool known = true;
    if (value.name() == "Caption") {
        label.setText(QString::fromStdString(value.string()));
    } else if (value.name() == "FocusControl") {
        // Qt's buddy: the label then names the control for a screen reader, and says that it labels it.
        value.control([&label, value](TControl& control) {
            const auto* focusable = dynamic_cast<const TWinControl*>(&control);
            if (focusable == nullptr) {
                value.fail(control.Name() + " cannot take the focus");
            }
            label.setBuddy(&focusable->widget());
        });
    } else {
        known = TControl::setProperty(value);
    }
    // The label sizes itself to its text: a width or height from the layout does not hold.
    label.fitToText();
    return known;
}

}  // namespace vcl
