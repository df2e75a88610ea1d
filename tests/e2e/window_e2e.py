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
# Pixels of the initial view with the colours the description gives them.
INITIAL_VIEW_PIXELS = {(0, 0): (1, 6, 10), (499, 499): (1, 6, 10), (374, 250): (0, 0, 0), (0, 259): (255, 5, 10),
                       (63, 231): (233, 250, 10)}


class Failure(Exception):
    pass


def run(command, env, timeout=30):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise Failure(f"{' '.join(command)} failed: {result.stderr.strip()}")
    return result.stdout


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        raise Failure("Xvfb did not start")
    return server, ":" + number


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


def wait_for_file(path, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path):
            return
        time.sleep(0.05)
    raise Failure(f"{path} was not written")


def main():
    if len(sys.argv) != 4:
        print("usage: window_e2e.py MANDELBROT RENDERER OUTPUT_DIR", file=sys.stderr)
        return 2
    program, renderer, output = sys.argv[1:]
    for tool in ("Xvfb", "xdotool", "import", "bmptoppm"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing", file=sys.stderr)
            return 1

    server, display = start_xvfb()
    work = tempfile.mkdtemp(prefix="mandelbrot-e2e-")
    env = dict(os.environ, DISPLAY=display, LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8")
    env.pop("QT_QPA_PLATFORM", None)
    app = None
    try:
        app = subprocess.Popen([program], cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        window = None
        deadline = time.monotonic() + 20
        while window is None and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)], env=env,
                                   capture_output=True, text=True)
            window = found.stdout.split()[0] if found.stdout.split() else None
            if window is None:
                time.sleep(0.1)
        if window is None:
            state = "still running" if app.poll() is None else f"ended with {app.returncode}"
            raise Failure(f"the window did not appear; the program is {state}")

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
        wait_for_file(first, 20)
        expected_file = os.path.join(work, "expected.bmp")
        run([renderer, "--decimal-separator=,", "-1,5", "0,5", "-1", "1", expected_file], env)
        width, height, pixels = decoded(first, env)
        if (width, height) != (500, 500):
            raise Failure(f"saved picture is {width}x{height}")
        if pixels != decoded(expected_file, env)[2]:
            raise Failure("the saved picture is not the initial view")
        for (x, y), colour in INITIAL_VIEW_PIXELS.items():
            at = (y * 500 + x) * 3
            if tuple(pixels[at:at + 3]) != colour:
                raise Failure(f"pixel {(x, y)} is {tuple(pixels[at:at + 3])}, expected {colour}")

        run(["xdotool", "mousemove", "--sync", "0", "0"], env)
        time.sleep(0.5)
        screenshot = os.path.join(output, "e2e-window.png")
        run(["import", "-window", "root", screenshot], env)
        # What reached the screen: the picture at its place in the window, read off the X server.
        shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env, capture_output=True, timeout=30)
        if shot.returncode != 0:
            raise Failure(f"import failed: {shot.stderr.decode(errors='replace').strip()}")
        screen_width, _, screen = ppm_pixels(shot.stdout)
        for (x, y), colour in INITIAL_VIEW_PIXELS.items():
            at = ((top + PICTURE[1] + y) * screen_width + left + PICTURE[0] + x) * 3
            if tuple(screen[at:at + 3]) != colour:
                raise Failure(f"the screen shows {tuple(screen[at:at + 3])} at picture pixel {(x, y)}, expected {colour}")

        # A double click zooms twice; the new picture goes under a typed name.
        click(PICTURE_CENTRE, repeat=2)
        click(NAME_FIELD)
        run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], env)
        run(["xdotool", "type", "--delay", "20", "zoomed"], env)
        click(SAVE)
        zoomed = os.path.join(work, "zoomed.JPG")
        wait_for_file(zoomed, 20)
        run([renderer, "--decimal-separator=,", "-0,5625", "-0,4375", "-0,0625", "0,0625", expected_file], env)
        if decoded(zoomed, env)[2] != decoded(expected_file, env)[2]:
            raise Failure("the double click did not zoom in twice")

        click(EXIT)
        try:
            code = app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after E.X.I.T") from None
        if code != 0:
            raise Failure(f"the program ended with {code}: {app.stdout.read().decode(errors='replace')}")
        print(f"window e2e passed; screenshot {screenshot}")
        return 0
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait()
        if app is not None:
            output = app.stdout.read().decode(errors="replace").strip()
            if output:
                print(f"the program said: {output}", file=sys.stderr)
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
