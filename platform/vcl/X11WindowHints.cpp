// The window properties through the X server connection that Qt's xcb platform holds.
#include "vcl/X11WindowHints.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vcl::x11 {
namespace {

struct Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
};

[[nodiscard]] Connection connectionOf(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return {};
    }
    return {x11->connection(), static_cast<xcb_window_t>(window.winId())};
}

[[nodiscard]] xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void writeUtf8(const Connection& x, xcb_atom_t property, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, x.window, property, atomNamed(x.connection, "UTF8_STRING"),
                        8, static_cast<std::uint32_t>(bytes.size()), bytes.constData());
}

// The Motif window manager hints: which functions and decorations the window asks for.
enum : std::uint32_t {
    hintFunctions = 1U << 0U,
    hintDecorations = 1U << 1U,
    functionMove = 1U << 2U,
    functionClose = 1U << 5U,
    decorationBorder = 1U << 1U,
    decorationTitle = 1U << 3U,
};

}  // namespace

void writeLegacyNames(QWidget& window) {
    const Connection x = connectionOf(window);
    if (x.connection == nullptr) {
        return;
    }
    writeUtf8(x, XCB_ATOM_WM_NAME, window.windowTitle());
    writeUtf8(x, XCB_ATOM_WM_ICON_NAME, window.windowIconText());
    xcb_flush(x.connection);
}

void writeToolWindowHints(QWidget& window) {
    const Connection x = connectionOf(window);
    if (x.connection == nullptr) {
        return;
    }
    // Flags, functions, decorations, input mode, status: moved and closed, with a border and a caption only.
    const std::array<std::uint32_t, 5> hints = {hintFunctions | hintDecorations, functionMove | functionClose,
                                                decorationBorder | decorationTitle, 0, 0};
    const xcb_atom_t motifHints = atomNamed(x.connection, "_MOTIF_WM_HINTS");
    xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, x.window, motifHints, motifHints, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
    xcb_flush(x.connection);
}

}  // namespace vcl::x11
