// The headless renderer's command line: its options, its help and its version.
#pragma once

#include <string>
#include <variant>

#include "engine/ViewWindow.h"

namespace tools {

// The drawing the command line asks for.
struct RenderRequest {
    // The option's, or else that of the C library's locale from the environment.
    std::string decimalSeparator;
    engine::BoundTexts bounds;
    std::string fileName;
};

// The drawing, or the exit status once the command line has been answered: the help or the version on standard
// output (0, or 1 where it cannot be written), a usage error on standard error (2).
[[nodiscard]] std::variant<RenderRequest, int> readCommandLine(int argc, const char* const* argv);

}  // namespace tools
