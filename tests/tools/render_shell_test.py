#!/usr/bin/env python3
"""mandelbrot-render where it meets the shell: redirections, appends, loops into one redirection, pipes, "-",
/dev/stdout, /dev/fd/N and process substitution; stop signals while a write blocks, through timeout and through a
Ctrl-C to a loop; a bind-mounted target in a mount namespace; a narrow terminal and a dumb one through script. Each
case runs in bash as a user types it, and checks the bytes that arrive (the pictures read by Pillow against the
reference drawn apart from the engine), the messages and what is left on disk."""
import fcntl
import io
import os
import pty
import re
import select
import shlex
import signal
import struct
import subprocess
import sys
import termios
import time

from PIL import Image

import checks
from checks import Failure

VIEW = ("-1.5", "0.5", "-1", "1")
SUMMARY = r"\d+ iterations in [\d.]+ ms on the \w+ path\n"


def bmp(width, height):
    return ("BMP", width, height)


def png(width, height):
    return ("PNG", width, height)


def picture_length(data, kind):
    if kind == "BMP":
        return int.from_bytes(data[2:6], "little")
    at = 8
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        chunk = data[at + 4:at + 8]
        at += 12 + length
        if chunk == b"IEND":
            return at
    raise Failure("a PNG file without its end")


def check_content(data, parts, reference, what):
    """The bytes are the parts one after another: literal bytes, or a picture of the view of that format and size,
    its pixels those of the reference."""
    for part in parts:
        if isinstance(part, bytes):
            if not data.startswith(part):
                raise Failure(f"{what}: {data[:len(part)]!r}, not {part!r}")
            data = data[len(part):]
            continue
        kind, width, height = part
        length = picture_length(data, kind)
        image = Image.open(io.BytesIO(data[:length]))
        image.load()
        if (image.format, image.size) != (kind, (width, height)):
            raise Failure(f"{what}: a {image.format} of {image.size}, not a {kind} of {width} x {height}")
        if image.convert("RGB").tobytes() != reference(width, height):
            raise Failure(f"{what}: the {kind} of {width} x {height} has other pixels than the reference")
        data = data[length:]
    if data:
        raise Failure(f"{what}: {len(data)} bytes more: {data[:16]!r}")


# name, files before, the bash script, the status (or -signal), the lines on standard output and on standard error
# (regular expressions), and every file after with its content.
CASES = [
    ("redirection", {"log.bin": b"an old log\n"},
     'ino=$(stat -c %i log.bin); $R $V --size=40x30 /dev/stdout > log.bin; s=$?\n'
     '[[ $(stat -c %i log.bin) == "$ino" ]] || echo "log.bin was replaced"; exit $s',
     0, "", SUMMARY, {"log.bin": [bmp(40, 30)]}),
    ("append", {"log.bin": b"an old log\n"},
     'ino=$(stat -c %i log.bin); $R $V --size=40x30 /dev/stdout >> log.bin; s=$?\n'
     '[[ $(stat -c %i log.bin) == "$ino" ]] || echo "log.bin was replaced"; exit $s',
     0, "", SUMMARY, {"log.bin": [b"an old log\n", bmp(40, 30)]}),
    ("loop into one redirection", {},
     'for width in 20 30 40; do $R $V --size=${width}x10 /dev/stdout || exit; done > all.bin',
     0, "", SUMMARY * 3, {"all.bin": [bmp(20, 10), bmp(30, 10), bmp(40, 10)]}),
    ("- to a pipe", {},
     '$R $V --size=40x30 --format=png - | cat > got.png; exit ${PIPESTATUS[0]}',
     0, "", SUMMARY, {"got.png": [png(40, 30)]}),
    ("/proc/self/fd/1 to a pipe", {},
     '$R $V --size=40x30 /proc/self/fd/1 | cat > got.bin; exit ${PIPESTATUS[0]}',
     0, "", SUMMARY, {"got.bin": [bmp(40, 30)]}),
    ("/dev/fd/3 at its offset", {},
     '{ printf head >&3; $R $V --size=40x30 /dev/fd/3; s=$?; printf tail >&3; exit $s; } 3> out.bin',
     0, SUMMARY, "", {"out.bin": [b"head", bmp(40, 30), b"tail"]}),
    ("process substitution", {},
     '$R $V --size=40x30 --format=png >(cat > sub.png); s=$?; wait $!; exit $s',
     0, SUMMARY, "", {"sub.png": [png(40, 30)]}),
    ("a file named -", {},
     '$R $V --size=40x30 ./-',
     0, SUMMARY, "", {"-": [bmp(40, 30)]}),
    ("- with standard output closed", {},
     '$R $V - >&-',
     1, "", "mandelbrot-render: cannot create standard output: Bad file descriptor\n", {}),
    ("/dev/stdout open for reading", {"in.txt": b"input\n"},
     '$R $V /dev/stdout 1< in.txt',
     1, "", "mandelbrot-render: cannot create /dev/stdout: Bad file descriptor\n", {"in.txt": [b"input\n"]}),
    ("- to a full device", {},
     '$R $V - > /dev/full',
     1, "", "mandelbrot-render: cannot write standard output: No space left on device; standard output is cut "
            "short\n", {}),
    ("a summary that cannot be written", {},
     '$R $V --size=40x30 x.bmp > /dev/full',
     1, "", "mandelbrot-render: cannot write the summary: No space left on device\n", {"x.bmp": [bmp(40, 30)]}),
    ("control bytes in a name", {},
     "$R $V $'\\e[31mred/x.bmp'",
     1, "", re.escape("mandelbrot-render: cannot create \\x1B[31mred/x.bmp: No such file or directory") + "\n", {}),
]
# A write blocked on a pipe that no one reads, stopped by timeout with each stop signal: the program dies of it, so
# that timeout --preserve-status passes 128 + its number on.
for stop in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    CASES.append((f"timeout -s {stop.name[3:]} on a blocked write", {},
                  f'mkfifo unread; exec 3<> unread\n'
                  f'timeout -s {stop.name[3:]} --preserve-status 1 $R $V --size=4000x4000 - >&3; echo "status $?"',
                  0, f"status {128 + stop}\n",
                  f"mandelbrot-render: stopped by {stop.name}; standard output is cut short\n", {"unread": None}))


def shell(program, work, script, **options):
    environment = dict(os.environ, R=shlex.quote(program), V="--decimal-separator=. " + " ".join(VIEW))
    return subprocess.run(["bash", "-c", script], cwd=work, env=environment, capture_output=True, timeout=60, **options)


def cases(program, reference_program, work):
    cache = {}

    def reference(width, height):
        if (width, height) not in cache:
            cache[width, height] = subprocess.run([reference_program, *VIEW, str(width), str(height)],
                                                  capture_output=True, check=True).stdout
        return cache[width, height]

    failures = []
    for name, before, script, status, out, err, after in CASES:
        folder = os.path.join(work, re.sub(r"\W+", "-", name))
        os.mkdir(folder)
        for file, content in before.items():
            with open(os.path.join(folder, file), "wb") as made:
                made.write(content)
        result = shell(program, folder, script)
        try:
            if result.returncode != status:
                raise Failure(f"status {result.returncode}, not {status}: {result.stderr!r}")
            if not re.fullmatch(out, result.stdout.decode()):
                raise Failure(f"standard output {result.stdout!r}")
            if not re.fullmatch(err, result.stderr.decode()):
                raise Failure(f"standard error {result.stderr!r}")
            left = sorted(os.listdir(folder))
            if left != sorted(after):
                raise Failure(f"left {left}, not {sorted(after)}")
            for file, parts in after.items():
                if parts is not None:
                    check_content(open(os.path.join(folder, file), "rb").read(), parts, reference, file)
        except Failure as failure:
            failures.append(f"{name}: {failure}")
    if failures:
        raise Failure("\n  ".join(failures))


def children_named(pid, name):
    """The descendants whose command (cut to 15 bytes, as the kernel keeps it) is name."""
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        for child in open(f"/proc/{pid}/task/{task}/children").read().split():
            if open(f"/proc/{child}/comm").read().strip() == name:
                found.append(int(child))
            found.extend(children_named(int(child), name))
    return found


def wait_for(condition, what, seconds=20):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {seconds} s")
        time.sleep(0.01)


def ctrl_c_ends_a_loop(program, _reference, work):
    """Ctrl-C, SIGINT to the loop's process group while a run's write blocks: the run dies of it, and so the shell
    ends the loop rather than starting the next run."""
    os.mkfifo(os.path.join(work, "unread"))
    environment = dict(os.environ, R=program)
    loop = ('exec 3<> unread\nfor run in 1 2 3; do "$R" --decimal-separator=. -1.5 0.5 -1 1 --size=4000x4000 - >&3\n'
            'echo "after run $run: $?"; done')
    process = subprocess.Popen(["bash", "-c", loop], cwd=work, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        def blocked():
            runs = children_named(process.pid, "mandelbrot-rend")
            return runs and open(f"/proc/{runs[0]}/wchan").read() in ("pipe_write", "anon_pipe_write")
        wait_for(blocked, "write blocked on the pipe")
        os.killpg(process.pid, signal.SIGINT)
        out, err = process.communicate(timeout=20)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    if "after run" in out or process.returncode not in (-signal.SIGINT, 128 + signal.SIGINT):
        raise Failure(f"the loop went on: status {process.returncode}, {out!r}")
    if err != "mandelbrot-render: stopped by SIGINT; standard output is cut short\n":
        raise Failure(f"standard error {err!r}")


def bind_mounted_target(program, reference_program, work):
    """A target that a bind mount covers, as a container's volume of one file: written in place, through the mount,
    into the file mounted there; nothing left beside it."""
    probe = subprocess.run(["unshare", "-m", "true"], capture_output=True)
    if probe.returncode != 0:
        print(f"skipped the bind mount: no mount namespace here ({probe.stderr.decode().strip()})")
        return
    volume = os.path.join(work, "volume.png")
    folder = os.path.join(work, "container")
    os.mkdir(folder)
    target = os.path.join(folder, "out.png")
    for path in (volume, target):
        with open(path, "wb") as old:
            old.write(b"old " + os.path.basename(path).encode())
    script = ('mount --make-rprivate / && mount --bind "$1" "$2" || exit 99\n'
              '"$R" --decimal-separator=. --size=40x30 -1.5 0.5 -1 1 "$2"; s=$?; ls -A "$(dirname "$2")"; exit $s')
    result = subprocess.run(["unshare", "-m", "bash", "-c", script, "bash", volume, target], capture_output=True,
                            text=True, env=dict(os.environ, R=program), timeout=60)
    if result.returncode == 99:
        print(f"skipped the bind mount: {result.stderr.strip()}")
        return
    if result.returncode != 0 or not re.fullmatch(SUMMARY + r"out\.png\n", result.stdout):
        raise Failure(f"status {result.returncode}, {result.stdout!r}, {result.stderr!r}")
    reference = subprocess.run([reference_program, "-1.5", "0.5", "-1", "1", "40", "30"], capture_output=True,
                               check=True).stdout
    check_content(open(volume, "rb").read(), [png(40, 30)], lambda w, h: reference, "the mounted file")
    if open(target, "rb").read() != b"old out.png" or sorted(os.listdir(folder)) != ["out.png"]:
        raise Failure(f"the file under the mount changed, or {os.listdir(folder)} are left")


PROGRESS_DRAW = r"\r\x1b\[K"


def terminal(columns, term, command, before=""):
    """What a terminal of that width shows of the command, through script."""
    line = f"stty cols {columns}; {before}{command}"
    result = subprocess.run(["script", "-qec", line, "/dev/null"], capture_output=True, timeout=120,
                            env=dict(os.environ, TERM=term), stdin=subprocess.DEVNULL)
    return result.returncode, result.stdout.decode()


def resized_terminal(command):
    """What a terminal 80 columns wide shows of the command, resized to 30 (which sends SIGWINCH) once the first
    line is there, "RESIZED" marking when: a terminal of our own, as script makes one, driven from here."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))

    def take_the_terminal():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=dict(os.environ, TERM="xterm"),
                               preexec_fn=take_the_terminal)
    os.close(slave)
    shown = b""
    resized = False
    try:
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            if not ready:
                raise Failure(f"resized: nothing for a minute after {shown!r}")
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
            if not resized and b"% done" in shown:
                fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 30, 0, 0))
                shown += b"RESIZED"
                resized = True
    finally:
        os.close(master)
        process.wait(timeout=60)
    return process.returncode, shown.decode()


def narrow_terminals(program, _reference, work):
    """A terminal 30 columns wide (through script): every redraw of the progress line fits in 29, and the last is
    erased; one resized while it draws: the redraws after it fit its new width; a dumb terminal (through script):
    plain lines, no escape codes."""
    draw = shlex.join(["env", "MANDELBROT_RENDER_PATH=plain", program, "--decimal-separator=.", "--threads=1",
                       "--size=2500x2500", *VIEW, os.path.join(work, "drawn.png")])
    status, shown = terminal(30, "xterm", draw)
    redraws = shown.split("\x1b[K")
    if status != 0 or len(redraws) < 3 or not re.fullmatch(r"\r\n", shown[shown.rfind("path") + 4:]):
        raise Failure(f"30 columns: status {status}, {shown!r}")
    for redraw in redraws[1:-1]:
        text = redraw.rstrip("\r")
        if len(text) > 29 or "\n" in text:
            raise Failure(f"30 columns: a redraw of {len(text)} columns: {text!r}")

    status, shown = resized_terminal(shlex.split(draw))
    before, _, after = shown.partition("RESIZED")
    redraws = after.split("\x1b[K")
    if status != 0 or "% done" not in before or len(redraws) < 4:
        raise Failure(f"resized: status {status}, {shown!r}")
    # The first redraw after the resize may have been formed before the signal came.
    for redraw in redraws[2:-1]:
        if len(redraw.rstrip("\r")) > 29:
            raise Failure(f"resized: a redraw of {len(redraw.rstrip())} columns after the resize: {redraw!r}")

    status, shown = terminal(30, "dumb", draw)
    lines = shown.split("\r\n")
    if status != 0 or "\x1b" in shown or "\r" in shown.replace("\r\n", ""):
        raise Failure(f"a dumb terminal: status {status}, {shown!r}")
    progress = lines[:-2]
    if not progress or not all(re.fullmatch(r"\d+%.*", line) and len(line) <= 29 for line in progress):
        raise Failure(f"a dumb terminal: lines {lines!r}")
    if not re.fullmatch(SUMMARY, lines[-2] + "\n"):
        raise Failure(f"a dumb terminal: the summary {lines[-2]!r}")


if __name__ == "__main__":
    sys.exit(checks.run([cases, ctrl_c_ends_a_loop, bind_mounted_target, narrow_terminals],
                        "MANDELBROT_RENDER REFERENCE_PICTURE"))
