// The signals that stop a drawing (SIGINT, SIGTERM, SIGHUP): their handler only notes the signal, and the
// drawing, which looks at it at least ten times a second, stops its threads and leaves no file behind.
#pragma once

#include <string_view>

namespace tools {

// Installs the handler for each of the signals that the process does not ignore.
void catchStopSignals();
// The first of them that came, or 0.
[[nodiscard]] int caughtStopSignal() noexcept;
// "SIGINT" and the like, for one of them.
[[nodiscard]] std::string_view stopSignalName(int signal) noexcept;

}  // namespace tools
