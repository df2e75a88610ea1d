// A progress bar with an integer position in its range.
#pragma once

#include "vcl/TWinControl.h"

namespace vcl {

class ProgressBarWidget;

class TProgressBar final : public TWinControl {
public:
    explicit TProgressBar(QWidget& parent);

    [[nodiscard]] int Position() const noexcept;
    // Clamped to the range.
    void SetPosition(int position);

    bool setProperty(const PropertyValue& value) override;

private:
    [[nodiscard]] ProgressBarWidget& bar() const noexcept;

    int min_ = 0;
    int max_ = 100;
};

}  // namespace vcl
