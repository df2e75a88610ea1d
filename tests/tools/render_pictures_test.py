#!/usr/bin/env python3
"""mandelbrot-render's pictures of any size, read back by Pillow and compared pixel for pixel with a reference drawn
apart from the engine (reference_picture: the plain loop over the grid as the description forms it), as PNG and
BMP, at sizes that take one column, one row, bands cut short and tiles of every kind; the same file for every
number of threads; the window's grid by default; other counts than the window's."""
import io
import os
import subprocess
import sys
from fractions import Fraction

from PIL import Image

import checks
from checks import Failure

INITIAL = ("-1.5", "0.5", "-1", "1")
SEAHORSE = ("-0.7463", "-0.7413", "0.1102", "0.1152")
# A view whose coordinates 64-bit and 113-bit intermediates round to different doubles (engine/EXTENDED.md): the
# reference forms them in the extended format, as the engine does on every machine.
ROUNDING = ("-1.25694222748263", "0.491665375003232", "-0.0495466558061513", "1.69906094667971")
# Bounds the wrong way round: the picture mirrored both ways.
MIRRORED = ("0.5", "-1.5", "1", "-1")

# view, width, height, file name; the kernel's bands hold 500 rows, its tiles 512 columns.
SIZES = [
    (INITIAL, 500, 500, "grid.bmp"),
    (ROUNDING, 500, 500, "rounding.png"),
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


def reference(program, view, width, height, iterations=500, cache={}):
    key = (view, width, height, iterations)
    if key not in cache:
        cache[key] = subprocess.run([program, *view, str(width), str(height), str(iterations)], capture_output=True,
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


def other_counts(program, reference_program, work):
    """--iterations=N: the reference's pixels at that count, black at N and the band colours past their period of
    2048 counts, on one thread and on several."""
    width, height = 611, 503
    for view in (SEAHORSE, INITIAL):
        for count in (1, 2, 499, 501, 1000, 5000):
            expected = reference(reference_program, view, width, height, count)
            for threads in (1, 3):
                name = f"{count}-{threads}.bmp"
                data = render(program, os.path.join(work, name), f"--iterations={count}", f"--threads={threads}",
                              f"--size={width}x{height}", *view)
                compare(data, expected, width, height, f"{' '.join(view)} at {count} iterations on {threads} threads")


def square_pixels(program, _reference_program, work):
    """--size=WIDTH: the height that makes the pixels square, rounded, and at least one row."""
    for view, width, height in [(("-2", "2", "-1", "1.5"), 640, 400), (("-2", "2", "-1", "1.5"), 641, 401),
                                (("0", "3", "1", "1"), 90, 1), (("3", "0", "1", "-1"), 7, 5)]:
        size, _ = pixels(render(program, os.path.join(work, "square.png"), f"--size={width}", *view))
        if size != (width, height):
            raise Failure(f"--size={width} of {' '.join(view)}: {size[0]} x {size[1]}, not {width} x {height}")



def extended(value):
    """The value rounded to nearest even at 64 significant bits, as the x87 rounds each step, exactly in fractions."""
    if value == 0:
        return Fraction(0)
    magnitude = abs(value)
    exponent = magnitude.numerator.bit_length() - magnitude.denominator.bit_length()
    while magnitude >= Fraction(2) ** (exponent + 1):
        exponent += 1
    while magnitude < Fraction(2) ** exponent:
        exponent -= 1
    unit = Fraction(2) ** (exponent - 63)
    scaled = magnitude / unit
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return (whole * unit) * (1 if value > 0 else -1)


def x87_height(view, width):
    """width * (Q max - Q min) / (P max - P min), each step in the x87's format, its magnitude rounded half up."""
    p_min, p_max, q_min, q_max = (Fraction(float(bound)) for bound in view)
    height = abs(extended(extended(width * extended(q_max - q_min)) / extended(p_max - p_min)))
    return int(height + Fraction(1, 2))


def square_pixels_in_the_extended_format(program, _reference_program, work):
    """--size=WIDTH of views whose height lies within a rounding of the extended format from half a row: the height
    of the x87's arithmetic, on every machine (binary128, AArch64's long double, made the first 18 rows high)."""
    cases = [(("-2", "-0.59514157747838303", "-1", "-0.00038919935961869627"), 26),
             (("-0.59514157747838303", "-2", "-0.00038919935961869627", "-1"), 26),
             (("-0.7463", "-0.7413", "0.1102", "0.1152"), 333),
             (("0.1", "0.3", "0.7", "0.1"), 123)]
    for view, width in cases:
        height = x87_height(view, width)
        size, _ = pixels(render(program, os.path.join(work, "square.png"), f"--size={width}", *view))
        if size != (width, height):
            raise Failure(f"--size={width} of {' '.join(view)}: {size[0]} x {size[1]}, not {width} x {height}")
    if x87_height(cases[0][0], 26) != 19:
        raise Failure("the extended format's height of the first view is not 19 rows")


if __name__ == "__main__":
    sys.exit(checks.run([sizes, threads, window_grid, other_counts, square_pixels, square_pixels_in_the_extended_format],
                        "MANDELBROT_RENDER REFERENCE_PICTURE"))
