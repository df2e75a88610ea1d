// Which of Qt's window system platforms the program asks for, from the session it was started in.
#pragma once

#include <optional>
#include <string>

namespace vcl {

// The variables of the environment that tell the session; an unset variable is empty.
struct SessionEnvironment {
    std::string qtPlatform;      // QT_QPA_PLATFORM
    std::string x11Display;      // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string sessionType;     // XDG_SESSION_TYPE
};

// The platform list to hand Qt ("xcb", "xcb;wayland"), or nothing to leave Qt its own choice. Where the session offers
// an X server (XWayland under GNOME and KDE) the window runs on it, so that the window manager places and frames it as
// the layout says; a platform the user names is kept.
[[nodiscard]] std::optional<std::string> chosenPlatform(const SessionEnvironment& environment);

// The session of this process.
[[nodiscard]] SessionEnvironment currentSessionEnvironment();

}  // namespace vcl
