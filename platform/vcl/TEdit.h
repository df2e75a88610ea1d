// A single-line edit field.
#pragma once

#include <string>

#include "vcl/TWinControl.h"

namespace vcl {

class TEdit final : public TWinControl {
public:
    explicit TEdit(QWidget& parent);

    // The text as UTF-8.
    [[nodiscard]] std::string Text() const;
    void SetText(const std::string& text);

    bool setProperty(const PropertyValue& value) override;
};

}  // namespace vcl
