#!/bin/bash
# Runs mandelbrot-window-bench in an X server of its own (Xvfb), so that a Go goes to the screen through the server.
# Usage: bench/window-x-bench.sh [--cpu N] path/to/mandelbrot-window-bench [benchmark options...]
# With --cpu N the benchmark runs on core N alone and the server on core N + 1, as on a desktop where the server
# has a core of its own.
set -euo pipefail
bench_pin=()
server_pin=()
if [[ "${1:-}" == "--cpu" ]]; then
  bench_pin=(taskset -c "$2")
  server_pin=(taskset -c "$(($2 + 1))")
  shift 2
fi
bench="$1"
shift
number_file="$(mktemp)"
"${server_pin[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 100); do
  if [[ -s "$number_file" ]]; then break; fi
  sleep 0.1
done
if [[ ! -s "$number_file" ]]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$(head -n1 "$number_file")" QT_QPA_PLATFORM=xcb "${bench_pin[@]}" "$bench" "$@"
