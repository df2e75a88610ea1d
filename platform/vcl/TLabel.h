// A static text on a form, as large as its text; it may label a control that takes the focus (FocusControl).
#pragma once

#include "vcl/TControl.h"

namespace vcl {

class TLabel final : public TControl {
public:
    explicit TLabel(QWidget& parent);

    bool setProperty(const PropertyValue& value) override;
};

}  // namespace vcl
