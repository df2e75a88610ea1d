#!/bin/bash
# Builds the Debian package into build-deb/ with Debian's own build flags (hardening included) and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-packages.sh cmake ninja-build g++ qt6-base-dev libx11-dev libxcb1-dev libpng-dev libmpfr-dev help2man dpkg-dev file

werror=OFF
if [[ "${CI:-}" == "true" ]]; then werror=ON; fi
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMANDELBROT_BENCHMARKS=OFF \
  -DMANDELBROT_WERROR="$werror" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build build-deb >&2
rm -f build-deb/*.deb
(cd build-deb && cpack -G DEB >&2)
ls build-deb/*.deb
