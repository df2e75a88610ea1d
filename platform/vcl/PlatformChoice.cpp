// The choice of Qt's platform from the session's environment.
#include "vcl/PlatformChoice.h"

#include <cstdlib>

namespace vcl {
namespace {

[[nodiscard]] std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::optional<std::string> chosenPlatform(const SessionEnvironment& environment) {
    // Qt takes an empty QT_QPA_PLATFORM as unset, and so do we.
    if (!environment.qtPlatform.empty() || environment.x11Display.empty()) {
        return std::nullopt;
    }
    // Qt tries the next platform of the list where the X server cannot be reached.
    if (!environment.waylandDisplay.empty() || environment.sessionType == "wayland") {
        return "xcb;wayland";
    }
    return "xcb";
}

SessionEnvironment currentSessionEnvironment() {
    return {variable("QT_QPA_PLATFORM"), variable("DISPLAY"), variable("WAYLAND_DISPLAY"),
            variable("XDG_SESSION_TYPE")};
}

}  // namespace vcl
