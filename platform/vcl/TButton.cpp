// The button over its PushButtonWidget.
#include "vcl/TButton.h"

#include <utility>

#include "vcl/PropertyValue.h"
#include "vcl/PushButtonWidget.h"
#include "vcl/TApplication.h"

namespace vcl {

TButton::TButton(QWidget& parent) : TWinControl(*new PushButtonWidget(parent), true) {
    auto& button = static_cast<QPushButton&>(widget());
    QObject::connect(&button, &QPushButton::clicked, &button, [this] { Application->dispatch([this] { Click(); }); });
}

void TButton::SetOnClick(TNotifyEvent handler) {
    onClick_ = std::move(handler);
}

void TButton::Click() {
    if (onClick_) {
        onClick_(this);
    }
}

bool TButton::setProperty(const PropertyValue& value) {
    if (value.name() == "Caption") {
        static_cast<QPushButton&>(widget()).setText(QString::fromStdString(value.string()));
    } else if (value.name() == "OnClick") {
        SetOnClick(value.notifyEvent());
    } else {
        return TWinControl::setProperty(value);
    }
    return true;
}

}  // namespace vcl
