#!/usr/bin/env python3
"""mandelbrot-render far below double, as a user meets it: pictures of views 1E-20 to 1E-1000 wide (deep_views.txt)
read back by Pillow, every pixel against the brute-force iteration in MPFR (deep_reference) at two precisions, and
the iteration total of the summary line; views double can draw, in exact arithmetic and by default; --iterations
with counts past the colours' period; the same file for every number of threads and either separator; and the
usage errors of the new options."""
import io
import os
import platform
import re
import subprocess
import sys
from decimal import Decimal, getcontext

from PIL import Image

import checks
from checks import Failure

getcontext().prec = 1100
HERE = os.path.dirname(os.path.abspath(__file__))
VIEWS_FILE = os.path.join(HERE, "..", "support", "deep_views.txt")
SIDE = 12
INITIAL = ("-1.5", "0.5", "-1", "1")
SUMMARY = re.compile(r"^(\d+) iterations in [0-9.]+ ms (in exact arithmetic at (\d+) bits on the (\w+) path|on the (\w+) path)\n$")


def deep_views():
    views = {}
    for line in open(VIEWS_FILE):
        if line.strip() and not line.startswith("#"):
            name, p, q, width, iterations = line.split()
            views[name] = (Decimal(p), Decimal(q), Decimal(width), int(iterations))
    return views


def bounds(view):
    p, q, width, _ = view
    half = width / 2
    return tuple(str(value) for value in (p - half, p + half, q - half, q + half))


def color(count, iterations):
    """The band colour of the description, each channel the low byte."""
    if count >= iterations:
        return (0, 0, 0)
    return ((2 - count // 4) & 0xFF, (6 - count // 8) & 0xFF, 10)


def reference_counts(program, texts, width, height, iterations, bits):
    out = subprocess.run([program, *texts, str(width), str(height), str(iterations), str(bits)], capture_output=True,
                         text=True, check=True, timeout=600).stdout
    return [int(value) for value in out.split()]


def exact_counts(program, texts, width, height, iterations):
    """The reference's counts, where they are the same at two precisions of its own choice."""
    digits = max(len(text.split(".")[-1]) for text in texts) + 10
    bits = int(digits * 3.33) + 64
    counts = reference_counts(program, texts, width, height, iterations, bits)
    if counts != reference_counts(program, texts, width, height, iterations, 2 * bits):
        raise Failure(f"the reference's counts of {texts} depend on its precision")
    return counts


def render(program, path, *arguments, separator=".", env=None):
    result = subprocess.run([program, f"--decimal-separator={separator}", *arguments, path], capture_output=True,
                            text=True, timeout=600, env=env)
    if result.returncode != 0:
        raise Failure(f"{' '.join(arguments)[:200]}: status {result.returncode}, {result.stderr.strip()}")
    summary = SUMMARY.match(result.stdout)
    if not summary:
        raise Failure(f"summary line {result.stdout!r}")
    return open(path, "rb").read(), summary


def compare(data, counts, iterations, width, height, what):
    image = Image.open(io.BytesIO(data))
    image.load()
    if image.size != (width, height) or image.mode not in ("RGB", "P"):
        raise Failure(f"{what}: a {image.mode} picture of {image.size}")
    got = image.convert("RGB").tobytes()
    for index, count in enumerate(counts):
        if tuple(got[3 * index:3 * index + 3]) != color(count, iterations):
            raise Failure(f"{what}: pixel ({index % width}, {index // width}) is {tuple(got[3 * index:3 * index + 3])}"
                          f", the colour of {count} is {color(count, iterations)}")


def deep_pictures(program, reference_program, work):
    """Every view of the table, drawn by default, which draws them exactly: the reference's pixels and total."""
    for name, view in deep_views().items():
        texts = bounds(view)
        iterations = view[3]
        counts = exact_counts(reference_program, texts, SIDE, SIDE, iterations)
        data, summary = render(program, os.path.join(work, name + ".png"), f"--size={SIDE}x{SIDE}",
                               f"--iterations={iterations}", *texts)
        if not summary.group(3):
            raise Failure(f"{name}: drawn {summary.group(2)}, not in exact arithmetic")
        compare(data, counts, iterations, SIDE, SIDE, name)
        if int(summary.group(1)) != sum(counts):
            raise Failure(f"{name}: {summary.group(1)} iterations, the reference's total is {sum(counts)}")


def shallow_views(program, reference_program, work):
    """A view double can draw: --arithmetic=exact gives the reference's pixels; by default and with
    --arithmetic=double the file is the double loop's, on its vector path."""
    width, height = 40, 30
    counts = exact_counts(reference_program, INITIAL, width, height, 500)
    exact, summary = render(program, os.path.join(work, "exact.png"), f"--size={width}x{height}", "--arithmetic=exact",
                            *INITIAL)
    compare(exact, counts, 500, width, height, "--arithmetic=exact")
    if not summary.group(3) or int(summary.group(1)) != sum(counts):
        raise Failure(f"--arithmetic=exact: {summary.group(0)!r}, the reference's total is {sum(counts)}")
    default, summary = render(program, os.path.join(work, "default.bmp"), *INITIAL)
    if summary.group(3):
        raise Failure("the initial view drawn in exact arithmetic by default")
    double, _ = render(program, os.path.join(work, "double.bmp"), "--arithmetic=double", *INITIAL)
    if default != double:
        raise Failure("the default and --arithmetic=double wrote other files")


def many_iterations(program, reference_program, work):
    """--iterations past the colours' period of 2048 counts, in exact arithmetic and in double, the double loop's
    counts past 500 on a view double draws."""
    view = deep_views()["misiurewicz_i_1em1000"]
    texts = bounds(view)
    counts = exact_counts(reference_program, texts, 6, 5, 3000)
    if max(c for c in counts if c < 3000) < 2048:
        raise Failure("no count past 2048 to check the colours of")
    data, _ = render(program, os.path.join(work, "many.png"), "--size=6x5", "--iterations=3000", *texts)
    compare(data, counts, 3000, 6, 5, "3000 iterations")
    seahorse = ("-0.7463", "-0.7413", "0.1102", "0.1152")
    counts = exact_counts(reference_program, seahorse, 20, 20, 5000)
    data, summary = render(program, os.path.join(work, "seahorse.png"), "--size=20x20", "--iterations=5000",
                           "--arithmetic=exact", *seahorse)
    compare(data, counts, 5000, 20, 20, "5000 iterations, exact")
    data, summary = render(program, os.path.join(work, "one.png"), "--size=20x20", "--iterations=1", *seahorse)
    compare(data, [1] * 400, 1, 20, 20, "one iteration")


def threads_and_separators(program, _reference_program, work):
    """The same file for any number of threads, with a comma as with a full stop."""
    view = deep_views()["minibrot_real_p268"]
    texts = bounds(view)
    first, _ = render(program, os.path.join(work, "one.bmp"), "--size=37x23", "--threads=1", "--iterations=3000",
                      *texts)
    for threads in (2, 5):
        data, _ = render(program, os.path.join(work, f"{threads}.bmp"), "--size=37x23", f"--threads={threads}",
                         "--iterations=3000", *texts)
        if data != first:
            raise Failure(f"{threads} threads wrote another file than one")
    comma = tuple(text.replace(".", ",") for text in texts)
    data, _ = render(program, os.path.join(work, "comma.bmp"), "--size=37x23", "--iterations=3000", *comma,
                     separator=",")
    if data != first:
        raise Failure("bounds with a comma drew another picture")


def every_path(program, _reference_program, work):
    """Each render path this processor has draws the differences in its own lanes (the plain path on scalar code),
    says so, and writes the same file, step by step past the doubles and with skips."""
    texts = bounds(deep_views()["misiurewicz_i_1em1000"])
    files = {}
    for name in ("plain", "sse2", "avx2", "avx512", "neon"):
        data, summary = render(program, os.path.join(work, f"{name}.bmp"), "--size=37x23", "--iterations=3000",
                               *texts, env=dict(os.environ, MANDELBROT_RENDER_PATH=name))
        if not summary.group(3):
            raise Failure(f"{name}: drawn {summary.group(2)}, not in exact arithmetic")
        # A path this processor lacks leaves the fastest, which says its own name.
        files[summary.group(4)] = data
    if "plain" not in files or len(files) < 2 and platform.machine() in ("x86_64", "aarch64"):
        raise Failure(f"drawn on {sorted(files)} only")
    for name, data in files.items():
        if data != files["plain"]:
            raise Failure(f"the {name} path wrote another file than the plain path")


def square_pixels(program, _reference_program, work):
    """--size=WIDTH of a view 1E-100 by 2E-100: twice as many rows, from the exact bounds."""
    texts = ("0.25", "0.25" + "0" * 97 + "1", "0", "2E-100")
    data, _ = render(program, os.path.join(work, "square.png"), "--size=7", *texts)
    size = Image.open(io.BytesIO(data)).size
    if size != (7, 14):
        raise Failure(f"--size=7 of a view 1E-100 by 2E-100: {size}")


def usage_errors(program, _reference_program, work):
    """The new options' usage errors, and a view deeper than the exact arithmetic reaches: status 2 with the
    message, before any drawing: no file."""
    deep = ("0", "1E-13000", "0", "1E-13000")
    cases = [
        (["--iterations=0", *INITIAL], "invalid number of iterations '0': give 1 to 1000000000"),
        (["--iterations=1000000001", *INITIAL], "invalid number of iterations '1000000001'"),
        (["--iterations=12x", *INITIAL], "invalid number of iterations '12x'"),
        (["--iterations=", *INITIAL], "option '--iterations' needs its number"),
        (["--arithmetic=float", *INITIAL], "invalid arithmetic 'float': give auto, double or exact"),
        (["--arithmetic", *INITIAL], "option '--arithmetic' needs its kind"),
        (["--size=20x20", *deep], "the view is deeper than exact arithmetic reaches"),
        (["--size=20x20", "--arithmetic=exact", *deep], "the view is deeper than exact arithmetic reaches"),
    ]
    for arguments, message in cases:
        path = os.path.join(work, "never.png")
        result = subprocess.run([program, "--decimal-separator=.", *arguments, path], capture_output=True, text=True,
                                timeout=60)
        if result.returncode != 2 or message not in result.stderr or os.path.exists(path):
            raise Failure(f"{' '.join(arguments)}: status {result.returncode}, {result.stderr.strip()!r}, "
                          f"file {'written' if os.path.exists(path) else 'not written'}")
    # Not a number, and a number beyond the doubles, as ever.
    for text, status, message in [("1,5", 1, "'1,5' is not a valid floating point value"),
                                  ("1E400", 1, "is beyond the range of a double")]:
        result = subprocess.run([program, "--decimal-separator=.", "--arithmetic=exact", text, "2", "0", "1",
                                 os.path.join(work, "bad.png")], capture_output=True, text=True, timeout=60)
        if result.returncode != status or message not in result.stderr:
            raise Failure(f"{text}: status {result.returncode}, {result.stderr.strip()!r}")


if __name__ == "__main__":
    sys.exit(checks.run([deep_pictures, shallow_views, many_iterations, threads_and_separators, every_path,
                         square_pixels,
                         usage_errors], "MANDELBROT_RENDER DEEP_REFERENCE"))
