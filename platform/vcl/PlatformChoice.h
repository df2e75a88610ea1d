// Which of Qt's window system platforms the program asks for, from the session it was started in, and whether that
// session has a display at all.
#pragma once

#include <optional>
#include <string>

namespace vcl {

// The variables of the environment that tell the session; an unset variable is empty.
struct SessionEnvironment {
    std::string qtPlatform;        // QT_QPA_PLATFORM
    std::string x11Display;        // DISPLAY
    std::string waylandDisplay;    // WAYLAND_DISPLAY
    std::string sessionType;       // XDG_SESSION_TYPE
    std::string runtimeDirectory;  // XDG_RUNTIME_DIR, where Wayland compositors put their sockets
};

// The platform list to hand Qt ("xcb", "xcb;wayland"), or nothing to leave Qt its own choice. Where the session offers
// an X server (XWayland under GNOME and KDE) the window runs on it, so that the window manager places and frames it as
// the layout says; a platform the user names is kept.
[[nodiscard]] std::optional<std::string> chosenPlatform(const SessionEnvironment& environment);

// Where Qt would find no display to open, and abort with a long message of its own, what to tell the user instead:
// Qt is left to choose, or told xcb; no X server answers at DISPLAY; and, where Qt chooses, no Wayland compositor
// answers at WAYLAND_DISPLAY either. Nothing where a display answers or another platform is named (offscreen).
[[nodiscard]] std::optional<std::string> missingDisplay(const SessionEnvironment& environment);

// The session of this process.
[[nodiscard]] SessionEnvironment currentSessionEnvironment();

}  // namespace vcl
