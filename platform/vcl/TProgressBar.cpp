// The progress bar over its ProgressBarWidget.
#include "vcl/TProgressBar.h"

#include "vcl/ProgressBarWidget.h"
#include "vcl/PropertyValue.h"

namespace vcl {

TProgressBar::TProgressBar(QWidget& parent) : TWinControl(*new ProgressBarWidget(parent), false) {}

ProgressBarWidget& TProgressBar::bar() const noexcept {
    return static_cast<ProgressBarWidget&>(widget());
}

int TProgressBar::Position() const noexcept {
    return bar().position();
}

void TProgressBar::SetPosition(int position) {
    bar().setPosition(position);
}

bool TProgressBar::setProperty(const PropertyValue& value) {
    const std::string& name = value.name();
    if (name == "Min") {
        min_ = value.integer();
        bar().setRange(min_, max_);
    } else if (name == "Max") {
        max_ = value.integer();
        bar().setRange(min_, max_);
    } else if (name == "Position") {
        SetPosition(value.integer());
    } else {
        return TWinControl::setProperty(value);
    }
    return true;
}

}  // namespace vcl
