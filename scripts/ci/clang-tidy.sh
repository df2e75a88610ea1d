#!/bin/bash
# CI: clang-tidy with the checks of .clang-tidy over every source of ours and the headers they include;
# any finding fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/install-packages.sh clang-tidy
if [[ ! -f build/compile_commands.json ]]; then
  ./scripts/setup.sh
fi
# The sources Qt generates (moc, resources) are part of what the sources include.
cmake --build build
root="$(pwd)"
run-clang-tidy -p build -quiet -j "$(nproc)" "^$root/(engine|platform|ui|app|tools|bench|tests)/.*\.cpp$" \
  > build/clang-tidy.log 2>&1 || {
  grep -E "(warning|error):" build/clang-tidy.log | sort -u
  echo "clang-tidy found the above (full log: build/clang-tidy.log)"
  exit 1
}
echo "clang-tidy: clean"
