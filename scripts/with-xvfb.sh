#!/bin/bash
# Runs a command in an X server of its own (Xvfb), on a display number that the server picks itself, so that tests
# running side by side never race for one.
# Usage: scripts/with-xvfb.sh [--server-cpu N] command [arguments...]; with --server-cpu the server runs on core N.
# The server never resets: by default it would as its last client leaves, and drop a client connecting meanwhile (a
# screen reader's library looks its bus up in the server and leaves while the program starts).
set -euo pipefail
server_pin=()
if [[ "${1:-}" == "--server-cpu" ]]; then
  server_pin=(taskset -c "$2")
  shift 2
fi
number_file="$(mktemp)"
"${server_pin[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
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
DISPLAY=":$(head -n1 "$number_file")" "$@"
