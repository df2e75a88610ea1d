#!/bin/bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, any finding fatal, and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The normal set-up brings every package that the build and the tests need.
./scripts/setup.sh

werror=OFF
if [[ "${CI:-}" == "true" ]]; then werror=ON; fi
cmake --preset sanitize -DMANDELBROT_WERROR="$werror"
cmake --build --preset sanitize

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/ci/lsan-suppressions.txt:print_suppressions=0"
ctest --preset sanitize -j "$(nproc)"
