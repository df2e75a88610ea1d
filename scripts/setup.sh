#!/bin/bash
# Installs the Debian packages the build needs, then configures and builds into build/: everything, tests and
# benchmarks among them; or, with --program, only the program and what it needs to build and to run; or, with
# --packages, installs every package and builds nothing (for a machine's image to build on later).
# The packages have the same names on Debian 12 and Debian 13.
# Usage: scripts/setup.sh [--program | --packages]
set -euo pipefail
cd "$(dirname "$0")/.."

program_only=false
packages_only=false
case "${1:-}" in
--program) program_only=true ;;
--packages) packages_only=true ;;
esac

# The build of the program, and what its window needs at run time: its fonts and Qt's texts in the user's language.
packages=(
  cmake ninja-build g++ qt6-base-dev libx11-dev libxcb1-dev libpng-dev libmpfr-dev help2man
  qt6-translations-l10n fonts-wine fonts-dejavu-core
)
# The tests' and the benchmarks' libraries, the X server runs, the sessions and the checks of the installed tree.
if ! $program_only; then
  packages+=(
    libgtest-dev libbenchmark-dev libxcb-xtest0-dev
    qt6-gtk-platformtheme adwaita-icon-theme
    xvfb xauth xdotool x11-utils openbox imagemagick netpbm python3 python3-pil
    dbus dbus-x11 at-spi2-core python3-pyatspi
    desktop-file-utils appstream man-db
  )
fi
./scripts/install-packages.sh "${packages[@]}"
if $packages_only; then exit 0; fi

werror=OFF
if [[ "${CI:-}" == "true" ]]; then werror=ON; fi
options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DMANDELBROT_WERROR="$werror")
targets=()
if $program_only; then
  targets=(--target mandelbrot)
  # A new build tree leaves out the tests and the benchmarks, and what they need; one that has them keeps them.
  if [[ ! -f build/CMakeCache.txt ]]; then options+=(-DBUILD_TESTING=OFF -DMANDELBROT_BENCHMARKS=OFF); fi
else
  options+=(-DBUILD_TESTING=ON -DMANDELBROT_BENCHMARKS=ON)
fi
cmake -S . -B build "${options[@]}"
cmake --build build "${targets[@]}"
