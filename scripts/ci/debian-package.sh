#!/bin/bash
# CI: the Debian package as a user meets it. Built and checked by lintian, installed with apt, the installed program
# started from its menu entry in an X server (its icon and class checked, closed with E.X.I.T), the installed
# renderer run once, and the package removed again, leaving the machine as it was.
set -euo pipefail
cd "$(dirname "$0")/../.."

./scripts/install-packages.sh lintian desktop-file-utils xvfb xauth xdotool x11-utils python3-pil imagemagick man-db

if dpkg-query -W -f='${Status}' mandelbrot 2>/dev/null | grep -q "install ok installed"; then
  echo "The mandelbrot package is installed already: this check installs and removes it, so remove it first." >&2
  exit 1
fi

deb="$(./scripts/package.sh)"
echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
echo "== lintian"
# hardening-no-fortify-functions is the case lintian names as its own false positive: the one fortifiable call
# (readlinkat into a fixed array) is proven safe at compile time, so no checking variant is called.
suppressed=hardening-no-fortify-functions
# appstream-metadata-validation-failed (Debian 13's lintian; Debian 12's has no such tag): lintian fails on any remark
# of appstreamcli, and AppStream 1.0 warns that the metadata names no homepage, which the program does not have; the
# suite's install_tree_and_files validates the same metadata strictly and allows exactly that warning.
if lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1; then
  suppressed+=,appstream-metadata-validation-failed
fi
lintian --fail-on error,warning,info --display-info --suppress-tags "$suppressed" "$deb"

work="$(mktemp -d)"
remove() {
  ./scripts/apt-get.sh purge -y -qq mandelbrot >/dev/null || true
  rm -rf "$work"
}
trap remove EXIT
echo "== apt-get install ./$deb"
./scripts/apt-get.sh install -y -qq "$PWD/$deb"

entry="$(dpkg-query -L mandelbrot | grep -x '/usr/share/applications/[^/]*\.desktop')"
app_id="$(basename "$entry" .desktop)"
desktop-file-validate "$entry"
echo "== the menu entry $app_id starts the installed program"
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" \
  /usr/bin/python3 tests/install/installed_window.py /usr "$app_id"

echo "== the installed mandelbrot-render"
version="$(dpkg-query -W -f='${Version}' mandelbrot)"
[[ "$(mandelbrot-render --version)" == "mandelbrot-render $version" ]]
[[ "$(man -w mandelbrot-render)" == /usr/share/man/man1/mandelbrot-render.1.gz ]]
mandelbrot-render --decimal-separator=, -1,5 0,5 -1 1 "$work/initial.bmp"
/usr/bin/identify -regard-warnings -format '%m %w %h\n' "$work/initial.bmp" | grep -qxE 'BMP3? 500 500'

echo "== apt-get purge mandelbrot"
trap - EXIT
remove
if dpkg-query -W mandelbrot >/dev/null 2>&1 || [[ -e /usr/bin/mandelbrot || -e "$entry" ]]; then
  echo "The package was not removed." >&2
  exit 1
fi
echo "Debian package: built, lintian clean, installed, started, removed"
