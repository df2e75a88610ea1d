#!/usr/bin/env python3
"""Fails each file call of a save by mandelbrot-render in turn, and checks that no fault costs a file.

A clean save is traced first; then every call of that trace is made to fail with each of ENOSPC, EIO and EDQUOT,
to be interrupted (EINTR), to write short, or to kill the process there. Each run must end in a complete, correct
file or in the error the failing call calls for, with the old file intact byte for byte and nothing left behind.
It runs for a new target and for an existing one, each with unnamed temporary files and as on a file system without
them, and for a target with a second hard link, which is written in place.
"""
import concurrent.futures
import errno
import os
import shutil
import signal
import subprocess
import sys
import tempfile

# A view outside the set: every point escapes within a few iterations, in several bands of colour.
VIEW = ["0.5", "1.5", "0.5", "1.5"]
NAME = "picture.bmp"
OLD = b"an older picture, to be kept whole\n" * 1000
ERRORS = ["ENOSPC", "EIO", "EDQUOT"]
ACTIONS = ERRORS + ["EINTR", "kill"]


class Failure(Exception):
    pass


def escape_count(p, q):
    x = y = 0.0
    k = 0
    while True:
        k += 1
        x, y = (x * x - y * y) + p, (2.0 * x) * y + q
        if x * x + y * y > 100.0 or k >= 500:
            return k


def band_colour(k):
    return (0, 0, 0) if k >= 500 else ((2 - k // 4) % 256, (6 - k // 8) % 256, 10)


def check_reference(path):
    """The clean save against an independent reading: the BMP layout and the colours the escape counts give."""
    data = open(path, "rb").read()
    row = (500 * 3 + 3) // 4 * 4
    if data[:2] != b"BM" or len(data) != 54 + row * 500:
        raise Failure(f"the clean save is not a 500 x 500 24-bit BMP ({len(data)} bytes)")
    p_min, p_max, q_min, q_max = (float(v) for v in VIEW)
    for x, y in [(0, 0), (499, 0), (0, 499), (499, 499), (250, 250), (17, 400), (321, 123), (480, 20)]:
        p = (p_max - p_min) * x / 499 + p_min
        q = (q_max - q_min) * y / 499 + q_min
        at = 54 + (499 - y) * row + 3 * x
        blue, green, red = data[at:at + 3]
        if (red, green, blue) != band_colour(escape_count(p, q)):
            raise Failure(f"pixel {(x, y)} of the clean save is {(red, green, blue)}")
    return data


class Scenario:
    def __init__(self, target, unnamed):
        self.target = target  # "none", "existing" or "linked"
        self.unnamed = unnamed

    def __str__(self):
        return f"{self.target} target, {'unnamed' if self.unnamed else 'named'} temporary"

    def prepare(self, directory):
        if self.target != "none":
            with open(os.path.join(directory, NAME), "wb") as old:
                old.write(OLD)
        if self.target == "linked":
            os.link(os.path.join(directory, NAME), os.path.join(directory, "second-link.bmp"))

    def expected_entries(self):
        return sorted([NAME] + (["second-link.bmp"] if self.target == "linked" else []))


def run(render, library, directory, environment):
    env = dict(os.environ, LD_PRELOAD=library, **environment)
    # A sanitizer runtime in the program wants to come first; the preloaded library replaces no allocator.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return subprocess.run([render, "--decimal-separator=.", *VIEW, NAME], cwd=directory, env=env,
                          capture_output=True, text=True, timeout=60)


def environment_of(scenario):
    return {} if scenario.unnamed else {"FAULT_NO_TMPFILE": "1"}


def trace(render, library, root, scenario):
    directory = tempfile.mkdtemp(dir=root)
    scenario.prepare(directory)
    trace_file = os.path.join(root, f"trace-{scenario.target}-{scenario.unnamed}")
    result = run(render, library, directory, dict(environment_of(scenario), FAULT_TRACE=trace_file))
    if result.returncode != 0:
        raise Failure(f"clean save ({scenario}) failed: {result.stderr}")
    calls = [line.split(" ", 2) for line in open(trace_file).read().splitlines()]
    shutil.rmtree(directory)
    return [(kind, int(n), what) for kind, n, what in calls]


def placing_call(calls):
    """The index of the call that puts the new file in place, the last close of an in-place write where none does;
    a failure up to it must be reported."""
    placing = [i for i, (kind, _, _) in enumerate(calls) if kind in ("linkat", "renameat")]
    if not placing:
        placing = [i for i, (kind, _, what) in enumerate(calls) if kind == "close" and what == "file"]
    return placing[-1]


def check_case(render, library, root, reference, scenario, calls, index, action):
    kind, n, what = calls[index]
    directory = tempfile.mkdtemp(dir=root)
    scenario.prepare(directory)
    target = os.path.join(directory, NAME)
    result = run(render, library, directory,
                 dict(environment_of(scenario), FAULT_CALL=kind, FAULT_AT=str(n), FAULT_ACTION=action))
    problems = []
    lost = False
    entries = sorted(os.listdir(directory))
    content = open(target, "rb").read() if os.path.exists(target) else None
    saved = content == reference
    kept = content == OLD if scenario.target == "existing" else content is None

    if action == "kill":
        if result.returncode != -signal.SIGKILL:
            problems.append(f"not killed: status {result.returncode}")
        if scenario.target == "existing" and not (saved or kept):
            problems.append("killed: the old file is neither kept nor replaced whole")
            lost = True
        if scenario.target == "none" and not (saved or content is None):
            problems.append("killed: a partial target is left")
        extra = [e for e in entries if e not in scenario.expected_entries()]
        # Only two places can leave a file behind: a named temporary, written before its rename, and an unnamed one
        # given a name of its own just before the rename that replaces the old file. Both leftovers are complete
        # in the second case; the first needs a file system with unnamed files to avoid.
        at_rename = kind == "renameat"
        leftovers_ok = not scenario.unnamed or (at_rename and all(
            open(os.path.join(directory, e), "rb").read() == reference for e in extra))
        if extra and not leftovers_ok:
            problems.append(f"killed: left {extra}")
    else:
        must_fail = action in ERRORS and index <= placing_call(calls)
        # A failure before the drawing cannot create the file; one after it cannot write it, and cuts short a
        # target written in place.
        cause = os.strerror(getattr(errno, action, 0))
        if kind == "openat":
            expected_error = f"mandelbrot-render: cannot create {NAME}: {cause}"
        else:
            cut_short = f"; {NAME} is cut short" if scenario.target == "linked" else ""
            expected_error = f"mandelbrot-render: cannot write {NAME}: {cause}{cut_short}"
        if result.returncode == 0:
            if must_fail:
                problems.append(f"reported success although {kind} {n} failed")
            if not saved:
                problems.append("reported success without the correct file")
            if scenario.target == "linked" and open(os.path.join(directory, "second-link.bmp"), "rb").read() != content:
                problems.append("the links were split")
            if not result.stdout.endswith(" path\n"):
                problems.append(f"output {result.stdout!r}")
        elif result.returncode == 1:
            if action not in ERRORS:
                problems.append(f"{action} was not retried: {result.stderr.strip()}")
            if result.stderr != expected_error + "\n":
                problems.append(f"message {result.stderr.strip()!r}, expected {expected_error!r}")
            if scenario.target != "linked" and not kept:
                problems.append("failed save did not leave the target as it was")
                lost = scenario.target == "existing"
        else:
            problems.append(f"status {result.returncode}: {result.stderr.strip()}")
        if entries != scenario.expected_entries() and not (scenario.target == "none" and result.returncode == 1
                                                           and entries == []):
            problems.append(f"left {entries}")
    shutil.rmtree(directory)
    label = f"{scenario}: {kind} {n} ({what}) {action}"
    return label, problems, lost


def has_unnamed_files(directory):
    try:
        os.close(os.open(directory, os.O_TMPFILE | os.O_WRONLY, 0o600))
        return True
    except OSError:
        return False


def main():
    if len(sys.argv) != 4:
        print("usage: save_faults_test.py MANDELBROT_RENDER FAULT_LIBRARY WORK_DIR", file=sys.stderr)
        return 2
    render, library, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    root = tempfile.mkdtemp(prefix="save-faults-", dir=work)
    try:
        clean = tempfile.mkdtemp(dir=root)
        result = run(render, library, clean, {})
        if result.returncode != 0:
            raise Failure(f"clean save failed: {result.stderr}")
        reference = check_reference(os.path.join(clean, NAME))

        unnamed_files = has_unnamed_files(root)
        if not unnamed_files:
            print(f"the file system of {root} has no unnamed files: only the named temporary files are tried")
        modes = (True, False) if unnamed_files else (False,)
        scenarios = [Scenario(target, unnamed) for target in ("none", "existing") for unnamed in modes]
        scenarios.append(Scenario("linked", unnamed_files))
        cases = []
        for scenario in scenarios:
            calls = trace(render, library, root, scenario)
            if not {"openat", "write", "fsync", "close"} <= {kind for kind, _, _ in calls}:
                raise Failure(f"the trace of a clean save ({scenario}) lacks calls: {calls}")
            for index, (kind, _, _) in enumerate(calls):
                for action in ACTIONS + (["short"] if kind == "write" else []):
                    cases.append((scenario, calls, index, action))

        failures = 0
        lost = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
            results = pool.map(lambda case: check_case(render, library, root, reference, *case), cases)
            for label, problems, was_lost in results:
                lost += was_lost
                if problems:
                    failures += 1
                    print(f"FAIL {label}: {'; '.join(problems)}")
        print(f"{len(cases)} fault cases in {len(scenarios)} scenarios: {failures} failed, {lost} files lost")
        print(f"{len(cases) - failures} passed, {failures} failed")
        return 1 if failures else 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
