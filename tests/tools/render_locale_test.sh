#!/bin/bash
# The headless renderer's decimal separator from the environment, where the locale named there is installed and where
# it is not: a missing one is named on standard error with the separator the renderer reads with instead.
set -euo pipefail
# The renderer, after the emulator that runs it where it is cross-built.
render=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A comma locale that this machine lacks: Russian where it is not generated, else a name no machine has.
missing=ru_RU.UTF-8
if locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then missing=xx_XX.UTF-8; fi
note() {
  echo "mandelbrot-render: the locale $1 is not installed; reading the bounds with \".\" as the decimal separator" \
    "(--decimal-separator=, reads them with a comma)"
}

# Runs the renderer with the locale variables unset and the given assignments, then the arguments after "--", into
# $status, $out and $err.
call() {
  local assignments=()
  while [[ "$1" != -- ]]; do
    assignments+=("$1")
    shift
  done
  shift
  set +e
  env -u LC_ALL -u LC_NUMERIC -u LANG "${assignments[@]}" "${render[@]}" "$@" >"$work/out" 2>"$work/err"
  status=$?
  set -e
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
}

drawn='^49092314 iterations in '
# Fields: the variables, the operands before the file, the expected status, the expected standard error (NOTE for the
# note on the missing locale, \n between lines).
while IFS='|' read -r name variables bounds expected_status expected_err; do
  read -r -a assignments <<<"$variables"
  read -r -a operands <<<"$bounds"
  call "${assignments[@]}" -- "${operands[@]}" "$work/out.bmp"
  expected_err="${expected_err//NOTE/$(note "$missing")}"
  expected_err="${expected_err//\\n/$'\n'}"
  [[ $status -eq $expected_status ]] || fail "$name: status $status, not $expected_status: $err"
  [[ "$err" == "$expected_err" ]] || fail "$name: stderr '$err', not '$expected_err'"
  if ((expected_status == 0)); then
    [[ "$out" =~ $drawn ]] || fail "$name: output '$out'"
  fi
done <<EOF_CASES
missing LC_NUMERIC|LC_NUMERIC=$missing|-1.5 0.5 -1 1|0|NOTE
missing LC_ALL over an installed LC_NUMERIC|LC_ALL=$missing LC_NUMERIC=C.UTF-8|-1.5 0.5 -1 1|0|NOTE
missing LANG|LANG=$missing|-1.5 0.5 -1 1|0|NOTE
a comma under a missing locale|LC_NUMERIC=$missing|-1,5 0,5 -1 1|1|NOTE\nmandelbrot-render: PMIN: '-1,5' is not a valid floating point value
installed locale|LC_ALL=C.UTF-8|-1.5 0.5 -1 1|0|
no locale named|LC_ALL=|-1.5 0.5 -1 1|0|
the option decides|LC_NUMERIC=$missing|--decimal-separator=, -1,5 0,5 -1 1|0|
EOF_CASES

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "render locale: all checks passed"
