#!/bin/bash
# The headless renderer's command line as a user meets it: --help, --version, "--" and the usage errors.
set -euo pipefail
version="$1"
shift
# The renderer, after the emulator that runs it where it is cross-built.
render=("$@")
render_paths="$(cd "$(dirname "$0")/../../scripts" && pwd)/render-paths.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs the renderer with the given arguments into $status, $out and $err.
call() {
  set +e
  "${render[@]}" "$@" >"$work/out" 2>"$work/err"
  status=$?
  set -e
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
}

usage="Usage: mandelbrot-render [OPTION]... PMIN PMAX QMIN QMAX FILE
  or:  mandelbrot-render [OPTION]... --view-of=PICTURE.png FILE"
try="Try 'mandelbrot-render --help' for more information."

# --help: the usage line first, every option and the exit statuses, on standard output, within 80 columns.
for args in "--help" "--decimal-separator=, -1,5 0,5 -1 1 help.bmp --help" "--help --bogus"; do
  # shellcheck disable=SC2086
  call $args
  [[ $status -eq 0 && -z "$err" ]] || fail "$args: status $status, stderr $err"
  [[ "$(head -n 2 "$work/out")" == "$usage" ]] || fail "$args: first lines $(head -n 2 "$work/out")"
  for text in "--decimal-separator=C" "--format=FORMAT" "--size=WIDTHxHEIGHT" "--size=WIDTH " "--threads=N" "--quiet " "--help " \
              "--version " "--view-of=PICTURE.png" "File formats:" "Exit status:" "  2  the command line is wrong" "  128+N  signal N" \
              "MANDELBROT_RENDER_PATH"; do
    grep -qF -- "$text" "$work/out" || fail "$args: the help lacks '$text'"
  done
  [[ "$(awk 'length > 80' "$work/out")" == "" ]] || fail "$args: help lines over 80 columns"
done
[[ ! -e help.bmp ]] || fail "--help after the operands still drew"

# The help's table of formats: a suffix, the format's name and what its file holds, one entry each.
formats="$(sed -n '/^File formats:$/,/^$/p' "$work/out" | grep -oE '^  \.[a-z0-9]+ +[A-Z0-9]+:' | tr -s ' ' || true)"
[[ "$formats" == "$(printf ' .bmp BMP:\n .png PNG:')" ]] || fail "the help's formats: $formats"

# The help names the paths of every machine, whichever this one is.
named=" $(bash "$render_paths" "${render[@]}" | tr '\n' ' ')"
for path in plain sse2 avx2 avx512 neon; do
  [[ "$named" == *" $path "* ]] || fail "the help names no $path path:$named"
done

call --version
[[ $status -eq 0 && "$out" == "mandelbrot-render $version" && -z "$err" ]] || fail "--version: $status '$out' '$err'"

# An answer that cannot be written is an error, not a success.
for option in --help --version; do
  set +e
  err="$("${render[@]}" "$option" 2>&1 >/dev/full)"
  status=$?
  set -e
  [[ $status -eq 1 && "$err" == "mandelbrot-render: write error: No space left on device" ]] \
    || fail "$option into a full disk: status $status, $err"
done

# Usage errors: the problem, the usage line and the pointer to --help on standard error, status 2.
while IFS='|' read -r args problem; do
  # shellcheck disable=SC2086
  call $args
  expected="mandelbrot-render: $problem"$'\n'"$usage"$'\n'"$try"
  [[ $status -eq 2 && -z "$out" && "$err" == "$expected" ]] || fail "$args: status $status, stderr: $err"
done <<'CASES'
--bogus|unrecognized option '--bogus'
--bogus --help|unrecognized option '--bogus'
-q -1 1 -1 1 x.bmp|invalid option -- 'q'
-h|invalid option -- 'h'
-1 1 -1 1 x.bmp -v|invalid option -- 'v'
--decimal-separator=, -1 -x -1 1 x.bmp|invalid option -- 'x'
--decimal-separator=5 -1 1 -1 1 x.bmp|invalid decimal separator '5': give one character that is not a digit, a sign or e
--decimal-separator=- -1 1 -1 1 x.bmp|invalid decimal separator '-': give one character that is not a digit, a sign or e
--decimal-separator=+ -1 1 -1 1 x.bmp|invalid decimal separator '+': give one character that is not a digit, a sign or e
--decimal-separator=e -1 1 -1 1 x.bmp|invalid decimal separator 'e': give one character that is not a digit, a sign or e
--decimal-separator=E -1 1 -1 1 x.bmp|invalid decimal separator 'E': give one character that is not a digit, a sign or e
--decimal-separator=,, -1 1 -1 1 x.bmp|invalid decimal separator ',,': give one character that is not a digit, a sign or e
--format=jpeg -1 1 -1 1 x.bmp|invalid format 'jpeg': give bmp or png
--format=PNG -1 1 -1 1 x.bmp|invalid format 'PNG': give bmp or png
--format= -1 1 -1 1 x.bmp|option '--format' needs its format, as in --format=png
--format -1 1 -1 1 x.bmp|option '--format' needs its format, as in --format=png
--decimal-separator= -1 1 -1 1 x.bmp|option '--decimal-separator' needs its character, as in --decimal-separator=,
--decimal-separator -1 1 -1 1 x.bmp|option '--decimal-separator' needs its character, as in --decimal-separator=,
--decimal-separatorX -1 1 -1 1 x.bmp|unrecognized option '--decimal-separatorX'
-1 1 -1 1|missing operand
|missing operand
-1 1 -1 1 x.bmp y.bmp|extra operand 'y.bmp'
--view-of|option '--view-of' needs its picture, as in --view-of=seahorse.png
--view-of= x.png|option '--view-of' needs its picture, as in --view-of=seahorse.png
--view-of=a.png|missing operand
--view-of=a.png -1 x.png|extra operand 'x.png'
--size=0 -1 1 -1 1 x.png|invalid size '0': give WIDTHxHEIGHT or WIDTH, each from 1 to 65535
--size=65536 -1 1 -1 1 x.png|invalid size '65536': give WIDTHxHEIGHT or WIDTH, each from 1 to 65535
--size=1x65536 -1 1 -1 1 x.png|invalid size '1x65536': give WIDTHxHEIGHT or WIDTH, each from 1 to 65535
--size=0x10 -1 1 -1 1 x.png|invalid size '0x10': give WIDTHxHEIGHT or WIDTH, each from 1 to 65535
--size=10x -1 1 -1 1 x.png|invalid size '10x': give WIDTHxHEIGHT or WIDTH, each from 1 to 65535
--size=x10 -1 1 -1 1 x.png|invalid size 'x10': give WIDTHxHEIGHT or WIDTH, each from 1 to 65535
--size=-5x5 -1 1 -1 1 x.png|invalid size '-5x5': give WIDTHxHEIGHT or WIDTH, each from 1 to 65535
--size=1920X1080 -1 1 -1 1 x.png|invalid size '1920X1080': give WIDTHxHEIGHT or WIDTH, each from 1 to 65535
--size=large -1 1 -1 1 x.png|invalid size 'large': give WIDTHxHEIGHT or WIDTH, each from 1 to 65535
--size -1 1 -1 1 x.png|option '--size' needs its size, as in --size=1920x1080
--threads=0 -1 1 -1 1 x.png|invalid number of threads '0': give 1 to 1024
--threads=1025 -1 1 -1 1 x.png|invalid number of threads '1025': give 1 to 1024
--threads=two -1 1 -1 1 x.png|invalid number of threads 'two': give 1 to 1024
--threads= -1 1 -1 1 x.png|option '--threads' needs its number, as in --threads=4
--size=500 -1 -1 -1 1 x.png|--size=500: no height from 1 to 65535 makes the pixels of this view square; give --size=WIDTHxHEIGHT
--size=500 -1 -1 1 1 x.png|--size=500: no height from 1 to 65535 makes the pixels of this view square; give --size=WIDTHxHEIGHT
--size=60000 0 1 0 2 x.png|--size=60000: no height from 1 to 65535 makes the pixels of this view square; give --size=WIDTHxHEIGHT
--size=40000x40000 -1 1 -1 1 x.bmp|a 40000x40000 picture is too large for a BMP file (4 GiB at most); write it as PNG, to a FILE ending in .png or with --format=png
--size=40000x40000 --format=bmp -1 1 -1 1 x.png|a 40000x40000 picture is too large for a BMP file (4 GiB at most); write it as PNG, to a FILE ending in .png or with --format=png
CASES
left="$(ls -A | grep -vxE 'out|err' || true)"
[[ -z "$left" ]] || fail "usage errors left files: $left"

# "--" ends the options: a file whose name starts with "--" is written.
call --decimal-separator=, -- -1,5 0,5 -1 1 --named.bmp
[[ $status -eq 0 && -s "$work/--named.bmp" ]] || fail "after --: status $status, $err"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "mandelbrot-render options: all checks passed"
