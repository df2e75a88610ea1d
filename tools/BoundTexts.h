// The four bounds of the command line, each named in its error.
#pragma once

#include <stdexcept>

#include "engine/ViewWindow.h"

namespace tools {

// A failure the renderer words itself; the message lacks only the program's name.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The view, under the decimal separator already set. Throws RenderError naming the bound and its text: one that is
// not a number ("." alone too: a number holds a digit, though the window reads it as zero) or that overflows.
[[nodiscard]] engine::ViewWindow readBounds(const engine::BoundTexts& texts);

}  // namespace tools
