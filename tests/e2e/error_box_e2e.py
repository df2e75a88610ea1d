#!/usr/bin/env python3
"""The error box of a Save with a long name, in a real X server as a user meets it: typed into the name field with the
keyboard, saved with the mouse, read off the screen. Every character of the message shows within the box and the box
within the screen, counted against the glyphs of the window's bitmap font as FreeType (Pillow) draws them."""
import os
import subprocess
import sys
import time

from PIL import Image, ImageDraw, ImageFont

from classic_window_e2e import start_program, stop_program
from window_e2e import GO, NAME_FIELD, SAVE, Failure, main_in_x_server, run

FONT = "/usr/share/wine/fonts/ms_sans_serif.ttf"
# The font's one bitmap strike, the window font's 11 pixels.
STRIKE = 13


def ink(image):
    """The black pixels of a picture: text, and the few lines of the box drawn in black."""
    return sum(1 for pixel in image.convert("RGB").getdata() if pixel == (0, 0, 0))


def ink_of_characters(text, font):
    """The black pixels of the characters, each drawn on its own, wherever the lines break."""
    total = 0
    for character in text:
        glyph = Image.new("RGB", (4 * STRIKE, 3 * STRIKE), (255, 255, 255))
        ImageDraw.Draw(glyph).text((STRIKE, STRIKE), character, font=font, fill=(0, 0, 0))
        total += ink(glyph)
    return total


def error_box(app, env, main_window):
    """The screen's picture of the box that appears, and its rectangle; the screen's size."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)], env=env,
                               capture_output=True, text=True).stdout.split()
        boxes = [window for window in found if window != main_window]
        if boxes:
            time.sleep(0.5)
            info = dict(line.strip().split(":", 1) for line in run(["xwininfo", "-id", boxes[0]], env).splitlines()
                        if ":" in line)
            rect = tuple(int(info[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
            shot = subprocess.run(["import", "-window", "root", "png:-"], env=env, capture_output=True, timeout=30)
            with open(os.path.join(env["E2E_WORK"], "screen.png"), "wb") as file:
                file.write(shot.stdout)
            screen = Image.open(os.path.join(env["E2E_WORK"], "screen.png")).convert("RGB")
            left, top, width, height = rect
            return screen.crop((left, top, left + width, top + height)), rect, screen.size, boxes[0]
        time.sleep(0.1)
    raise Failure("no error box appeared")


def save_as(name, app, env, window, origin):
    """Types the name into the name field and presses Save."""
    def click(point):
        run(["xdotool", "mousemove", "--sync", str(origin[0] + point[0]), str(origin[1] + point[1]), "click", "1"], env)
    click(NAME_FIELD)
    run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], env)
    run(["xdotool", "type", "--delay", "2", name], env)
    click(SAVE)
    return error_box(app, env, window)


def close_box(box_window, env):
    run(["xdotool", "windowfocus", "--sync", box_window, "key", "Return"], env)
    time.sleep(0.3)


def error_box_run(arguments, work, env):
    program, output = arguments
    # The message names the folder as the program resolves it.
    work = os.path.realpath(work)
    env = dict(env, E2E_WORK=work)
    font = ImageFont.truetype(FONT, STRIKE)
    app = None
    try:
        app, window = start_program(program, work, env)
        geometry = dict(line.split("=", 1) for line in run(["xdotool", "getwindowgeometry", "--shell", window], env).split())
        origin = (int(geometry["X"]), int(geometry["Y"]))
        run(["xdotool", "mousemove", "--sync", str(origin[0] + GO[0]), str(origin[1] + GO[1]), "click", "1"], env)

        # A short message in one line: what the box shows beside its text (the icon, the OK button).
        missing = os.path.join(work, "missing")
        short, _, _, box_window = save_as(missing + "/x", app, env, window, origin)
        short_text = f'Cannot create file "{missing}/x.JPG". No such file or directory.'
        beside_the_text = ink(short) - ink_of_characters(short_text, font)
        close_box(box_window, env)

        name = "a" * 300
        box, rect, screen_size, box_window = save_as(name, app, env, window, origin)
        box.save(os.path.join(output, "e2e-error-box-long-name.png"))
        text = f'Cannot create file "{work}/{name}.JPG". File name too long.'
        left, top, width, height = rect
        if left < 0 or top < 0 or left + width > screen_size[0] or top + height > screen_size[1]:
            raise Failure(f"the box at {rect} reaches beyond the screen of {screen_size}")
        shown, expected = ink(box) - beside_the_text, ink_of_characters(text, font)
        if shown != expected:
            raise Failure(f"the box shows {shown} pixels of text, the message's characters have {expected}")
        close_box(box_window, env)
        stop_program(app, env, origin)
        return f"error box e2e passed: {width} x {height}, {shown} pixels of text; screenshot in {output}"
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait()


if __name__ == "__main__":
    sys.exit(main_in_x_server("MANDELBROT OUTPUT_DIR", ("xdotool", "import"), error_box_run))
