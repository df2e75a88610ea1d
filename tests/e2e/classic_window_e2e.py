#!/usr/bin/env python3
"""The window as an X server and its window managers see it: its properties, its classic look on the screen, and its
frame under openbox, where Enter on the focused Go button draws."""
import os
import re
import subprocess
import sys

from window_e2e import (CAPTION, WINDOW, Failure, NotYet, Screen, main_in_x_server, run, stop_program,
                        visible_windows, wait_for, wait_for_screen)

TITLE = "Зельдавин"
# Motif window manager hints (flags, functions, decorations), as Motif defines their bits.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_FUNC_MOVE, MWM_FUNC_CLOSE = 4, 32
MWM_DECOR_BORDER, MWM_DECOR_TITLE = 2, 8

# The classic scheme's colours.
FACE, HIGHLIGHT, SHADOW, DARK_SHADOW = (192, 192, 192), (255, 255, 255), (128, 128, 128), (0, 0, 0)
FIELD, BLOCKS = (255, 255, 255), (0, 0, 128)
# Client rectangles of the controls sampled (left, top, width, height).
BUTTON2 = (536, 312, 89, 33)
EDIT1 = (536, 24, 89, 21)
PROGRESS_BAR = (8, 520, 617, 33)


def start_program(program, work, env):
    app = subprocess.Popen([program], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        return app, wait_for(lambda: visible_windows(app, env)[:1], 20, "the window's appearance")[0]
    except Failure:
        app.kill()
        raise


def properties(window, env, *names):
    """Each property as (type, value text), as xprop prints it in a UTF-8 locale."""
    text = run(["xprop", "-id", window, *names], dict(env, LC_ALL="C.UTF-8"))
    found = {}
    for line in text.splitlines():
        match = re.match(r"^(\w+)\((\w+)\) = (.*)$", line)
        if match:
            found[match.group(1)] = (match.group(2), match.group(3))
    return found


def check_properties(window, env):
    found = properties(window, env, "WM_NAME", "_NET_WM_NAME", "WM_ICON_NAME", "_NET_WM_ICON_NAME", "WM_CLASS",
                       "_MOTIF_WM_HINTS")
    expected = {"WM_NAME": ("UTF8_STRING", f'"{CAPTION}"'), "_NET_WM_NAME": ("UTF8_STRING", f'"{CAPTION}"'),
                "WM_ICON_NAME": ("UTF8_STRING", f'"{TITLE}"'), "_NET_WM_ICON_NAME": ("UTF8_STRING", f'"{TITLE}"')}
    for name, value in expected.items():
        if found.get(name) != value:
            raise Failure(f"{name} is {found.get(name)}, expected {value}")
    # Qt types WM_CLASS as STRING whatever it holds; xprop shows the bytes past ASCII in octal.
    title_bytes = "".join(f"\\{byte:03o}" for byte in TITLE.encode())
    if found.get("WM_CLASS") != ("STRING", f'"mandelbrot", "{title_bytes}"'):
        raise Failure(f"WM_CLASS is {found.get('WM_CLASS')}")
    hints = [int(field, 16) for field in found.get("_MOTIF_WM_HINTS", ("", ""))[1].split(", ") if field]
    if len(hints) != 5:
        raise Failure(f"_MOTIF_WM_HINTS is {found.get('_MOTIF_WM_HINTS')}")
    flags, functions, decorations = hints[:3]
    if flags != MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS:
        raise Failure(f"Motif hint flags {flags:#x}")
    if functions != MWM_FUNC_MOVE | MWM_FUNC_CLOSE:
        raise Failure(f"Motif functions {functions:#x}: only moving and closing are asked for")
    if decorations != MWM_DECOR_BORDER | MWM_DECOR_TITLE:
        raise Failure(f"Motif decorations {decorations:#x}: only a border and a caption are asked for")


def check_raised_sunken_and_trough(screen):
    screen.expect("the raised E.X.I.T button", BUTTON2, lambda w, h: {
        (w // 2, 0): HIGHLIGHT, (0, h // 2): HIGHLIGHT, (w // 2, h - 1): DARK_SHADOW, (w - 1, h // 2): DARK_SHADOW,
        (w // 2, 1): FACE, (1, h // 2): FACE, (w // 2, h - 2): SHADOW, (w - 2, h // 2): SHADOW, (4, 4): FACE})
    screen.expect("the sunken P min field", EDIT1, lambda w, h: {
        (w // 2, 0): SHADOW, (0, h // 2): SHADOW, (w // 2, h - 1): HIGHLIGHT, (w - 1, h // 2): HIGHLIGHT,
        (w // 2, 1): DARK_SHADOW, (1, h // 2): DARK_SHADOW, (w // 2, h - 2): FACE, (w - 2, h // 2): FACE,
        (w - 4, h // 2): FIELD})
    screen.expect("the empty progress bar", PROGRESS_BAR, lambda w, h: {
        (w // 2, 0): SHADOW, (0, h // 2): SHADOW, (w // 2, h - 1): HIGHLIGHT, (w - 1, h // 2): HIGHLIGHT,
        **{(x, h // 2): FACE for x in range(1, w - 1, 7)}})


def blocks_along_the_bar(screen):
    left, top, width, height = PROGRESS_BAR
    row = [screen.at(left + x, top + height // 2) for x in range(2, width - 2)]
    if any(colour not in (BLOCKS, FACE) for colour in row):
        raise Failure("the progress bar holds colours other than its blocks and its trough")
    return sum(1 for at in range(1, len(row)) if row[at] == BLOCKS and row[at - 1] != BLOCKS)


def wait_for_full_bar(app, window, env, origin, keep=None):
    def full(screen):
        left, top, width, height = PROGRESS_BAR
        # The last block ends within a block's width of the end.
        if not any(screen.at(left + x, top + height // 2) == BLOCKS for x in range(width - 14, width - 2)):
            raise Failure(f"the progress bar of the window at {origin} is not full")

    return wait_for_screen(app, window, env, origin, full, "the filling of the progress bar", keep)


def check_error_box(app, window, env, origin, output):
    """A bad bound gives the error box: grey, and its OK button carries no icon (nothing green anywhere on it)."""
    run(["xdotool", "mousemove", "--sync", str(origin[0] + EDIT1[0] + 40), str(origin[1] + EDIT1[1] + 10),
         "click", "1"], env)
    run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], env)
    run(["xdotool", "type", "--delay", "20", "abc"], env)
    run(["xdotool", "mousemove", "--sync", str(origin[0] + 580), str(origin[1] + 192), "click", "1"], env)
    box = wait_for(lambda: [found for found in visible_windows(app, env) if found != window][:1], 10,
                   "the error box's appearance")[0]
    if properties(box, env, "_NET_WM_NAME").get("_NET_WM_NAME") != ("UTF8_STRING", f'"{TITLE}"'):
        raise Failure("the error box is not captioned with the title")
    info = dict(line.strip().split(":", 1) for line in run(["xwininfo", "-id", box], env).splitlines() if ":" in line)
    left, top, width, height = (int(info[key]) for key in
                                ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def painted():
        """The box once it shows its face and the dark ink of its text and its button's edges."""
        screen = Screen(env, (left, top), os.path.join(output, "e2e-error-box.png"))
        if screen.at(2, 2) != FACE:
            raise NotYet(f"the error box shows {screen.at(2, 2)}, not the face colour")
        if sum(1 for y in range(height) for x in range(width) if screen.at(x, y) == DARK_SHADOW) < 100:
            raise NotYet("the error box shows no text")
        return screen

    screen = wait_for(painted, 10, "the error box's painting")
    green = [(x, y) for y in range(height) for x in range(width)
             if (lambda r, g, b: g > r + 60 and g > b + 60)(*screen.at(x, y))]
    if green:
        raise Failure(f"the error box shows green at {green[0]}: an icon on its button")
    run(["xdotool", "key", "Return"], env)


def end(app):
    if app.poll() is None:
        app.kill()
        app.wait()


def bare_server_run(program, work, env, output):
    app, window = start_program(program, work, env)
    try:
        check_properties(window, env)
        origin = WINDOW[:2]
        run(["xdotool", "mousemove", "--sync", "0", "0"], env)
        wait_for_screen(app, window, env, origin, check_raised_sunken_and_trough, "the classic look's showing",
                        os.path.join(output, "e2e-classic.png"))
        run(["xdotool", "mousemove", "--sync", str(origin[0] + 580), str(origin[1] + 192), "click", "1"], env)
        run(["xdotool", "mousemove", "--sync", "0", "0"], env)
        if blocks_along_the_bar(wait_for_full_bar(app, window, env, origin)) < 20:
            raise Failure("the full progress bar shows too few blocks")
        check_error_box(app, window, env, origin, output)
        stop_program(app, env, origin)
    finally:
        end(app)


def openbox_run(program, work, env, output):
    manager = subprocess.Popen(["openbox"], env=dict(env, LC_ALL="C.UTF-8", LANG="C.UTF-8"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app = None
    try:
        # Until openbox has taken the screen, a window would go unmanaged.
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env),
                 10, "openbox's start")
        app, window = start_program(program, work, env)
        extents = wait_for(lambda: properties(window, env, "_NET_FRAME_EXTENTS").get("_NET_FRAME_EXTENTS"), 10,
                           "openbox's framing of the window")
        frame_left, _, frame_top, _ = (int(value) for value in extents[1].split(", "))
        # xwininfo, since xdotool counts a reparented window's offset in its frame twice.
        info = dict(line.strip().split(":", 1) for line in run(["xwininfo", "-id", window], env).splitlines()
                    if ":" in line)
        client = tuple(int(info[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        # The layout places the outer frame.
        frame = (client[0] - frame_left, client[1] - frame_top)
        if frame != WINDOW[:2] or client[2:] != WINDOW[2:]:
            raise Failure(f"under openbox the frame is at {frame} around a client of {client[2:]}")
        if frame_top <= frame_left:
            raise Failure(f"openbox gave the window no caption: frame extents {extents[1]}")
        allowed = properties(window, env, "_NET_WM_ALLOWED_ACTIONS").get("_NET_WM_ALLOWED_ACTIONS", ("", ""))[1]
        for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
            if action in allowed:
                raise Failure(f"openbox allows {action}")
        if "_NET_WM_ACTION_CLOSE" not in allowed:
            raise Failure("openbox offers no close box")
        # Go has the focus when the window opens; Enter presses it once openbox has given the window the keyboard.
        wait_for(lambda: run(["xdotool", "getwindowfocus"], env).strip() == window, 10, "openbox's focusing of the window")
        run(["xdotool", "key", "Return"], env)
        screen = wait_for_full_bar(app, window, env, client[:2], os.path.join(output, "e2e-openbox.png"))
        if screen.at(-frame_left + 10, -frame_top // 2) == screen.at(-frame_left - 20, -frame_top - 20):
            raise Failure("the caption shows the desktop's colour")
        stop_program(app, env, client[:2])
    finally:
        if app is not None:
            end(app)
        manager.terminate()
        manager.wait()


def classic_window_run(arguments, work, env):
    program, output = arguments
    bare_server_run(program, work, env, output)
    openbox_run(program, work, env, output)
    return f"classic window e2e passed; screenshots in {output}"


if __name__ == "__main__":
    sys.exit(main_in_x_server("MANDELBROT OUTPUT_DIR", ("xdotool", "xprop", "xwininfo", "import", "convert", "openbox"),
                              classic_window_run))
