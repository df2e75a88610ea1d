// What window managers read from a form's window on an X server, where Qt writes it otherwise or not at all.
#pragma once

class QWidget;

namespace vcl::x11 {

// On an X server each creates the native window if it does not exist yet; elsewhere each does nothing. Call them
// before the window is first shown, since some window managers read these properties only when a window is mapped.

// WM_NAME and WM_ICON_NAME, the caption and the icon text, as UTF8_STRING: Qt writes WM_NAME in the C library's
// locale encoding, which is Latin-1 text holding UTF-8 bytes where that locale is not generated.
void writeLegacyNames(QWidget& window);

// A fixed window with only a close box: Qt's Motif hints always allow resizing and show the resize border.
void writeToolWindowHints(QWidget& window);

}  // namespace vcl::x11
