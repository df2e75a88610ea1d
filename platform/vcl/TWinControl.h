// A control that can hold the keyboard focus: its place in the tab order and whether Tab stops on it.
#pragma once

#include "vcl/TControl.h"

namespace vcl {

class TWinControl : public TControl {
public:
    // -1 until the layout gives one; such controls follow the numbered ones.
    [[nodiscard]] int TabOrder() const noexcept { return tabOrder_; }
    [[nodiscard]] bool TabStop() const noexcept { return tabStop_; }

    bool setProperty(const PropertyValue& value) override;

protected:
    TWinControl(QWidget& child, bool tabStop);

private:
    void applyTabStop();

    int tabOrder_ = -1;
    bool tabStop_ = true;
};

}  // namespace vcl
