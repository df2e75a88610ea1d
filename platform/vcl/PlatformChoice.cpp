// The choice of Qt's platform from the session's environment, and the look for a display.
#include "vcl/PlatformChoice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstddef>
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

// Whether something listens on the Unix socket; the address is a path, or after a NUL an abstract name.
[[nodiscard]] bool socketAnswers(std::string_view address) {
    sockaddr_un peer{};
    peer.sun_family = AF_UNIX;
    if (address.empty() || address.size() >= sizeof peer.sun_path) {
        return false;
    }
    std::memcpy(peer.sun_path, address.data(), address.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return false;
    }
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() + 1);
    const bool answers = ::connect(socket, reinterpret_cast<const sockaddr*>(&peer), length) == 0;
    ::close(socket);
    return answers;
}

// A server of this machine is asked at its socket alone: a client that connected and left would be the server's last
// and make it reset itself, which held Qt's connection up by a tenth of a second. One of another host is connected to
// as Qt would connect to it.
[[nodiscard]] bool xServerAnswers(const std::string& display) {
    char* host = nullptr;
    int number = 0;
    if (display.empty() || xcb_parse_display(display.c_str(), &host, &number, nullptr) == 0) {
        return false;
    }
    const std::string hostName = host;
    // xcb gives the host's name in memory of malloc's.
    std::free(host);
    if (hostName.empty() || hostName == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        return socketAnswers(std::string(1, '\0') + socket) || socketAnswers(socket);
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
    return socketAnswers(name.front() == '/' ? name : environment.runtimeDirectory + "/" + name);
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
