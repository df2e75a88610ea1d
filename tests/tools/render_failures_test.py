#!/usr/bin/env python3
"""mandelbrot-render when writing or memory fails: pipes that break or have no reader, a full device, too little
memory. Each ends in the message and status 1, never in a signal or a wait without end."""
import os
import resource
import select
import signal
import subprocess
import sys
import threading

import checks
from checks import Failure

VIEW = ["--decimal-separator=.", "0.5", "1.5", "0.5", "1.5"]


def render(program, target, timeout=20, preexec=None):
    # restore_signals (the default) gives the program SIGPIPE at its default action, whatever this script inherited.
    return subprocess.run([program, *VIEW, target], capture_output=True, text=True, timeout=timeout,
                          preexec_fn=preexec)


def expect(result, status, message, what):
    if result.returncode != status or result.stderr != message + "\n":
        raise Failure(f"{what}: status {result.returncode}, message {result.stderr.strip()!r}; "
                      f"expected {status} and {message!r}")


def pipe_whose_reader_goes_away(program, work):
    pipe = os.path.join(work, "broken")
    os.mkfifo(pipe)
    reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
    received = bytearray()

    def read_a_little_then_go():
        ready = select.poll()
        ready.register(reader, select.POLLIN)
        while len(received) < 1000 and ready.poll(10000):
            chunk = os.read(reader, 1000 - len(received))
            if not chunk:
                break
            received.extend(chunk)
        os.close(reader)

    thread = threading.Thread(target=read_a_little_then_go)
    thread.start()
    result = render(program, pipe)
    thread.join()
    if received[:2] != b"BM":
        raise Failure(f"the reader got {bytes(received[:16])!r}")
    expect(result, 1, f"mandelbrot-render: cannot write {pipe}: Broken pipe; {pipe} is cut short",
           "a pipe whose reader goes away")


def pipe_without_a_reader(program, work):
    pipe = os.path.join(work, "waiting")
    os.mkfifo(pipe)
    try:
        result = render(program, pipe, timeout=10)
    except subprocess.TimeoutExpired:
        raise Failure("waited for a reader of the pipe") from None
    expect(result, 1, f"mandelbrot-render: cannot create {pipe}: No such device or address", "a pipe without a reader")


def full_device(program, _work):
    expect(render(program, "/dev/full"), 1, "mandelbrot-render: cannot write /dev/full: No space left on device; "
           "/dev/full is cut short", "/dev/full")


def too_little_memory(program, _work):
    if "libasan" in subprocess.run(["ldd", program], capture_output=True, text=True).stdout:
        print("skipped the memory limits: the address sanitizer reserves more address space than any limit allows")
        return
    # From limits too small to load the program up to one that lets it save: in between, the drawing's buffers
    # cannot be had, and the standard library's exception must end in a message like any other.
    seen = set()
    for limit in range(1 << 20, 64 << 20, 64 << 10):
        def limited(limit=limit):
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        result = render(program, "/dev/null", preexec=limited)
        if result.returncode == 0:
            break
        # So little that the dynamic loader could not load the program or set up its first thread: its own message, or,
        # where even that could not be made, its last resort "out of memory"; status 127 in all.
        loader_failures = ("error while loading shared libraries", "cannot allocate TLS data structures")
        if result.returncode == 127 and (any(failure in result.stderr for failure in loader_failures)
                                         or result.stderr == "out of memory\n"):
            continue
        # Just above that, the loader itself can crash setting up the first thread's storage (glibc 2.36's
        # init_tls dereferences the allocation it failed to get), before the program has begun: silent, and only
        # below every limit at which the program itself ran.
        if result.returncode == -signal.SIGSEGV and not result.stderr and not seen:
            continue
        # So little that the run-time library could not set aside room for an exception at start: a throw cannot
        # even begin (nothing to catch, unlike "terminate called after throwing").
        if result.returncode == -6 and result.stderr == "terminate called without an active exception\n":
            continue
        # Short of memory before the file or while drawing into it: a device is written as it comes.
        message = "mandelbrot-render: out of memory"
        if result.stderr.endswith("; /dev/null is cut short\n"):
            message += "; /dev/null is cut short"
        expect(result, 1, message, f"an address space of {limit >> 10} KiB")
        seen.add(limit)
    else:
        raise Failure("no address space limit up to 64 MiB let the program save")
    if not seen:
        raise Failure("no limit fell between loading and saving")


if __name__ == "__main__":
    sys.exit(checks.run([pipe_whose_reader_goes_away, pipe_without_a_reader, full_device, too_little_memory],
                        "MANDELBROT_RENDER"))
