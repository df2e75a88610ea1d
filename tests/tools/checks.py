"""What the renderer's test scripts share: the failure of a check, and a run of checks that goes on past one."""
import os
import subprocess
import sys
import tempfile


class Failure(Exception):
    pass


def preloaded(library, **settings):
    """The environment of a run with the library preloaded (the fault library of tests/faults) and its settings."""
    environment = dict(os.environ, LD_PRELOAD=library, **settings)
    # A sanitizer runtime in the program wants to come first; the preloaded library replaces no allocator.
    environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return environment


def run(checks, usage):
    """Calls each check with the script's arguments and a fresh folder, reports each failure and the count; the
    exit status. usage names the arguments, which must all be there."""
    arguments = sys.argv[1:]
    if len(arguments) != len(usage.split()):
        print(f"usage: {sys.argv[0]} {usage}", file=sys.stderr)
        return 2
    failed = 0
    for check in checks:
        with tempfile.TemporaryDirectory() as work:
            try:
                check(*arguments, work)
            except (Failure, subprocess.SubprocessError, OSError) as failure:
                failed += 1
                print(f"FAIL {check.__name__}: {failure}")
    print(f"{len(checks) - failed} passed, {failed} failed")
    return 1 if failed else 0
