// A push button with a click handler.
#pragma once

#include <string>

#include "vcl/Events.h"
#include "vcl/TWinControl.h"

namespace vcl {

class TButton : public TWinControl {
public:
    explicit TButton(QWidget& parent);

    void SetOnClick(TNotifyEvent handler);

    // Runs the click handler as a press does and returns when it returns; its exceptions reach the caller.
    void Click();

    bool setProperty(const PropertyValue& value) override;

private:
    TNotifyEvent onClick_;
};

}  // namespace vcl
