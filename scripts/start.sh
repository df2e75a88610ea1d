#!/bin/bash
# Builds the program on a fresh machine and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
exec ./build/app/mandelbrot "$@"
