#!/usr/bin/env python3
"""mandelbrot-render's pictures of any size, read back by Pillow and compared pixel for pixel with a reference drawn
apart from the engine (reference_picture: the plain loop over the grid as the description forms it), as PNG and
BMP, at sizes that take one column, one row, bands cut short and tiles of every kind; the same file for every
number of threads; the window's grid by default."""
import io
import os
import subprocess
import sys

from PIL import Image

import checks
from checks import Failure

INITIAL = ("-1.5", "0.5", "-1", "1")
SEAHORSE = ("-0.7463", "-0.7413", "0.1102", "0.1152")
# Bounds the wrong way round: the picture mirrored both ways.
MIRRORED = ("0.5", "-1.5", "1", "-1")

# view, width, height, file name; the kernel's bands hold 500 rows, its tiles 512 columns.
SIZES = [
    (INITIAL, 500, 500, "grid.bmp"),
    (INITIAL, 1, 1, "point.png"),
    (INITIAL, 1, 523, "column.bmp"),
    (SEAHORSE, 523, 1, "row.png"),
    (INITIAL, 3, 701, "narrow.Png"),
    (SEAHORSE, 701, 3, "flat.bmp"),
    (INITIAL, 1237, 611, "wide.png"),
    (MIRRORED, 611, 1237, "tall.bmp"),
    (SEAHORSE, 1237, 611, "wide.BMP"),
    # Rows that mirror each other exactly: the top half drawn, each row written twice.
    (INITIAL, 701, 1001, "halves.bmp"),
]
THREADS = [1, 2, 3, 8]

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def reference(program, view, width, height, cache={}):
    key = (view, width, height)
    if key not in cache:
        cache[key] = subprocess.run([program, *view, str(width), str(height)], capture_output=True,
                                    check=True).stdout
    return cache[key]


def render(program, path, *arguments):
    result = subprocess.run([program, "--decimal-separator=.", *arguments, path], capture_output=True, text=True,
                            timeout=120)
    if result.returncode != 0:
        raise Failure(f"{' '.join(arguments)} {path}: status {result.returncode}, {result.stderr.strip()}")
    return open(path, "rb").read()


def pixels(data):
    """The size and the RGB bytes of a picture, which Pillow decodes: a PNG of the palette of the picture's colours
    (126 and black at 500 iterations), a 24-bit BMP."""
    image = Image.open(io.BytesIO(data))
    image.load()
    mode = "P" if data.startswith(PNG_SIGNATURE) else "RGB"
    if image.mode != mode:
        raise Failure(f"a picture in mode {image.mode}, not {mode}")
    return image.size, image.convert("RGB").tobytes()


def compare(data, expected, width, height, what):
    size, got = pixels(data)
    if size != (width, height):
        raise Failure(f"{what}: {size[0]} x {size[1]} pixels")
    if got != expected:
        at = next(i for i in range(len(got)) if got[i] != expected[i]) // 3
        x, y = at % width, at // width
        raise Failure(f"{what}: pixel ({x}, {y}) is {tuple(got[3 * at:3 * at + 3])}, "
                      f"not {tuple(expected[3 * at:3 * at + 3])}")


def sizes(program, reference_program, work):
    for view, width, height, name in SIZES:
        data = render(program, os.path.join(work, name), f"--size={width}x{height}", *view)
        png = name.lower().endswith(".png")
        if data.startswith(PNG_SIGNATURE) != png or (not png and not data.startswith(b"BM")):
            raise Failure(f"{name} is not a {'PNG' if png else 'BMP'} file: {data[:8]!r}")
        compare(data, reference(reference_program, view, width, height), width, height, name)


def threads(program, reference_program, work):
    width, height = 1237, 611
    expected = reference(reference_program, SEAHORSE, width, height)
    for suffix in ("png", "bmp"):
        files = {count: render(program, os.path.join(work, f"threads-{count}.{suffix}"), f"--threads={count}",
                               f"--size={width}x{height}", *SEAHORSE) for count in THREADS}
        compare(files[1], expected, width, height, f"one thread, {suffix}")
        for count in THREADS[1:]:
            if files[count] != files[1]:
                raise Failure(f"{count} threads wrote another {suffix} file than one thread")


def window_grid(program, _reference_program, work):
    """Without --size, with --size=500x500 and with --size=500 of a square view: the window's picture, one file."""
    grid = render(program, os.path.join(work, "default.bmp"), *INITIAL)
    for option in ("--size=500x500", "--size=500"):
        if render(program, os.path.join(work, "sized.bmp"), option, *INITIAL) != grid:
            raise Failure(f"{option} wrote another file than the default")


def square_pixels(program, _reference_program, work):
    """--size=WIDTH: the height that makes the pixels square, rounded, and at least one row."""
    for view, width, height in [(("-2", "2", "-1", "1.5"), 640, 400), (("-2", "2", "-1", "1.5"), 641, 401),
                                (("0", "3", "1", "1"), 90, 1), (("3", "0", "1", "-1"), 7, 5)]:
        size, _ = pixels(render(program, os.path.join(work, "square.png"), f"--size={width}", *view))
        if size != (width, height):
            raise Failure(f"--size={width} of {' '.join(view)}: {size[0]} x {size[1]}, not {width} x {height}")


if __name__ == "__main__":
    sys.exit(checks.run([sizes, threads, window_grid, square_pixels], "MANDELBROT_RENDER REFERENCE_PICTURE"))
