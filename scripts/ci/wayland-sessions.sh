#!/bin/bash
# CI: the program in today's desktop sessions, as built by ./scripts/test.sh: natively on Wayland under weston
# (headless, and nested in an X server that drives it), and on X11 in a Wayland session that offers XWayland.
set -euo pipefail
cd "$(dirname "$0")/../.."

./scripts/install-packages.sh weston qt6-wayland xvfb xauth xdotool x11-utils openbox imagemagick netpbm python3-pil
output=build/e2e-sessions
/usr/bin/python3 tests/e2e/sessions_e2e.py build/app/mandelbrot build/tools/mandelbrot-render "$output"
