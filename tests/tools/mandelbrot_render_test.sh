#!/bin/bash
# The headless renderer as a user runs it: its output line, its file, its errors.
set -euo pipefail
# The renderer, after the emulator that runs it where it is cross-built.
render=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every path of the renderer's table, as its help names them.
mapfile -t paths < <(bash "$(dirname "$0")/../../scripts/render-paths.sh" "${render[@]}")
[[ " ${paths[*]} " == *" plain "* ]] || { fail "the help names no plain path: ${paths[*]}"; exit 1; }
any_path="$(IFS='|'; echo "${paths[*]}")"

# The initial view, written and accepted by a strict reader.
out="$(env -u MANDELBROT_RENDER_PATH "${render[@]}" --decimal-separator=, -1,5 0,5 -1 1 "$work/initial.bmp")"
[[ "$out" =~ ^49092314\ iterations\ in\ [0-9]+\.[0-9]\ ms\ on\ the\ ($any_path)\ path$ ]] \
  || fail "output line: $out"
fastest="${BASH_REMATCH[1]}"
/usr/bin/identify -regard-warnings -format '%m %w %h\n' "$work/initial.bmp" | grep -qxE 'BMP3? 500 500' || fail "identify"
# The initial view's reference pixels, from the tests' shared list.
pixels="$(dirname "$0")/../support/initial_view_pixels.txt"
checked=0
while read -r x y red green blue; do
  shown="$(/usr/bin/convert "$work/initial.bmp" -format "%[hex:p{$x,$y}]" info:)"
  expected="$(printf '%02X%02X%02X' "$red" "$green" "$blue")"
  [[ "$shown" == "$expected" ]] || fail "pixel $x,$y is #$shown, not #$expected"
  checked=$((checked + 1))
done < <(grep -v '^#' "$pixels")
((checked > 0)) || fail "no reference pixels in $pixels"

# MANDELBROT_RENDER_PATH forces a path this processor has; any other name leaves the fastest. Every path
# writes the same file.
for path in "${paths[@]}" avx1024; do
  out="$(MANDELBROT_RENDER_PATH=$path "${render[@]}" --decimal-separator=, -1,5 0,5 -1 1 "$work/$path.bmp")"
  used="${out##* on the }"
  used="${used% path}"
  case "$path" in
    plain) [[ "$used" == plain ]] || fail "plain gave the $used path" ;;
    avx1024) [[ "$used" == "$fastest" ]] || fail "an unknown name gave the $used path" ;;
    *) [[ "$used" == "$path" || "$used" == "$fastest" ]] || fail "$path gave the $used path" ;;
  esac
  cmp -s "$work/initial.bmp" "$work/$path.bmp" || fail "the $path path wrote another picture"
done

# The same view with a full stop gives the same file.
"${render[@]}" --decimal-separator=. -1.5 0.5 -1 1 "$work/dot.bmp" >/dev/null
cmp -s "$work/initial.bmp" "$work/dot.bmp" || fail "separators give different files"

# A text that does not convert: the message as the error box shows it, status 1, no file.
set +e
err="$("${render[@]}" --decimal-separator=, -1.5 0,5 -1 1 "$work/bad.bmp" 2>&1 >/dev/null)"
status=$?
set -e
[[ $status -eq 1 ]] || fail "status $status for a bad text"
[[ "$err" == "'-1.5' is not a valid floating point value." ]] || fail "message: $err"
[[ ! -e "$work/bad.bmp" ]] || fail "a file was written for a bad text"

set +e
err="$("${render[@]}" --decimal-separator=, -1,5 1E400 -1 1 "$work/big.bmp" 2>&1 >/dev/null)"
status=$?
set -e
[[ $status -eq 1 && "$err" == "Floating point overflow." ]] || fail "overflow: $status $err"

set +e
err="$("${render[@]}" --decimal-separator=, -1,5 0,5 -1 1 "$work/missing/x.bmp" 2>&1 >/dev/null)"
status=$?
set -e
[[ $status -eq 1 && "$err" == "Cannot create file \"$work/missing/x.bmp\". No such file or directory." ]] \
  || fail "create error: $status $err"

set +e
"${render[@]}" -1 1 >/dev/null 2>&1
status=$?
set -e
[[ $status -eq 2 ]] || fail "usage status $status"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "mandelbrot-render: all checks passed"
