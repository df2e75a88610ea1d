#!/bin/bash
# Installs the build into a fresh staging folder under the prefix /usr, as the package does.
set -euo pipefail
build="$1"
staging="$2"
rm -rf "$staging"
DESTDIR="$staging" cmake --install "$build" --prefix /usr >/dev/null
