// The choice of Qt's platform from the session's environment, and the look for a display.
#include "vcl/PlatformChoice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vcl {
namespace {

[[nodiscard]] std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Whether every platform of a list such as "xcb" or "xcb:nomitshm;xcb" is xcb: Qt tries no other.
[[nodiscard]] bool onlyXcb(std::string_view platforms) {
    while (true) {
        const std::string_view::size_type end = platforms.find(';');
        const std::string_view platform = platforms.substr(0, end);
        if (platform.substr(0, platform.find(':')) != "xcb") {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        platforms.remove_prefix(end + 1);
    }
}

// Connects as Qt would, so that a server that is named but gone, or refuses the user, counts as none.
[[nodiscard]] bool xServerAnswers(const std::string& display) {
    if (display.empty()) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// The compositor's socket as libwayland finds it: WAYLAND_DISPLAY, by default "wayland-0", in XDG_RUNTIME_DIR unless
// it is a path of its own; a socket that nobody listens on any more counts as none.
[[nodiscard]] bool waylandCompositorAnswers(const SessionEnvironment& environment) {
    const std::string name = environment.waylandDisplay.empty() ? "wayland-0" : environment.waylandDisplay;
    if (name.front() != '/' && environment.runtimeDirectory.empty()) {
        return false;
    }
    const std::string path = name.front() == '/' ? name : environment.runtimeDirectory + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return false;
    }
    const bool answers = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return answers;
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

std::optional<std::string> missingDisplay(const SessionEnvironment& environment) {
    const bool qtChooses = environment.qtPlatform.empty();
    if ((!qtChooses && !onlyXcb(environment.qtPlatform)) || xServerAnswers(environment.x11Display) ||
        (qtChooses && waylandCompositorAnswers(environment))) {
        return std::nullopt;
    }
    const std::string unreachable =
        environment.x11Display.empty() ? std::string() : " (no X server answers at " + environment.x11Display + ")";
    return "no display found" + unreachable +
           (qtChooses ? "; set DISPLAY (an X server) or WAYLAND_DISPLAY" : "; set DISPLAY (an X server)");
}

SessionEnvironment currentSessionEnvironment() {
    return {variable("QT_QPA_PLATFORM"), variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE"),
            variable("XDG_RUNTIME_DIR")};
}

}  // namespace vcl
