#!/bin/bash
# Installs the Debian packages the build and the tests need, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-packages.sh \
  cmake ninja-build g++ \
  libgtest-dev libbenchmark-dev libpng-dev \
  qt6-base-dev libx11-dev libxcb1-dev qt6-translations-l10n help2man \
  qt6-gtk-platformtheme adwaita-icon-theme \
  fonts-wine fonts-dejavu-core \
  xvfb xauth xdotool x11-utils openbox imagemagick netpbm python3 python3-pil \
  desktop-file-utils appstream man-db

werror=OFF
if [[ "${CI:-}" == "true" ]]; then werror=ON; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMANDELBROT_WERROR="$werror"
cmake --build build
