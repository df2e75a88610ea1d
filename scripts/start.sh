#!/bin/bash
# Builds the program on a fresh machine, and only the program, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --program
exec ./build/app/mandelbrot "$@"
