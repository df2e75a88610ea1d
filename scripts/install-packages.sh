#!/bin/bash
# Installs those of the Debian packages named on the command line that are missing (through sudo when not root).
set -euo pipefail

missing=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  apt_get="$(dirname "$0")/apt-get.sh"
  echo "Installing: ${missing[*]}"
  "$apt_get" update -qq
  "$apt_get" install -y -qq "${missing[@]}"
fi
