#!/usr/bin/env python3
"""mandelbrot-render stopped by SIGINT, SIGTERM or SIGHUP while it computes a deep view's reference orbit, the long
computation in MPFR on one thread before any drawing: the program dies of the signal within seconds, with its one
line, takes its temporary file away (named, as where the file system has no unnamed files, or not), and leaves an
existing target as it was and a missing one missing."""
import os
import re
import signal
import subprocess
import sys
import time
from decimal import Decimal, localcontext

import checks
from checks import Failure

# A point inside the main cardioid, whose orbit never escapes, so that the reference orbit runs all its steps: at
# 16,691 bits, a million steps take some 37 s on one core of a 15-core machine, none of which a stop waits for.
CENTRE = (Decimal("-0.1"), Decimal("0.1"))
WIDTH = Decimal("1E-5000")
ITERATIONS = 1000000
# Processor time into the orbit when the stop comes: reading the bounds and creating the file take milliseconds.
INTO_THE_ORBIT = 0.25
# The handler ends the program itself, whatever the orbit is doing: a limit for a hang, not a speed.
PROMPTLY = 5
OLD = b"an older picture, to be kept whole\n" * 1000
NAME = "picture.png"
TEMPORARY = re.compile(r"\.picture\.png\.[A-Za-z0-9]{6}\.part")


def deep_bounds():
    """The view's four bounds as exact decimal texts."""
    with localcontext() as context:
        context.prec = 5100
        half = WIDTH / 2
        return [str(value) for centre in CENTRE for value in (centre - half, centre + half)]


def processor_seconds(pid):
    """User and system time of the process so far, from /proc (after the command, which may hold spaces)."""
    fields = open(f"/proc/{pid}/stat").read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_inside_the_orbit(process):
    """Until the process has computed for INTO_THE_ORBIT, still on its one thread: no drawing thread yet, so the
    orbit is not done."""
    deadline = time.monotonic() + 60
    while True:
        if process.poll() is not None:
            raise Failure(f"ended by itself before the stop: status {process.returncode}")
        if processor_seconds(process.pid) >= INTO_THE_ORBIT:
            break
        if time.monotonic() > deadline:
            raise Failure(f"not {INTO_THE_ORBIT} s of processor time within a minute")
        time.sleep(0.01)
    threads = len(os.listdir(f"/proc/{process.pid}/task"))
    if threads != 1:
        raise Failure(f"{threads} threads: the drawing started, the orbit was over before the stop")


def stop_in_the_orbit(program, library, work, stop, existing, named):
    directory = os.path.join(work, f"{stop.name}-{existing}-{named}")
    os.mkdir(directory)
    path = os.path.join(directory, NAME)
    if existing:
        with open(path, "wb") as old:
            old.write(OLD)
    before = sorted(os.listdir(directory))
    environment = checks.preloaded(library, FAULT_NO_TMPFILE="1") if named else None
    arguments = [program, "--decimal-separator=.", "--threads=2", "--size=8x8", f"--iterations={ITERATIONS}",
                 *deep_bounds(), path]
    process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment)
    try:
        wait_inside_the_orbit(process)
        temporaries = [entry for entry in os.listdir(directory) if TEMPORARY.fullmatch(entry)]
        if len(temporaries) != (1 if named else 0):
            raise Failure(f"{sorted(os.listdir(directory))} during the orbit")
        process.send_signal(stop)
        try:
            out, err = process.communicate(timeout=PROMPTLY)
        except subprocess.TimeoutExpired:
            raise Failure(f"still running {PROMPTLY} s after the signal") from None
    finally:
        process.kill()
        process.wait()
    if process.returncode != -stop:
        raise Failure(f"status {process.returncode}, not death by the signal ({-stop}); stderr {err!r}")
    if err != f"mandelbrot-render: stopped by {stop.name}; {path} was not written\n" or out != "":
        raise Failure(f"stderr {err!r}, stdout {out!r}")
    left = sorted(os.listdir(directory))
    if left != before:
        raise Failure(f"left {left}, not {before}")
    if existing and open(path, "rb").read() != OLD:
        raise Failure("the existing target changed")


def stops_in_the_orbit(program, library, work):
    """Every stop signal, into an existing target and a missing one, through an unnamed temporary file and a named
    one."""
    failures = []
    for stop in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        for existing in (False, True):
            for named in (False, True):
                try:
                    stop_in_the_orbit(program, library, work, stop, existing, named)
                except Failure as failure:
                    failures.append(f"{stop.name}, {'an existing' if existing else 'no'} target, "
                                    f"{'named' if named else 'unnamed'} temporary: {failure}")
    if failures:
        raise Failure("\n  ".join(failures))


if __name__ == "__main__":
    sys.exit(checks.run([stops_in_the_orbit], "MANDELBROT_RENDER FAULT_LIBRARY"))
