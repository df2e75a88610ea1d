#!/bin/bash
# Runs mandelbrot-window-bench in an X server of its own (Xvfb), so that a Go goes to the screen through the server.
# Usage: bench/window-x-bench.sh [--cpu N] path/to/mandelbrot-window-bench [benchmark options...]
# With --cpu N the benchmark runs on core N alone and the server on core N + 1, as on a desktop where the server
# has a core of its own.
set -euo pipefail
xvfb=("$(dirname "$0")/../scripts/with-xvfb.sh")
bench_pin=()
if [[ "${1:-}" == "--cpu" ]]; then
  xvfb+=(--server-cpu "$(($2 + 1))")
  bench_pin=(taskset -c "$2")
  shift 2
fi
QT_QPA_PLATFORM=xcb "${xvfb[@]}" "${bench_pin[@]}" "$@"
