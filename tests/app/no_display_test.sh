#!/bin/bash
# The program started where there is no display, as over ssh without forwarding or in a console: one line that says so
# and how to name one, and status 1, in place of Qt's abort. Where a display is there, or the offscreen platform is
# named, it starts and runs until it is ended.
set -euo pipefail
program="$1"
with_xvfb="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the program for at most two seconds with the session's variables unset and the given ones set, into $status,
# $out and $err; a program still running then ends with status 124.
call() {
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE XDG_RUNTIME_DIR="$work" "$@" \
    timeout 2 "$program" >"$work/out" 2>"$work/err"
  status=$?
  set -e
  out="$(cat "$work/out")"
  # Qt 6.8's notice, where the C library has no such locale as LC_ALL names (ru_RU.UTF-8 not generated), that it
  # switched to C.UTF-8: Qt's lines, not the program's.
  err="$(sed '/^Detected locale "C" with character encoding/,/^for more information\.$/d' "$work/err")"
}

anywhere="mandelbrot: no display found; set DISPLAY (an X server) or WAYLAND_DISPLAY"
while IFS='|' read -r name expected variables; do
  # shellcheck disable=SC2086
  call $variables
  [[ $status -eq 1 ]] || fail "$name: status $status, not 1: $err"
  [[ "$err" == "$expected" ]] || fail "$name: it said '$err', not '$expected'"
  [[ -z "$out" ]] || fail "$name: it printed '$out' on standard output"
done <<EOF_CASES
no display at all|$anywhere|
a console's session type|$anywhere|XDG_SESSION_TYPE=tty
an X display that no server answers|mandelbrot: no display found (no X server answers at :65001); set DISPLAY (an X server) or WAYLAND_DISPLAY|DISPLAY=:65001
an empty X display|$anywhere|DISPLAY=
xcb named without a display|mandelbrot: no display found; set DISPLAY (an X server)|QT_QPA_PLATFORM=xcb
a Wayland display whose compositor is not there|$anywhere|WAYLAND_DISPLAY=wayland-7 XDG_SESSION_TYPE=wayland
EOF_CASES

# The offscreen platform needs no display.
call QT_QPA_PLATFORM=offscreen
[[ $status -eq 124 ]] || fail "offscreen: it ended with $status: $err"
[[ "$err" != *"no display"* ]] || fail "offscreen: it said '$err'"

# A render path that is no path at all: named on standard error, and the window draws on.
call QT_QPA_PLATFORM=offscreen MANDELBROT_RENDER_PATH=avx1024
[[ $status -eq 124 ]] || fail "an unknown render path: it ended with $status: $err"
[[ "$err" == "mandelbrot: MANDELBROT_RENDER_PATH names no render path: 'avx1024' (the paths are plain, sse2, avx2, avx512 or neon); drawing on the fastest" ]] \
  || fail "an unknown render path: it said '$err'"
call QT_QPA_PLATFORM=offscreen MANDELBROT_RENDER_PATH=plain
[[ $status -eq 124 && -z "$err" ]] || fail "a known render path: it ended with $status, said '$err'"

# A real X server, named by DISPLAY.
set +e
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$with_xvfb" timeout 2 "$program" >"$work/out" 2>"$work/err"
status=$?
set -e
[[ $status -eq 124 ]] || fail "X server: it ended with $status: $(cat "$work/err")"
[[ "$(cat "$work/err")" != *"no display"* ]] || fail "X server: it said '$(cat "$work/err")'"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "no display: all checks passed"
