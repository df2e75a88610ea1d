#!/usr/bin/env python3
"""The formats' writers with a colour for each count, more than a palette holds: a PNG in 8-bit RGB, a BMP of the
same pixels; and with the band colours a PNG of the palette. Each read by Pillow and compared with the colours of the
reference's counts, the rule of colours written here apart from the writers."""
import os
import subprocess
import sys

from PIL import Image

import checks
from checks import Failure

SEAHORSE = ("-0.7463", "-0.7413", "0.1102", "0.1152")


def band(count):
    return (0, 0, 0) if count == 500 else ((2 - count // 4) & 0xFF, (6 - count // 8) & 0xFF, 10)


def many(count):
    return (count & 0xFF, count >> 8, 64)


def expected(reference_program, width, height, rule):
    data = subprocess.run([reference_program, *SEAHORSE, str(width), str(height), "counts"], capture_output=True,
                          check=True).stdout
    counts = [data[at] | data[at + 1] << 8 for at in range(0, len(data), 2)]
    return bytes(channel for count in counts for channel in rule(count))


def colours(write_program, reference_program, work):
    # Several pieces and bands, a width that pads a BMP's rows.
    width, height = 303, 1111
    for rule_name, rule, name, mode in [("many", many, "many.png", "RGB"), ("many", many, "many.bmp", "RGB"),
                                        ("band", band, "band.png", "P")]:
        path = os.path.join(work, name)
        subprocess.run([write_program, rule_name, *SEAHORSE, str(width), str(height), path], check=True, timeout=60)
        image = Image.open(path)
        image.load()
        if image.mode != mode or image.size != (width, height):
            raise Failure(f"{name}: {image.mode} {image.size}, not {mode} {(width, height)}")
        got = image.convert("RGB").tobytes()
        want = expected(reference_program, width, height, rule)
        if got != want:
            at = next(i for i in range(len(got)) if got[i] != want[i]) // 3
            raise Failure(f"{name}: pixel ({at % width}, {at // width}) is {tuple(got[3 * at:3 * at + 3])}, "
                          f"not {tuple(want[3 * at:3 * at + 3])}")


if __name__ == "__main__":
    sys.exit(checks.run([colours], "WRITE_PICTURE REFERENCE_PICTURE"))
