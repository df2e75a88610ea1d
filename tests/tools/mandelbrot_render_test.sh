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

# MANDELBROT_RENDER_PATH forces a path this processor has; a path of another machine leaves the fastest. Every
# path writes the same file.
for path in "${paths[@]}"; do
  out="$(MANDELBROT_RENDER_PATH=$path "${render[@]}" --decimal-separator=, -1,5 0,5 -1 1 "$work/$path.bmp")"
  used="${out##* on the }"
  used="${used% path}"
  case "$path" in
    plain) [[ "$used" == plain ]] || fail "plain gave the $used path" ;;
    *) [[ "$used" == "$path" || "$used" == "$fastest" ]] || fail "$path gave the $used path" ;;
  esac
  cmp -s "$work/initial.bmp" "$work/$path.bmp" || fail "the $path path wrote another picture"
done
# Another count than the window's on the same paths: the summary names the path that drew, the fastest by default, and
# every path writes the plain loop's file. Counts of one step, below a window, about 500 and far above it, on a view of
# points that escape and points that stay, and on one whose bottom half mirrors its top.
for count in 1 2 499 501 1000 5000; do
  for view in "-0.7463 -0.7413 0.1102 0.1152" "-1.5 0.5 -1 1"; do
    read -r -a bounds <<<"$view"
    drawing=(--decimal-separator=. --size=257x203 --iterations="$count" "${bounds[@]}")
    out="$(MANDELBROT_RENDER_PATH=plain "${render[@]}" "${drawing[@]}" "$work/count-plain.bmp")"
    [[ "$out" == *" on the plain path" ]] || fail "--iterations=$count, plain: $out"
    for path in "" "${paths[@]}"; do
      [[ "$path" != plain ]] || continue
      out="$(MANDELBROT_RENDER_PATH=$path "${render[@]}" "${drawing[@]}" "$work/count.bmp")"
      used="${out##* on the }"
      used="${used% path}"
      [[ "$used" == "$fastest" || ("$path" != "" && "$used" == "$path") ]] \
        || fail "--iterations=$count, ${path:-the default}: drawn on the $used path, not the ${path:-$fastest}"
      cmp -s "$work/count-plain.bmp" "$work/count.bmp" \
        || fail "--iterations=$count of $view, ${path:-the default}: another file than the plain path's"
    done
  done
done

# A name that is no path at all is refused, with the names there are, and nothing is drawn; empty is unset.
list="$(IFS=,; echo "${paths[*]}")"
list="${list//,/, }"
list="${list%, *} or ${list##*, }"
for name in avx1024 PLAIN ' plain' $'x\033[2J'; do
  set +e
  err="$(MANDELBROT_RENDER_PATH=$name "${render[@]}" --decimal-separator=, -1,5 0,5 -1 1 "$work/unknown.bmp" 2>&1 >/dev/null)"
  status=$?
  set -e
  shown="${name//$'\033'/\\x1B}"
  [[ $status -eq 2 && "$err" == "mandelbrot-render: MANDELBROT_RENDER_PATH names no render path: '$shown'; give $list" ]] \
    || fail "MANDELBROT_RENDER_PATH=$name: status $status, $err"
  [[ ! -e "$work/unknown.bmp" ]] || fail "MANDELBROT_RENDER_PATH=$name drew"
done
out="$(MANDELBROT_RENDER_PATH= "${render[@]}" --decimal-separator=, -1,5 0,5 -1 1 "$work/empty.bmp")"
[[ "$out" == *" on the $fastest path" ]] || fail "an empty MANDELBROT_RENDER_PATH: $out"

# The same view with a full stop gives the same file.
"${render[@]}" --decimal-separator=. -1.5 0.5 -1 1 "$work/dot.bmp" >/dev/null
cmp -s "$work/initial.bmp" "$work/dot.bmp" || fail "separators give different files"

# A bound that is not a number, or overflows: the program's name, the bound and its text, status 1, no file. A
# separator alone is no number here, though the window reads it as zero.
while IFS='|' read -r bounds message; do
  read -r -a operands <<<"$bounds"
  set +e
  err="$("${render[@]}" --decimal-separator=, "${operands[@]}" "$work/bad.bmp" 2>&1 >/dev/null)"
  status=$?
  set -e
  [[ $status -eq 1 && "$err" == "mandelbrot-render: $message" ]] || fail "$bounds: status $status, $err"
  [[ ! -e "$work/bad.bmp" ]] || fail "$bounds: a file was written"
done <<'CASES'
-1.5 0,5 -1 1|PMIN: '-1.5' is not a valid floating point value
-1,5 1E400 -1 1|PMAX: '1E400' is beyond the range of a double (floating point overflow)
-1,5 0,5 , 1|QMIN: ',' is not a valid floating point value
-1,5 0,5 -1 -,|QMAX: '-,' is not a valid floating point value
-1,5 0,5 -1 ,E5|QMAX: ',E5' is not a valid floating point value
-1,5 0,5 -1E-400 1E999|QMAX: '1E999' is beyond the range of a double (floating point overflow)
CASES
# Around the separator, a digit on either side makes a number; a separator that is a letter or wider than a byte
# reads as one.
while IFS='|' read -r separator bounds; do
  read -r -a operands <<<"$bounds"
  "${render[@]}" "--decimal-separator=$separator" "${operands[@]}" "$work/sep.bmp" >/dev/null \
    || fail "--decimal-separator=$separator $bounds was refused"
  cmp -s "$work/initial.bmp" "$work/sep.bmp" || fail "--decimal-separator=$separator $bounds drew another view"
done <<'CASES'
,|-1,5 ,5 -1, 1,
d|-1d5 0d5 -1 1
٫|-1٫5 0٫5 -1٫0 1
CASES

# A file that cannot be created: the program's name, the name as given and the system's reason.
set +e
err="$("${render[@]}" --decimal-separator=, -1,5 0,5 -1 1 "$work/missing/x.bmp" 2>&1 >/dev/null)"
status=$?
set -e
[[ $status -eq 1 && "$err" == "mandelbrot-render: cannot create $work/missing/x.bmp: No such file or directory" ]] \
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
