#!/usr/bin/env python3
"""Long runs of mandelbrot-render as a user meets them: stopped by SIGINT or SIGTERM half way, a disk that fills up
half way, the progress line on a terminal (through script) and nowhere else, and the memory of a huge picture."""
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

import checks
from checks import Failure

SEAHORSE = ["-0.7463", "-0.7413", "0.1102", "0.1152"]
INITIAL = ["-1.5", "0.5", "-1", "1"]
# Every point escapes at once: a huge picture is quick.
FAR = ["20", "30", "20", "30"]
OLD = b"an older picture, to be kept whole\n" * 1000
NAME = "picture.png"


def command(program, *arguments):
    return [program, "--decimal-separator=.", *arguments]


def entries(directory):
    return sorted(os.listdir(directory))


def wait_until_drawing(process, threads):
    """Until the drawing threads run, the main one and its helpers: the signals are caught and the file is open by
    then."""
    deadline = time.monotonic() + 20
    while len(os.listdir(f"/proc/{process.pid}/task")) < threads:
        if process.poll() is not None or time.monotonic() > deadline:
            raise Failure(f"the drawing did not start: status {process.poll()}")
        time.sleep(0.01)


def stops(program, library, work):
    """A stop signal half way: the program dies of the signal itself after one line, and nothing of the new picture
    is left, beside the target or in it, whether the temporary file has a name or not; a target with a second link is
    cut short. A named temporary shows its target's name."""
    cases = [(stop, target, named) for stop in (signal.SIGINT, signal.SIGTERM) for target in ("none", "existing")
             for named in (False, True)]
    cases.append((signal.SIGINT, "linked", False))
    for stop, target, named in cases:
        what = f"{stop.name}, {target} target, {'named' if named else 'unnamed'} temporary"
        directory = tempfile.mkdtemp(dir=work)
        path = os.path.join(directory, NAME)
        if target != "none":
            with open(path, "wb") as old:
                old.write(OLD)
        if target == "linked":
            os.link(path, os.path.join(directory, "link.png"))
        before = entries(directory)
        environment = checks.preloaded(library, FAULT_NO_TMPFILE="1") if named else None
        process = subprocess.Popen(command(program, "--threads=2", "--size=20000x20000", *SEAHORSE, path),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment)
        try:
            wait_until_drawing(process, 2)
            temporaries = [e for e in entries(directory) if re.fullmatch(r"\.picture\.png\.[A-Za-z0-9]{6}\.part", e)]
            if named != bool(temporaries):
                raise Failure(f"{what}: no named temporary file while drawing: {entries(directory)}")
            process.send_signal(stop)
            out, err = process.communicate(timeout=20)
        finally:
            process.kill()
            process.wait()
        cut_short = target == "linked"
        line = f"mandelbrot-render: stopped by {stop.name}; {path} {'is cut short' if cut_short else 'was not written'}\n"
        if process.returncode != -stop or err != line or out != "":
            raise Failure(f"{what}: status {process.returncode}, stderr {err!r}, stdout {out!r}")
        if entries(directory) != before:
            raise Failure(f"{what}: left {entries(directory)}")
        content = open(path, "rb").read() if os.path.exists(path) else None
        if target == "existing" and content != OLD:
            raise Failure(f"{what}: the old file changed")
        if cut_short and (content == OLD or os.stat(path).st_nlink != 2):
            raise Failure(f"{what}: the linked target is not the one written in place")


def killed(program, library, work):
    """SIGKILL half way, which no program can catch: the old file as it was, and beside it nothing where the
    temporary file has no name, else that file, its name showing the target's."""
    for named in (False, True):
        directory = tempfile.mkdtemp(dir=work)
        path = os.path.join(directory, NAME)
        with open(path, "wb") as old:
            old.write(OLD)
        environment = checks.preloaded(library, FAULT_NO_TMPFILE="1") if named else None
        process = subprocess.Popen(command(program, "--threads=2", "--size=20000x20000", *SEAHORSE, path),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment)
        try:
            wait_until_drawing(process, 2)
        finally:
            process.kill()
            process.wait()
        left = [e for e in entries(directory) if e != NAME]
        if named:
            expected = len(left) == 1 and re.fullmatch(r"\.picture\.png\.[A-Za-z0-9]{6}\.part", left[0])
        else:
            expected = not left
        if not expected or open(path, "rb").read() != OLD:
            raise Failure(f"killed, {'named' if named else 'unnamed'} temporary: left {left}, the old file "
                          f"{'kept' if open(path, 'rb').read() == OLD else 'changed'}")


def full_disk(program, library, work):
    """The disk fills up half way through a file of many writes: the error, status 1, the old file kept whole and
    nothing left beside it; the same for a device that is always full."""
    for name in ("full.png", "full.bmp"):
        directory = tempfile.mkdtemp(dir=work)
        path = os.path.join(directory, name)
        arguments = command(program, "--size=3000x2000", *SEAHORSE, path)
        trace = os.path.join(work, f"trace-{name}")
        subprocess.run(arguments, env=checks.preloaded(library, FAULT_TRACE=trace), capture_output=True, check=True)
        writes = [int(n) for kind, n, what in (line.split(" ", 2) for line in open(trace).read().splitlines())
                  if kind == "write" and what == "file"]
        if len(writes) < 3:
            raise Failure(f"{name}: only {len(writes)} writes, not one a band")
        with open(path, "wb") as old:
            old.write(OLD)
        filling = checks.preloaded(library, FAULT_CALL="write", FAULT_AT=str(writes[len(writes) // 2]),
                                   FAULT_ACTION="ENOSPC")
        result = subprocess.run(arguments, env=filling, capture_output=True, text=True)
        if result.returncode != 1 or result.stderr != f"mandelbrot-render: cannot write {path}: No space left on device\n":
            raise Failure(f"{name}: status {result.returncode}, {result.stderr.strip()!r}")
        if open(path, "rb").read() != OLD or entries(directory) != [name]:
            raise Failure(f"{name}: left {entries(directory)}, the old file {'kept' if open(path, 'rb').read() == OLD else 'changed'}")
    full = os.path.join(work, "full-device.png")
    os.symlink("/dev/full", full)
    result = subprocess.run(command(program, "--size=3000x2000", *SEAHORSE, full), capture_output=True, text=True)
    if result.returncode != 1 or result.stderr != (f"mandelbrot-render: cannot write {full}: No space left on device; "
                                                   f"{full} is cut short\n"):
        raise Failure(f"/dev/full: status {result.returncode}, {result.stderr.strip()!r}")


PROGRESS = re.compile(r"\r\x1b\[K(\d+)% done, \d+:\d\d so far(, about \d+:\d\d left)?")


def progress(program, _library, work):
    """On a terminal, a progress line redrawn in place and cleared at the end; nothing of it with --quiet or where
    standard error is a file."""
    # The plain path on one thread, so that the drawing lasts well over a tenth of a second anywhere.
    # A terminal that redraws a line, whatever terminal runs the tests (a dumb one gets plain lines, a second apart).
    draw = ["env", "TERM=xterm", "MANDELBROT_RENDER_PATH=plain",
            *command(program, "--threads=1", "--size=1000x1000", *INITIAL)]
    runs = {
        "terminal": shlex.join(draw + [os.path.join(work, "terminal.png")]),
        "quiet": shlex.join(draw[:4] + ["--quiet"] + draw[4:] + [os.path.join(work, "quiet.png")]),
        "file": shlex.join(draw + [os.path.join(work, "file.png")]) + " 2>" + shlex.quote(os.path.join(work, "err")),
    }
    # script needs a pseudo-terminal; a chroot has one only where devpts is mounted on its /dev/pts.
    try:
        for end in os.openpty():
            os.close(end)
    except OSError as error:
        raise Failure(f"no pseudo-terminal to run script on ({error}): is devpts mounted on /dev/pts?") from None
    started = {name: subprocess.Popen(["script", "-qec", line, "/dev/null"], stdout=subprocess.PIPE,
                                      stdin=subprocess.DEVNULL) for name, line in runs.items()}
    seen = {name: process.communicate(timeout=60)[0].decode() for name, process in started.items()}
    for name, process in started.items():
        if process.returncode != 0:
            raise Failure(f"{name}: status {process.returncode}: {seen[name]!r}")
    lines = PROGRESS.findall(seen["terminal"])
    percents = [int(percent) for percent, _ in lines]
    if not lines or percents != sorted(percents) or not all(0 <= p <= 100 for p in percents):
        raise Failure(f"terminal: progress {seen['terminal']!r}")
    summary = seen["terminal"].rsplit("\r\x1b[K", 1)
    if not re.fullmatch(r"\d+ iterations in [\d.]+ ms on the plain path\r\n", summary[-1]):
        raise Failure(f"terminal: the line is not cleared before the summary: {seen['terminal'][-120:]!r}")
    for name in ("quiet", "file"):
        if "done" in seen[name] or "\x1b" in seen[name]:
            raise Failure(f"{name}: {seen[name]!r}")
    if open(os.path.join(work, "err")).read() != "":
        raise Failure(f"standard error in a file: {open(os.path.join(work, 'err')).read()!r}")


def memory(program, _library, work):
    """A picture whose pixels far exceed the limit draws within it, on the default threads and on many: no more
    threads draw than there are processors, each with memory of its own."""
    if "libasan" in subprocess.run(["ldd", program], capture_output=True, text=True).stdout:
        print("skipped the memory: the address sanitizer's shadow memory is part of what the process holds")
        return
    limit = 300 << 20
    width, height = 20000, 8000
    if width * height * 3 <= limit:
        raise Failure("the picture fits in the limit whole")
    for threads in ([], ["--threads=15"], ["--threads=1024"]):
        process = subprocess.Popen(command(program, *threads, f"--size={width}x{height}", *FAR,
                                           os.path.join(work, "huge.png")), stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            raise Failure(f"{threads}: status {process.returncode}")
        if usage.ru_maxrss * 1024 >= limit:
            raise Failure(f"{threads}: {usage.ru_maxrss >> 10} MiB at the peak")


if __name__ == "__main__":
    sys.exit(checks.run([stops, killed, full_disk, progress, memory], "MANDELBROT_RENDER FAULT_LIBRARY"))
