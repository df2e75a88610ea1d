// Texts from the user (names, bounds, options) as the messages show them on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// The text with its control bytes escaped, so that a message never moves the cursor or changes the colours of the
// terminal that shows it: "\x1B", "\n" and the like, and a backslash as "\\"; every other byte as it is.
[[nodiscard]] std::string shownText(std::string_view text);

}  // namespace tools
