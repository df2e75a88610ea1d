#!/usr/bin/env python3
"""What a PNG of mandelbrot-render holds beyond its pixels, read back apart from the program (Pillow, Python's own
zlib and struct): its view in text chunks that read back to the bounds given, no time stamp, one zlib stream in
IDAT whose checksum holds; and --view-of, which draws that view again into the same bytes, refuses files that are no
PNG, PNGs of no view of ours and damaged chunks with a message, status 1 and nothing written."""
import io
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

import checks
from checks import Failure

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# Bounds as given, with a comma for the decimal separator, and the values they read as; a width and height.
VIEWS = [
    (("-1,5", "0,5", "-1", "1"), (-1.5, 0.5, -1.0, 1.0), "1237x611"),
    (("-0,7486", "-0,739", "0,11", "0,1154"), (-0.7486, -0.739, 0.11, 0.1154), "640x301"),
    # Every digit a double holds, and more: the texts read back to the same doubles.
    (("-0,74860000000000004", "-0,73900000000000002", "1,1E-1", "0,1154"), (-0.7486, -0.739, 0.11, 0.1154), "97x1001"),
]


def run(program, *arguments, env=None):
    return subprocess.run([program, "--quiet", *arguments], capture_output=True, text=True, timeout=120, env=env)


def render(program, path, *arguments, env=None):
    result = run(program, *arguments, path, env=env)
    if result.returncode != 0:
        raise Failure(f"{' '.join(arguments)} {path}: status {result.returncode}, {result.stderr.strip()}")
    return open(path, "rb").read()


def chunks(data):
    """The chunks of a PNG file: type, data, and whether its CRC holds."""
    if not data.startswith(PNG_SIGNATURE):
        raise Failure(f"not a PNG file: {data[:8]!r}")
    at = len(PNG_SIGNATURE)
    found = []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        found.append((kind.decode("ascii"), body, crc == zlib.crc32(kind + body)))
        at += 12 + length
    return found


def version(program):
    return subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout.split()[-1]


def texts_read_back(program, work):
    for bounds, values, size in VIEWS:
        data = render(program, os.path.join(work, "view.png"), "--decimal-separator=,", f"--size={size}", *bounds)
        image = Image.open(io.BytesIO(data))
        texts = image.text
        got = tuple(float(texts[key]) for key in ("P min", "P max", "Q min", "Q max"))
        if got != values:
            raise Failure(f"{' '.join(bounds)}: the texts read back as {got}, not {values}")
        expected = {"Size": size, "Iterations": "500", "Arithmetic": "double",
                    "Software": f"mandelbrot-render {version(program)}"}
        for key, value in expected.items():
            if texts.get(key) != value:
                raise Failure(f"{' '.join(bounds)}: the text {key!r} is {texts.get(key)!r}, not {value!r}")
        kinds = [kind for kind, _, _ in chunks(data)]
        if "tIME" in kinds or any(kind not in ("IHDR", "PLTE", "tEXt", "IDAT", "IEND") for kind in kinds):
            raise Failure(f"{' '.join(bounds)}: chunks {kinds}")


def one_zlib_stream(program, work):
    """The IDAT chunks join into one zlib stream, its Adler-32 combined from the pieces, that inflates to a filter
    byte for each row and a palette index for each pixel; the same bytes for every number of threads and for the plain path,
    which draws the rows below the middle of the initial view itself rather than take those above."""
    width, height = 701, 1003
    files = {}
    for threads in (1, 2, 8):
        files[threads] = render(program, os.path.join(work, f"{threads}.png"), "--decimal-separator=.",
                                f"--threads={threads}", f"--size={width}x{height}", "-1.5", "0.5", "-1", "1")
    plain = render(program, os.path.join(work, "plain.png"), "--decimal-separator=.", f"--size={width}x{height}",
                   "-1.5", "0.5", "-1", "1", env=dict(os.environ, MANDELBROT_RENDER_PATH="plain"))
    for name, data in [*((f"{count} threads", data) for count, data in files.items()), ("plain path", plain)]:
        if data != files[1]:
            raise Failure(f"{name}: another file than one thread's")
    stream = b"".join(body for kind, body, _ in chunks(files[1]) if kind == "IDAT")
    inflater = zlib.decompressobj()
    try:
        raw = inflater.decompress(stream)
    except zlib.error as error:
        raise Failure(f"the image data does not inflate: {error}")
    if not inflater.eof or inflater.unused_data or len(raw) != height * (width + 1):
        raise Failure(f"the image data inflates to {len(raw)} bytes, ended {inflater.eof}, "
                      f"{len(inflater.unused_data)} left over; expected {height * (width + 1)}")
    # Each piece of a fifth of a band starts unfiltered, the rows after it less the row above.
    filters = [raw[row * (width + 1)] for row in range(height)]
    if filters != [0 if row % 100 == 0 else 2 for row in range(height)]:
        raise Failure(f"the rows' filters: {filters}")


def view_of_draws_it_again(program, work):
    for bounds, _, size in VIEWS:
        first = render(program, os.path.join(work, "first.png"), "--decimal-separator=,", f"--size={size}", *bounds)
        again = render(program, os.path.join(work, "again.png"), f"--view-of={work}/first.png")
        if again != first:
            raise Failure(f"--view-of of {' '.join(bounds)} at {size}: another file")
    # Another size: the same view, its size in the texts, and the pixels of that size drawn from the bounds.
    bounds, _, _ = VIEWS[1]
    render(program, os.path.join(work, "first.png"), "--decimal-separator=,", *bounds)
    larger = render(program, os.path.join(work, "larger.png"), f"--view-of={work}/first.png", "--size=800x400")
    direct = render(program, os.path.join(work, "direct.png"), "--decimal-separator=,", "--size=800x400", *bounds)
    if larger != direct:
        raise Failure("--view-of with --size: another file than the bounds at that size")
    # Views with their own iteration limit and arithmetic: the texts say which, and --view-of draws them again alike
    # (the limit too), unless --iterations asks for another.
    deep = ("-0.743643887037158704752191506114774", "-0.743643887037158704752191506114674",
            "0.131825904205311970493132056385139", "0.131825904205311970493132056385239")
    for arguments, iterations, arithmetic in [
        (("--iterations=1000", "-1.5", "0.5", "-1", "1"), "1000", "double"),
        (("--iterations=700", "--arithmetic=exact", "-1.5", "0.5", "-1", "1"), "700", "exact"),
        (("--iterations=2000", *deep), "2000", "exact"),
    ]:
        first = render(program, os.path.join(work, "first.png"), "--decimal-separator=.", "--size=60x40", *arguments)
        texts = Image.open(io.BytesIO(first)).text
        if (texts.get("Iterations"), texts.get("Arithmetic")) != (iterations, arithmetic):
            raise Failure(f"{' '.join(arguments)}: the texts say {texts.get('Iterations')!r} iterations in "
                          f"{texts.get('Arithmetic')!r} arithmetic, not {iterations!r} in {arithmetic!r}")
        forced = ("--arithmetic=exact",) if "--arithmetic=exact" in arguments else ()
        again = render(program, os.path.join(work, "again.png"), *forced, f"--view-of={work}/first.png")
        if again != first:
            raise Failure(f"--view-of of {' '.join(arguments)}: another file")
        fewer = render(program, os.path.join(work, "fewer.png"), *forced, "--iterations=300",
                       f"--view-of={work}/first.png")
        if Image.open(io.BytesIO(fewer)).text.get("Iterations") != "300":
            raise Failure(f"--view-of of {' '.join(arguments)} with --iterations=300: not drawn at 300")
    # A BMP of the view, the same pixels as its PNG.
    bmp = render(program, os.path.join(work, "view.bmp"), f"--view-of={work}/direct.png")
    if Image.open(io.BytesIO(bmp)).tobytes() != Image.open(io.BytesIO(direct)).convert("RGB").tobytes():
        raise Failure("--view-of into a BMP: other pixels")


def with_chunk_changed(data, kind, change):
    """The PNG with the first chunk of that kind changed: its data passed through change, the CRC left as it was."""
    at = len(PNG_SIGNATURE)
    while at < len(data):
        length, found = struct.unpack(">I4s", data[at:at + 8])
        if found == kind:
            body = change(bytearray(data[at + 8:at + 8 + length]))
            return data[:at + 8] + bytes(body) + data[at + 8 + length:]
        at += 12 + length
    raise Failure(f"no {kind} chunk")


def flip_last(body):
    body[-1] ^= 1
    return body


def refusals(program, work):
    good = render(program, os.path.join(work, "good.png"), "--decimal-separator=.", "--size=40x30", "-2", "1", "-1",
                  "1")
    other = io.BytesIO()
    Image.new("RGB", (4, 4)).save(other, "PNG")
    foreign = io.BytesIO()
    from PIL import PngImagePlugin
    info = PngImagePlugin.PngInfo()
    info.add_text("Software", "another program 2.0")
    Image.new("P", (4, 4)).save(foreign, "PNG", pnginfo=info)
    no_bound = good.replace(b"tEXtQ max", b"tEXtQ may")
    # "P min" of the same length that is no number, its CRC made right.
    start = good.index(b"tEXtP min\0") + len(b"tEXtP min\0")
    length = struct.unpack(">I", good[start - len(b"tEXtP min\0") - 4:start - len(b"tEXtP min\0")])[0] - len(b"P min\0")
    not_a_number = with_crc_fixed(good[:start] + b"x" * length + good[start + length:], b"tEXt", 0)
    cases = [
        ("missing.png", None, "No such file or directory"),
        ("empty.png", b"", "not a PNG file"),
        ("text.png", b"P min -1.5\n", "not a PNG file"),
        ("picture.bmp", render(program, os.path.join(work, "p.bmp"), "-1", "1", "-1", "1"), "not a PNG file"),
        ("plain.png", other.getvalue(), "a PNG file without a view of mandelbrot-render's"),
        ("foreign.png", foreign.getvalue(), "a PNG file without a view of mandelbrot-render's"),
        # The chunk's name changed, its CRC too, so that only the text is missing.
        ("nobound.png", with_crc_fixed(no_bound, b"tEXt", 3), "without a view of mandelbrot-render's (no text \"Q max\")"),
        ("nan.png", not_a_number, "without a view of mandelbrot-render's ("),
        ("text-damaged.png", with_chunk_changed(good, b"tEXt", flip_last), "a damaged PNG file"),
        ("header-damaged.png", with_chunk_changed(good, b"IHDR", flip_last), "a damaged PNG file"),
        ("cut.png", good[:40], "a damaged PNG file"),
    ]
    for name, data, message in cases:
        picture = os.path.join(work, name)
        if data is not None:
            with open(picture, "wb") as file:
                file.write(data)
        for target, before in (("new.png", None), ("old.png", b"kept")):
            path = os.path.join(work, target)
            if before is not None:
                with open(path, "wb") as file:
                    file.write(before)
            result = run(program, f"--view-of={picture}", path)
            if result.returncode != 1 or not result.stderr.startswith(f"mandelbrot-render: {picture}: ") or message not in result.stderr:
                raise Failure(f"{name}: status {result.returncode}, {result.stderr.strip()!r}; expected 1 and "
                              f"{message!r}")
            if (open(path, "rb").read() if os.path.exists(path) else None) != before:
                raise Failure(f"{name}: {target} was written")


def with_crc_fixed(data, kind, index):
    """The PNG with the CRC of the index-th chunk of that kind made right again."""
    at = len(PNG_SIGNATURE)
    seen = 0
    while at < len(data):
        length, found = struct.unpack(">I4s", data[at:at + 8])
        if found == kind:
            if seen == index:
                crc = struct.pack(">I", zlib.crc32(data[at + 4:at + 8 + length]))
                return data[:at + 8 + length] + crc + data[at + 12 + length:]
            seen += 1
        at += 12 + length
    raise Failure(f"no {kind} chunk number {index}")


if __name__ == "__main__":
    sys.exit(checks.run([texts_read_back, one_zlib_stream, view_of_draws_it_again, refusals], "MANDELBROT_RENDER"))
