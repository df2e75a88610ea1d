#!/bin/bash
# The render paths that mandelbrot-render names in its --help, one a line: the scripts and the build that go
# through every path take them from the program's own table of paths rather than spell them.
# Usage: scripts/render-paths.sh [emulator...] mandelbrot-render
set -euo pipefail
help="$("$@" --help)"
# The entry of MANDELBROT_RENDER_PATH, down to the blank line after it, on one line.
entry="$(sed -n '/^  MANDELBROT_RENDER_PATH /,/^$/p' <<<"$help" | tr -s ' \n' ' ')"
# "... where the processor has it: plain, sse2 or avx2 (default: ..."
list="${entry#*has it: }"
list="${list%% (default:*}"
list="${list/ or /, }"
if [[ ! "$list" =~ ^[a-z0-9]+(, [a-z0-9]+)*$ ]]; then
  echo "render-paths.sh: no list of render paths in the help of $*: '$entry'" >&2
  exit 1
fi
echo "${list//, /$'\n'}"
