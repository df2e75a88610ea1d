#!/bin/bash
# Builds the fuzz targets with Debian's clang (14 on Debian 12, 19 on Debian 13) and libFuzzer and runs each from its corpus for a bounded time (FUZZ_SECONDS,
# 30 by default); a finding, a crash or a sanitizer report fails the check.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The normal set-up brings the packages that configuring the project needs; libFuzzer comes with clang's runtime.
./scripts/setup.sh
clang=19
if [[ "$(. /etc/os-release && echo "${VERSION_ID:-}")" == 12 ]]; then clang=14; fi
./scripts/install-packages.sh "clang-$clang" "libclang-rt-$clang-dev"

werror=OFF
if [[ "${CI:-}" == "true" ]]; then werror=ON; fi
cmake --preset fuzz -DCMAKE_C_COMPILER="clang-$clang" -DCMAKE_CXX_COMPILER="clang++-$clang" -DMANDELBROT_WERROR="$werror"
cmake --build --preset fuzz

seconds="${FUZZ_SECONDS:-30}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
for target in text_to_number number_to_text layout_reader; do
  # A copy, so that what the run adds to the corpus stays out of the repository.
  corpus="$work/$target"
  mkdir "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  if [[ "$target" == layout_reader ]]; then cp ui/Unit1.layout "$corpus"/; fi
  log="$work/$target.log"
  if build-fuzz/fuzz/"$target"_fuzz -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/$target-" "$corpus" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "$target: $runs executions in $seconds s, no finding"
  else
    failed=$((failed + 1))
    tail -n 40 "$log"
    for input in "$work/$target"-*; do
      [[ -e "$input" ]] && echo "FAIL $target: the input that found it, in hex: $(od -An -tx1 -v "$input" | tr -d ' \n')"
    done
  fi
done
echo "$((3 - failed)) passed, $failed failed"
exit $((failed > 0))
