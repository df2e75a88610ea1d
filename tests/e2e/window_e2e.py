#!/usr/bin/env python3
"""One run of the program in a real X server: Go, Save, a double click, Save again, Exit, all with the mouse."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

CAPTION = " " * 31 + "Фрактальное множество МАНДЕЛЬБРОТА !!!"
WINDOW = (295, 211, 643, 589)
# Client coordinates of the centres of the controls the test presses.
GO = (536 + 44, 176 + 16)
SAVE = (536 + 44, 248 + 12)
EXIT = (536 + 44, 312 + 16)
NAME_FIELD = (536 + 40, 216 + 10)
PICTURE = (8, 8)
PICTURE_CENTRE = (PICTURE[0] + 250, PICTURE[1] + 250)


class Failure(Exception):
    pass


class NotYet(Failure):
    """Raised by a condition that wait_for asks while the state it waits for has not come, to tell what it saw."""


def run(command, env, timeout=30):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise Failure(f"{' '.join(command)} failed: {result.stderr.strip()}")
    return result.stdout


def start_xvfb():
    """An X server of its own on a number it picks itself, once it answers a client. It never resets: by default it
    would as its last client leaves, and drop a client that connects meanwhile. What it says goes to server.log."""
    read_end, write_end = os.pipe()
    log = tempfile.NamedTemporaryFile(prefix="mandelbrot-xvfb-", suffix=".log", delete=False)
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
    server.log = log.name
    log.close()
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    display = ":" + number
    if not number or subprocess.run(["xwininfo", "-root", "-display", display], capture_output=True).returncode != 0:
        server.kill()
        server.wait()
        said = server_log(server)
        os.unlink(server.log)
        raise Failure(f"Xvfb did not start: {said}")
    return server, display


def server_log(server):
    with open(server.log, encoding="utf-8", errors="replace") as log:
        return log.read().strip()


def stop_xvfb(server):
    server.terminate()
    server.wait()
    os.unlink(server.log)


def ppm_pixels(ppm):
    """The RGB triples of a binary PPM as netpbm writes it."""
    fields = []
    at = 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("not a binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[at + 1:]


def decoded(path, env):
    """The picture file as netpbm's BMP reader sees it."""
    result = subprocess.run(["bmptoppm", path], env=env, capture_output=True, timeout=30)
    if result.returncode != 0:
        raise Failure(f"bmptoppm cannot read {path}: {result.stderr.decode(errors='replace').strip()}")
    return ppm_pixels(result.stdout)


def wait_for(condition, seconds, what):
    """Asks `condition` again and again until it gives something true, which it returns; a Failure that names `what`
    once `seconds` have passed without. A condition may raise NotYet instead of giving nothing, and the last NotYet
    tells why the wait ended; any other Failure ends it at once."""
    deadline = time.monotonic() + seconds
    last = None
    while True:
        try:
            found = condition()
        except NotYet as not_yet:
            found, last = None, not_yet
        if found:
            return found
        if time.monotonic() >= deadline:
            raise Failure(f"{what} did not happen within {seconds} s" + (f": {last}" if last else ""))
        time.sleep(0.05)


def reference_pixels():
    """The pixels of the initial view and the colours the description gives them, {(x, y): (red, green, blue)}, from
    the tests' shared list."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "initial_view_pixels.txt")
    with open(path, encoding="utf-8") as listing:
        rows = [line.split() for line in listing if line.strip() and not line.startswith("#")]
    pixels = {(int(x), int(y)): (int(red), int(green), int(blue)) for x, y, red, green, blue in rows}
    if not pixels:
        raise Failure(f"{path} lists no pixels")
    return pixels


class Screen:
    """A screenshot of the whole X screen, read at coordinates from an origin, such as a window's client area; with
    `keep`, the same screenshot is saved as that file."""

    def __init__(self, env, origin, keep=None):
        shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env, capture_output=True,
                              timeout=30)
        if shot.returncode != 0:
            raise Failure(f"import failed: {shot.stderr.decode(errors='replace').strip()}")
        self.width, _, self.pixels = ppm_pixels(shot.stdout)
        self.origin = origin
        if keep:
            saved = subprocess.run(["convert", "ppm:-", keep], input=shot.stdout, capture_output=True, timeout=30)
            if saved.returncode != 0:
                raise Failure(f"convert cannot write {keep}: {saved.stderr.decode(errors='replace').strip()}")

    def at(self, x, y):
        at = ((self.origin[1] + y) * self.width + self.origin[0] + x) * 3
        return tuple(self.pixels[at:at + 3])

    def expect(self, what, rect, samples):
        left, top, width, height = rect
        for (x, y), colour in samples(width, height).items():
            if self.at(left + x, top + y) != colour:
                raise Failure(f"{what} at {x}, {y} is {self.at(left + x, top + y)}, expected {colour}")


def visible_windows(app, env):
    """The program's windows that the X server shows."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)], env=env,
                          capture_output=True, text=True).stdout.split()


def wait_for_screen(app, window, env, origin, check, what, keep=None):
    """The screen read at `origin`, once the program shows `window` alone (a hint would cover part of it) and `check`
    passes on it: it raises Failure while the screen is not yet as expected. With `keep`, that screenshot is saved."""
    def settled():
        shown = visible_windows(app, env)
        if shown != [window]:
            raise NotYet(f"the program shows the windows {shown}, not {window} alone")
        screen = Screen(env, origin, keep)
        try:
            check(screen)
        except Failure as failure:
            raise NotYet(str(failure)) from None
        return screen

    return wait_for(settled, 10, what)


def wait_for_the_end(app, cause):
    """The program's end, with status 0, after `cause`."""
    try:
        code = app.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure(f"the program did not end after {cause}") from None
    if code != 0:
        said = app.stdout.read().decode(errors="replace") if app.stdout else ""
        raise Failure(f"the program ended with {code} after {cause}: {said}")


def stop_program(app, env, origin):
    """E.X.I.T pressed in the window at `origin`, and the program's end."""
    run(["xdotool", "mousemove", "--sync", str(origin[0] + EXIT[0]), str(origin[1] + EXIT[1]), "click", "1"], env)
    wait_for_the_end(app, "E.X.I.T")


def main_in_x_server(usage, tools, session):
    """The frame of a run in an X server of its own (Xvfb) under a Russian locale: checks the call and the tools,
    starts the server, runs `session(arguments, work, env)` with a scratch folder and the environment, prints what it
    returns or its failure, and gives the exit status."""
    if len(sys.argv) != len(usage.split()) + 1:
        print(f"usage: {os.path.basename(sys.argv[0])} {usage}", file=sys.stderr)
        return 2
    for tool in ("Xvfb", "xwininfo", *tools):
        if shutil.which(tool) is None:
            print(f"{tool} is missing", file=sys.stderr)
            return 1
    try:
        server, display = start_xvfb()
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    work = tempfile.mkdtemp(prefix="mandelbrot-e2e-")
    env = dict(os.environ, DISPLAY=display, LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8")
    env.pop("QT_QPA_PLATFORM", None)
    try:
        print(session(sys.argv[1:], work, env))
        return 0
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        print(f"the X server said: {server_log(server)}", file=sys.stderr)
        return 1
    finally:
        stop_xvfb(server)
        shutil.rmtree(work, ignore_errors=True)


def window_run(arguments, work, env):
    program, renderer, output = arguments
    app = None
    try:
        initial_view_pixels = reference_pixels()
        app = subprocess.Popen([program], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

        def shown_window():
            if app.poll() is not None:
                raise Failure(f"the program ended with {app.returncode}")
            return visible_windows(app, env)[:1]

        window = wait_for(shown_window, 20, "the window's appearance")[0]

        name = run(["xdotool", "getwindowname", window], env).rstrip("\n")
        if name != CAPTION:
            raise Failure(f"window caption {name!r}, expected {CAPTION!r}")
        geometry = dict(line.split("=", 1) for line in run(["xdotool", "getwindowgeometry", "--shell", window], env).split())
        placed = tuple(int(geometry[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
        if placed != WINDOW:
            raise Failure(f"window at {placed}, expected {WINDOW}")
        left, top = placed[0], placed[1]

        def click(point, repeat=1):
            run(["xdotool", "mousemove", "--sync", str(left + point[0]), str(top + point[1]),
                 "click", "--repeat", str(repeat), "--delay", "120", "1"], env)

        # Go, then Save: the loop handles the press on Save after the drawing has finished.
        click(GO)
        click(SAVE)
        first = os.path.join(work, "Имя рисунка.JPG")
        wait_for(lambda: os.path.exists(first), 20, f"the saving of {first}")
        expected_file = os.path.join(work, "expected.bmp")
        run([renderer, "--decimal-separator=,", "-1,5", "0,5", "-1", "1", expected_file], env)
        width, height, pixels = decoded(first, env)
        if (width, height) != (500, 500):
            raise Failure(f"saved picture is {width}x{height}")
        if pixels != decoded(expected_file, env)[2]:
            raise Failure("the saved picture is not the initial view")
        for (x, y), colour in initial_view_pixels.items():
            at = (y * 500 + x) * 3
            if tuple(pixels[at:at + 3]) != colour:
                raise Failure(f"pixel {(x, y)} is {tuple(pixels[at:at + 3])}, expected {colour}")

        # What reached the screen: the picture at its place in the window, read off the X server once the pointer
        # has left the window and the hint it showed has gone.
        run(["xdotool", "mousemove", "--sync", "0", "0"], env)
        screenshot = os.path.join(output, "e2e-window.png")

        def shows_the_initial_view(screen):
            for (x, y), colour in initial_view_pixels.items():
                if screen.at(x, y) != colour:
                    raise Failure(f"the screen shows {screen.at(x, y)} at picture pixel {(x, y)}, expected {colour}")

        wait_for_screen(app, window, env, (left + PICTURE[0], top + PICTURE[1]), shows_the_initial_view,
                        "the initial view's showing on the screen", screenshot)

        # A double click zooms twice; the new picture goes under a typed name.
        click(PICTURE_CENTRE, repeat=2)
        click(NAME_FIELD)
        run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], env)
        run(["xdotool", "type", "--delay", "20", "zoomed"], env)
        click(SAVE)
        zoomed = os.path.join(work, "zoomed.JPG")
        wait_for(lambda: os.path.exists(zoomed), 20, f"the saving of {zoomed}")
        run([renderer, "--decimal-separator=,", "-0,5625", "-0,4375", "-0,0625", "0,0625", expected_file], env)
        if decoded(zoomed, env)[2] != decoded(expected_file, env)[2]:
            raise Failure("the double click did not zoom in twice")

        stop_program(app, env, (left, top))
        return f"window e2e passed; screenshot {screenshot}"
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait()
        if app is not None:
            said = app.stdout.read().decode(errors="replace").strip()
            if said:
                print(f"the program said: {said}", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main_in_x_server("MANDELBROT RENDERER OUTPUT_DIR", ("xdotool", "import", "convert", "bmptoppm"),
                              window_run))
