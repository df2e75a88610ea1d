#!/usr/bin/python3
"""The installed program started as the desktop menu starts it, in an X server (run under xvfb-run): its window
carries the menu entry's icon at the sizes taken from a window and the class its entry names; E.X.I.T ends it."""
import configparser
import os
import shutil
import subprocess
import sys

from PIL import Image

EXIT_BUTTON = (536 + 44, 312 + 16)
WINDOW_ICON_SIZES = (16, 22, 24, 32, 48, 64)


class Failure(Exception):
    pass


def run(command, env):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise Failure(f"{' '.join(command)} failed: {result.stderr.strip()}")
    return result.stdout


def cardinals(window, atom, bits, env):
    """The values of a window property as numbers, whatever its type."""
    text = run(["xprop", "-len", "100000000", "-id", window, "-notype", f"{bits}c", atom], env)
    _, _, values = text.partition("=")
    if not values.strip():
        raise Failure(f"the window has no {atom}: {text.strip()}")
    return [int(value) for value in values.replace("\n", "").split(",")]


def window_icons(window, env):
    """_NET_WM_ICON: width, height, then width × height ARGB pixels, for each size in turn."""
    values = cardinals(window, "_NET_WM_ICON", 32, env)
    icons = {}
    at = 0
    while at < len(values):
        width, height = values[at], values[at + 1]
        icons[(width, height)] = values[at + 2:at + 2 + width * height]
        at += 2 + width * height
    return icons


def installed_icons(prefix, name):
    """The menu entry's icon in each size folder of the hicolor theme, as ARGB pixels read by Pillow."""
    icons = {}
    theme = os.path.join(prefix, "share", "icons", "hicolor")
    for folder in sorted(os.listdir(theme)):
        path = os.path.join(theme, folder, "apps", name + ".png")
        if os.path.exists(path):
            with Image.open(path) as image:
                picture = image.convert("RGBA")
            icons[picture.size] = [a << 24 | r << 16 | g << 8 | b for r, g, b, a in picture.getdata()]
    return icons


def main():
    if len(sys.argv) != 3:
        print("usage: installed_window.py PREFIX APP_ID  (under xvfb-run)", file=sys.stderr)
        return 2
    prefix, app_id = sys.argv[1:]
    entry_file = os.path.join(prefix, "share", "applications", app_id + ".desktop")
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str
    if not parser.read(entry_file, encoding="utf-8"):
        print(f"FAILED: no desktop entry {entry_file}", file=sys.stderr)
        return 1
    entry = parser["Desktop Entry"]

    # The menu runs Exec through PATH, on which the prefix's bin/ comes first.
    env = dict(os.environ, PATH=os.path.join(prefix, "bin") + os.pathsep + os.environ["PATH"], LC_ALL="C.UTF-8")
    env.pop("QT_QPA_PLATFORM", None)
    program = shutil.which(entry["Exec"].split()[0], path=env["PATH"])
    app = None
    try:
        if program != os.path.join(prefix, "bin", "mandelbrot"):
            raise Failure(f"Exec={entry['Exec']} runs {program}")
        app = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        window = run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(app.pid)], env).split()[0]

        # The window carries the sizes that task bars and docks take from it, each the installed one; the larger
        # ones they take from the theme.
        expected = installed_icons(prefix, entry["Icon"])
        shown = window_icons(window, env)
        if sorted(shown) != [(size, size) for size in WINDOW_ICON_SIZES]:
            raise Failure(f"the window's icon sizes {sorted(shown)}, not {WINDOW_ICON_SIZES}")
        for size, pixels in shown.items():
            if expected.get(size) != pixels:
                raise Failure(f"the window's {size[0]}x{size[1]} icon is not the installed one")

        instance, window_class = bytes(cardinals(window, "WM_CLASS", 8, env)).decode().rstrip("\0").split("\0")
        if window_class != entry["StartupWMClass"]:
            raise Failure(f"WM_CLASS class {window_class!r}, StartupWMClass {entry['StartupWMClass']!r}")

        run(["xdotool", "mousemove", "--window", window, "--sync", str(EXIT_BUTTON[0]), str(EXIT_BUTTON[1]),
             "click", "1"], env)
        if app.wait(timeout=10) != 0:
            output = app.stdout.read().decode(errors="replace")
            raise Failure(f"E.X.I.T ended the program with {app.returncode}: {output}")
        sizes = ", ".join(f"{width}x{height}" for width, height in sorted(shown))
        print(f"{program}: WM_CLASS {instance!r}, {window_class!r}; icons {sizes}")
        return 0
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait()


if __name__ == "__main__":
    sys.exit(main())
