#!/bin/bash
# Installs the Debian packages the build and the tests need, then configures and builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-packages.sh \
  cmake ninja-build g++ \
  libgtest-dev libbenchmark-dev \
  qt6-base-dev help2man \
  fonts-liberation fonts-dejavu-core \
  xvfb xauth xdotool x11-utils imagemagick netpbm python3 python3-pil \
  desktop-file-utils appstream man-db

werror=OFF
if [[ "${CI:-}" == "true" ]]; then werror=ON; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMANDELBROT_WERROR="$werror"
cmake --build build
