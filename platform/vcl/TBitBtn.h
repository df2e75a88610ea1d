// A bitmap button; ours carry no glyph, so it is a push button under its own class name.
#pragma once

#include "vcl/TButton.h"

namespace vcl {

class TBitBtn final : public TButton {
public:
    using TButton::TButton;
};

}  // namespace vcl
