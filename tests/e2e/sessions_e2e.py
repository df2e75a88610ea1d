#!/usr/bin/env python3
"""The program in today's desktop sessions, started as a user starts it (no platform named):
- natively on Wayland under weston's headless backend: the window maps with its client area of 643 x 589, of fixed
  size, under Qt's title bar with its caption and close box;
- natively on Wayland under weston nested in an X server, whose pointer and keyboard drive it: Go draws what an
  independent renderer draws, a bad bound shows the error box as a child of the main window, the close box ends it;
- on X11 in a Wayland session that offers XWayland (XDG_SESSION_TYPE=wayland, DISPLAY and a live compositor's
  WAYLAND_DISPLAY set): the window opens where the layout puts it, in openbox's frame at 295, 211."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

from classic_window_e2e import properties, start_program
from window_e2e import (CAPTION, GO, WINDOW, Failure, NotYet, decoded, run, start_xvfb, stop_program, stop_xvfb,
                        wait_for, wait_for_the_end)

SKY_BLUE = (166, 202, 240)
FACE = (192, 192, 192)
CLIENT = WINDOW[2:]
EDIT1 = (536 + 40, 24 + 10)
PICTURE = (8, 8, 500, 500)
TITLE = "Зельдавин"


class Picture:
    """A screenshot, read with Pillow."""

    def __init__(self, path):
        self.image = Image.open(path).convert("RGB")
        self.pixels = self.image.load()
        self.width, self.height = self.image.size

    def at(self, x, y):
        return self.pixels[x, y]

    def count(self, colour):
        """How many pixels show the colour."""
        return dict((shown, number) for number, shown in self.image.getcolors(self.width * self.height)).get(colour, 0)

    def client_area(self):
        """The rectangle (left, top, width, height) of the window's own colour, or None; its edges are that colour
        all along, as the client area's are."""
        channels = [band.point(lambda value, wanted=wanted: 255 if value == wanted else 0)
                    for band, wanted in zip(self.image.split(), SKY_BLUE)]
        box = ImageChops.multiply(ImageChops.multiply(channels[0], channels[1]), channels[2]).getbbox()
        if box is None:
            return None
        left, top, right, bottom = box
        edges = [(x, top) for x in range(left, right)] + [(x, bottom - 1) for x in range(left, right)] + \
                [(left, y) for y in range(top, bottom)] + [(right - 1, y) for y in range(top, bottom)]
        if any(self.pixels[x, y] != SKY_BLUE for x, y in edges):
            return None
        return left, top, right - left, bottom - top


def ink(colour, background):
    """Whether a pixel is drawn on a background: text or a symbol, in the active or the inactive colour."""
    return sum(abs(a - b) for a, b in zip(colour, background)) > 90


def start_weston(runtime, socket, env, *options):
    weston = subprocess.Popen(["weston", f"--socket={socket}", "--idle-time=0", "--use-pixman", *options],
                              env=dict(env, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: os.path.exists(os.path.join(runtime, socket)) or weston.poll() is not None, 10,
                 "weston's start")
    except Failure:
        weston.kill()
        raise
    if weston.poll() is not None:
        raise Failure(f"weston {' '.join(options)} ended with {weston.returncode}")
    return weston


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def native_wayland_env(env, runtime, socket):
    """The program's environment in a session of Wayland alone; WAYLAND_DEBUG logs what it asks of the compositor."""
    app_env = dict(env, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket, WAYLAND_DEBUG="client")
    for name in ("DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"):
        app_env.pop(name, None)
    return app_env


def requests(log_path, request):
    """The arguments of each request of that name in a protocol log, in order. An object is name@id in
    libwayland 1.21's log (Debian 12), name#id in 1.23's (Debian 13)."""
    with open(log_path, encoding="utf-8", errors="replace") as log:
        return re.findall(r"-> (\w+[@#]\d+)\." + request + r"\(([^)]*)\)", log.read())


def surface_of(log_path, toplevel):
    """The wl_surface that an xdg_toplevel of the protocol log shows."""
    shell_surface = next(surface for surface, arguments in requests(log_path, "get_toplevel")
                         if f"new id {toplevel}" in arguments)
    for _, arguments in requests(log_path, "get_xdg_surface"):
        created, surface = arguments.split(", ")
        if created == f"new id {shell_surface}":
            return surface
    raise Failure(f"no surface for {toplevel}")


def pointer_events(log_path):
    """How many times the compositor has told the program of the pointer's entering or moving."""
    with open(log_path, encoding="utf-8", errors="replace") as log:
        return len(re.findall(r" wl_pointer[@#]\d+\.(?:enter|motion)\(", log.read()))


def keyboard_entered(log_path, surface):
    """Whether the compositor last gave the keyboard to that surface."""
    with open(log_path, encoding="utf-8", errors="replace") as log:
        entered = re.findall(r" wl_keyboard[@#]\d+\.enter\(\d+, (wl_surface[@#]\d+),", log.read())
    return bool(entered) and entered[-1] == surface


def check_fixed_size(log_path):
    """A fixed size: the compositor is told the same least and greatest size."""
    minimum = requests(log_path, "set_min_size")
    maximum = requests(log_path, "set_max_size")
    if not minimum or not maximum:
        raise Failure("the window told the compositor no size limits: it did not run on Wayland")
    least, greatest = minimum[-1][1], maximum[-1][1]
    if least != greatest or least == "0, 0":
        raise Failure(f"least size {least}, greatest {greatest}: not of fixed size")


def check_title_bar(shot, client):
    """Qt's frame around the client area, of one colour, with a title bar above it that shows the caption in its
    middle and the close box at its right end."""
    left, top, width, height = client
    if left < 1 or top < 1:
        raise Failure(f"no room for a frame around the client area at {client}")
    frame = shot.at(left - 1, top + height // 2)
    sides = [(left - 1, y) for y in range(top, top + height)] + [(left + width, y) for y in range(top, top + height)] + \
            [(x, top + height) for x in range(left, left + width)]
    if frame == SKY_BLUE or any(shot.at(x, y) != frame for x, y in sides):
        raise Failure(f"the client area has no frame of one colour around it ({frame} at its left)")
    bar_top = top
    while bar_top > 0 and shot.at(left - 1, bar_top - 1) == frame and shot.at(left + width, bar_top - 1) == frame:
        bar_top -= 1
    if top - bar_top < 15:
        raise Failure(f"the frame has no title bar above the client area: {top - bar_top} rows")
    bar = [(x, y) for y in range(bar_top, top) for x in range(left, left + width)]
    middle = [(x, y) for x, y in bar if left + width // 3 <= x < left + 2 * width // 3]
    if not any(ink(shot.at(x, y), frame) for x, y in middle):
        raise Failure("the title bar shows no caption")
    close = [(x, y) for x, y in bar if x >= left + width - 30]
    if not any(ink(shot.at(x, y), frame) for x, y in close):
        raise Failure("the title bar shows no close box at its right end")


def weston_screenshot(env, runtime, socket, folder):
    """weston-screenshooter's shot of the whole output, as a Picture; its file is kept under `folder`."""
    before = set(os.listdir(folder))
    # It writes into the folder it runs in.
    taking = subprocess.run(["weston-screenshooter"], cwd=folder, capture_output=True, text=True, timeout=20,
                            env=dict(env, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket))
    if taking.returncode != 0:
        raise Failure(f"weston-screenshooter failed: {taking.stderr.strip()}")
    taken = sorted(set(os.listdir(folder)) - before)
    if not taken:
        raise Failure("weston-screenshooter wrote nothing")
    return os.path.join(folder, taken[-1])


def headless_weston_run(program, work, env, output):
    runtime = tempfile.mkdtemp(prefix="mandelbrot-wayland-")
    shots = tempfile.mkdtemp(prefix="mandelbrot-shots-")
    # weston-screenshooter needs weston's debug protocols.
    weston = start_weston(runtime, "wl-headless", env, "--backend=headless-backend.so", "--width=1280",
                          "--height=1024", "--debug")
    log_path = os.path.join(work, "wayland-headless.log")
    app = None
    try:
        with open(log_path, "w", encoding="utf-8") as log:
            app = subprocess.Popen([program], cwd=work, env=native_wayland_env(env, runtime, "wl-headless"),
                                   stdout=log, stderr=subprocess.STDOUT)

        def mapped():
            if app.poll() is not None:
                raise Failure(f"the program ended with {app.returncode}")
            shot = Picture(weston_screenshot(env, runtime, "wl-headless", shots))
            client = shot.client_area()
            return (shot, client) if client else None

        shot, client = wait_for(mapped, 30, "the window's mapping")
        if client[2:] != CLIENT:
            raise Failure(f"the window maps with a client area of {client[2:]}, not {CLIENT}")
        shot.image.save(os.path.join(output, "e2e-weston-headless.png"))
        check_title_bar(shot, client)
        check_fixed_size(log_path)
    finally:
        if app is not None:
            stop(app)
        stop(weston)
        shutil.rmtree(runtime, ignore_errors=True)
        shutil.rmtree(shots, ignore_errors=True)


class XScreen:
    """The X server's screen, which shows the nested weston's output at its top left, and its pointer, which weston
    hands on to the program whose protocol log is at `log_path`."""

    def __init__(self, env, work, log_path):
        self.env = env
        self.path = os.path.join(work, "screen.png")
        self.log_path = log_path

    def shot(self):
        run(["import", "-window", "root", self.path], self.env)
        return Picture(self.path)

    def click(self, x, y):
        # The press once the program has been told of the pointer's arrival, so that Qt has taken its entering.
        told = pointer_events(self.log_path)
        run(["xdotool", "mousemove", "--sync", str(x), str(y)], self.env)
        wait_for(lambda: pointer_events(self.log_path) > told, 10, f"the pointer's arrival at {x}, {y}")
        run(["xdotool", "click", "1"], self.env)
        self.park()

    def park(self):
        """The pointer on weston's panel: off the windows, and still in weston's window, which takes the keys."""
        run(["xdotool", "mousemove", "--sync", "640", "12"], self.env)

    def enter(self):
        """The pointer into weston's window from outside it: weston follows the pointer only from its entering."""
        run(["xdotool", "mousemove", "--sync", "640", "1015"], self.env)
        self.park()


def nested_weston_run(program, renderer, work, env, output):
    server, display = start_xvfb()
    x_env = dict(env, DISPLAY=display)
    runtime = tempfile.mkdtemp(prefix="mandelbrot-wayland-")
    weston = None
    app = None
    log_path = os.path.join(work, "wayland-nested.log")
    try:
        weston = start_weston(runtime, "wl-nested", x_env, "--backend=x11-backend.so", "--width=1280",
                              "--height=1000")
        screen = XScreen(x_env, work, log_path)
        with open(log_path, "w", encoding="utf-8") as log:
            app = subprocess.Popen([program], cwd=work, env=native_wayland_env(env, runtime, "wl-nested"),
                                   stdout=log, stderr=subprocess.STDOUT)
        screen.enter()
        left, top, width, height = wait_for(lambda: screen.shot().client_area(), 30, "the window's mapping")
        if (width, height) != CLIENT:
            raise Failure(f"the window maps with a client area of {(width, height)}, not {CLIENT}")

        # Go draws what the independent renderer draws, pixel for pixel.
        screen.click(left + GO[0], top + GO[1])
        expected_path = os.path.join(work, "expected.bmp")
        run([renderer, "--decimal-separator=,", "-1,5", "0,5", "-1", "1", expected_path], env)
        _, _, expected = decoded(expected_path, env)

        def drawn():
            shot = screen.shot()
            shown = bytes(channel for y in range(PICTURE[3]) for x in range(PICTURE[2])
                          for channel in shot.at(left + PICTURE[0] + x, top + PICTURE[1] + y))
            return shot if shown == expected else None

        shot = wait_for(drawn, 20, "the drawing of the initial view")
        shot.image.save(os.path.join(output, "e2e-weston-nested.png"))
        face_of_the_window = shot.count(FACE)

        # A bad bound: the error box, a child of the main window, captioned with the title.
        screen.click(left + EDIT1[0], top + EDIT1[1])
        run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], x_env)
        run(["xdotool", "type", "--delay", "20", "abc"], x_env)
        screen.click(left + GO[0], top + GO[1])

        def box_shown():
            titles = requests(log_path, "set_title")
            return len(requests(log_path, "get_toplevel")) >= 2 and any(f'"{TITLE}"' in title for _, title in titles)

        wait_for(box_shown, 10, "the error box")
        toplevels = [re.search(r"new id (xdg_toplevel[@#]\d+)", arguments).group(1)
                     for _, arguments in requests(log_path, "get_toplevel")]
        parents = requests(log_path, "set_parent")
        if not parents or parents[-1] != (toplevels[-1], toplevels[0]):
            raise Failure(f"the error box {toplevels[-1]} has the parents {parents}, not the main window {toplevels[0]}")
        # Enter closes the box once it has the keyboard.
        box_surface = surface_of(log_path, toplevels[-1])
        wait_for(lambda: keyboard_entered(log_path, box_surface), 10, "the error box's taking of the keyboard")

        def box_painted():
            """A shot with the box's face beside the main window's, a hundred pixels square at least."""
            shot = screen.shot()
            return shot if shot.count(FACE) > face_of_the_window + 100 * 100 else None

        wait_for(box_painted, 10, "the error box's painting").image.save(
            os.path.join(output, "e2e-weston-nested-box.png"))
        run(["xdotool", "key", "Return"], x_env)

        # The close box at the right end of Qt's title bar ends the program.
        def close_box():
            shot = screen.shot()
            crosses = [(x, y) for y in range(top - 25, top - 3) for x in range(left + width - 30, left + width)
                       if ink(shot.at(x, y), shot.at(left + width // 2, top - 2))]
            if not crosses or shot.client_area() != (left, top, width, height):
                return None
            return (sum(x for x, _ in crosses) // len(crosses), sum(y for _, y in crosses) // len(crosses))

        centre = wait_for(close_box, 10, "the error box's closing")
        main_surface = surface_of(log_path, toplevels[0])
        wait_for(lambda: keyboard_entered(log_path, main_surface), 10, "the main window's taking of the keyboard")
        screen.click(*centre)
        wait_for_the_end(app, "its close box")
    finally:
        if app is not None:
            stop(app)
        if weston is not None:
            stop(weston)
        stop_xvfb(server)
        shutil.rmtree(runtime, ignore_errors=True)


def xwayland_session_run(program, work, env, output):
    """X11 in a Wayland session: weston stands for the session's compositor, Xvfb and openbox for XWayland and the
    desktop's window manager."""
    runtime = tempfile.mkdtemp(prefix="mandelbrot-wayland-")
    weston = start_weston(runtime, "wl-session", env, "--backend=headless-backend.so")
    server, display = start_xvfb()
    session_env = dict(env, DISPLAY=display, XDG_SESSION_TYPE="wayland", XDG_RUNTIME_DIR=runtime,
                       WAYLAND_DISPLAY="wl-session")
    session_env.pop("QT_QPA_PLATFORM", None)
    manager_log = open(os.path.join(work, "openbox.log"), "w+", encoding="utf-8")
    manager = subprocess.Popen(["openbox"], env=dict(session_env, LC_ALL="C.UTF-8", LANG="C.UTF-8"),
                               stdout=manager_log, stderr=subprocess.STDOUT)
    app = None
    try:
        def managing():
            if manager.poll() is not None:
                manager_log.seek(0)
                raise Failure(f"openbox ended with {manager.returncode}: {manager_log.read().strip()}")
            return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                             session_env)

        wait_for(managing, 20, "openbox's start")
        # Had Qt chosen the session's Wayland, no X window of the program would appear.
        app, window = start_program(program, work, session_env)
        extents = wait_for(lambda: properties(window, session_env, "_NET_FRAME_EXTENTS").get("_NET_FRAME_EXTENTS"),
                           10, "openbox's frame")
        frame_left, _, frame_top, _ = (int(value) for value in extents[1].split(", "))
        info = dict(line.strip().split(":", 1) for line in run(["xwininfo", "-id", window], session_env).splitlines()
                    if ":" in line)
        client = tuple(int(info[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        frame = (client[0] - frame_left, client[1] - frame_top)
        if frame != WINDOW[:2] or client[2:] != CLIENT:
            raise Failure(f"in the Wayland session the frame is at {frame} around a client of {client[2:]}")
        run(["xdotool", "mousemove", "--sync", "0", "0"], session_env)
        shot_path = os.path.join(output, "e2e-xwayland-session.png")

        def window_shown():
            run(["import", "-window", "root", shot_path], session_env)
            shown = Picture(shot_path).client_area()
            if shown != client:
                raise NotYet(f"the screen shows the window's colour at {shown}, not {client}")
            return True

        wait_for(window_shown, 10, "the window's showing on the screen")
        name = properties(window, session_env, "_NET_WM_NAME").get("_NET_WM_NAME")
        if name != ("UTF8_STRING", f'"{CAPTION}"'):
            raise Failure(f"the window's name is {name}")
        stop_program(app, session_env, client[:2])
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait()
        stop(manager)
        manager_log.close()
        stop_xvfb(server)
        stop(weston)
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    if len(sys.argv) != 4:
        print("usage: sessions_e2e.py MANDELBROT RENDERER OUTPUT_DIR", file=sys.stderr)
        return 2
    program, renderer, output = (os.path.abspath(argument) for argument in sys.argv[1:])
    for tool in ("weston", "weston-screenshooter", "Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import",
                 "bmptoppm"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing", file=sys.stderr)
            return 1
    os.makedirs(output, exist_ok=True)
    work = tempfile.mkdtemp(prefix="mandelbrot-sessions-")
    env = dict(os.environ, LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8")
    try:
        sessions = (("native Wayland, headless weston", lambda: headless_weston_run(program, work, env, output)),
                    ("native Wayland, weston in an X server",
                     lambda: nested_weston_run(program, renderer, work, env, output)),
                    ("X11 in a Wayland session", lambda: xwayland_session_run(program, work, env, output)))
        for name, session in sessions:
            session()
            print(f"passed: {name}")
        print(f"sessions e2e passed; screenshots in {output}")
        return 0
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
