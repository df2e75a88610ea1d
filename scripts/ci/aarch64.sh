#!/bin/bash
# The Qt-free half cross-built for 64-bit ARM and run under qemu-aarch64-static: the engine's machine code
# (no fused multiply-add), the engine tests, and mandelbrot-render on a table of views with every path
# forced, each picture compared byte for byte and by iteration total with the x86-64 build's; then the
# click zoom's texts along a seeded walk of presses, and pictures of views from that walk, against the
# x86-64 build's.
set -euo pipefail
cd "$(dirname "$0")/../.."

sudo=()
if ((EUID != 0)); then sudo=(sudo); fi
# The cross GoogleTest comes through Debian multiarch; this adds arm64 to the machine's package architectures.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
  ./scripts/apt-get.sh update -qq
fi
./scripts/install-packages.sh cmake ninja-build g++ g++-aarch64-linux-gnu binutils-aarch64-linux-gnu \
  qemu-user-static libgtest-dev:arm64 libpng-dev:arm64 libmpfr-dev libmpfr-dev:arm64 imagemagick python3

werror=OFF
if [[ "${CI:-}" == "true" ]]; then werror=ON; fi
native=build-ci-x86-64
cross=build-ci-aarch64
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMANDELBROT_ENGINE_ONLY=ON -DBUILD_TESTING=ON \
  -DMANDELBROT_WERROR="$werror" >/dev/null
cmake --build "$native" --target mandelbrot-render zoom-walk
cmake -S . -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMANDELBROT_ENGINE_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DMANDELBROT_WERROR="$werror" >/dev/null
cmake --build "$cross"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The compiler fuses a multiply and an add into one rounding unless told not to; any fused instruction in
# the engine would change escape counts.
disassembly="$(aarch64-linux-gnu-objdump -d --no-show-raw-insn "$cross/engine/libengine.a")"
fused="$(grep -cE '\s(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\s' <<<"$disassembly" || true)"
((fused == 0)) || fail "$fused fused multiply-add instructions in the engine"
grep -qE '\sfmul\s+v[0-9]+\.2d,' <<<"$disassembly" || fail "no two-lane vector multiply (fmul v.2d) in the engine"

emulator=(qemu-aarch64-static -L /usr/aarch64-linux-gnu)
# A second thread hangs inside this emulator (qemu 7.2 here, at the program's first pthread_create), so the
# renderer runs on one processor of ours and draws, by default, on one thread.
first_processor="$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')"
renderer_emulator=(taskset -c "$first_processor" "${emulator[@]}")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The tests under the emulator, one process per program (or shard) rather than one per test, as starting
# the emulator costs more than most tests, each with a time limit, as a hung emulator would hold CI up.
# Left out: the death tests, whose child processes execute the test program again (the kernel cannot run
# an AArch64 program without a binfmt handler); the file size limit tests, whose forked child now and then
# spins forever inside the emulator; and of the whole-picture comparisons, the views that only repeat what
# another view or x86-64 already shows. The x86-64 paths skip themselves.
kernelFilter='-Views/*/TightSeahorse*:Views/*/Reversed*'
kernelFilter+=':Views/*/EqualPBounds*:Views/*/EqualQBounds*'
# The hand-out of tiles on several threads, which hang inside the emulator as below.
kernelFilter+=':TileQueueThreadsTest.*'
shards="$(nproc)"
pids=()
logs=()
start() {
  local log="$work/test-${#logs[@]}.log"
  timeout 600 "$@" >"$log" 2>&1 &
  pids+=($!)
  logs+=("$log")
}
start "${emulator[@]}" "$cross/tests/rtl/rtl_convert_tests"
# Of the file stream's tests, those that test the host kernel rather than the build stay out too: a child that
# switches user, a thread that rescues a waiting open (both hang inside the emulator), a working directory
# deeper than the path limit (the emulator resolves paths itself), and the huge pages of large buffers (the
# emulator takes the advice without passing it on).
fileFilter='-Limits/FileStreamSizeLimitTest.*:Users/FileStreamProcTest.*/AnotherUser:Rights/*'
fileFilter+=':FileStreamTargetTest.PipeWithoutAReaderIsACreateErrorAtOnce'
fileFilter+=':FileStreamTargetTest.WorksBelowAWorkingDirectoryDeeperThanThePathLimit:Sizes/LargeBufferTest.*'
start "${emulator[@]}" "$cross/tests/rtl/rtl_file_tests" --gtest_filter="$fileFilter"
# Of the pictures of any size, those drawn on several threads stay out too: a second thread hangs inside the
# emulator, as for the file stream's tests above; the x86-64 suite runs them.
start "${emulator[@]}" "$cross/tests/engine/engine_tests" \
  --gtest_filter='-*/BandRendererTest.*/*Threads:*/BandRendererCountTest.*/*Threads:BandRendererStopTest.*:BandRendererCounterTest.*'
# The software extended format against the x87's recorded results (the long run needs an x87).
start "${emulator[@]}" "$cross/tests/engine/engine_extended_tests" --gtest_filter='-*ExtendedLongOracleTest.*'
# The exact arithmetic of deep views against the brute-force iteration, but for its three slowest views.
start "${emulator[@]}" "$cross/tests/engine/engine_deep_tests" --gtest_filter='-*p833:*1em1000:*p430'
for ((shard = 0; shard < shards; ++shard)); do
  start env GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" \
    "${emulator[@]}" "$cross/tests/engine/engine_kernel_tests" --gtest_filter="$kernelFilter"
done
start bash tests/tools/mandelbrot_render_test.sh "${renderer_emulator[@]}" "$cross/tools/mandelbrot-render"
passed=0
for index in "${!pids[@]}"; do
  if wait "${pids[$index]}"; then
    count="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "${logs[$index]}")"
    passed=$((passed + ${count:-1}))
  else
    cat "${logs[$index]}"
    fail "tests under qemu-aarch64-static (${logs[$index]##*/})"
  fi
done
echo "under qemu-aarch64-static: $passed tests passed"

# Each machine's renderer on every path of its table that the machine runs; one it lacks draws on another,
# as the output line says.
# The renderer of a machine, into the array command.
renderer() {
  command=("$native/tools/mandelbrot-render")
  if [[ "$1" == aarch64 ]]; then command=("${renderer_emulator[@]}" "$cross/tools/mandelbrot-render"); fi
}
runs=()
for machine in x86-64 aarch64; do
  renderer "$machine"
  mapfile -t paths < <(scripts/render-paths.sh "${command[@]}")
  ((${#paths[@]} > 0)) || fail "no render paths in the help on $machine"
  for path in "${paths[@]}"; do
    used="$(MANDELBROT_RENDER_PATH="$path" "${command[@]}" --decimal-separator=. -1 1 -1 1 "$work/path.bmp")"
    if [[ "$used" == *" on the $path path" ]]; then runs+=("$machine:$path"); fi
  done
done
views=(
  "initial:-1.5 0.5 -1 1"
  "boundary:-0.7463 -0.7413 0.1102 0.1152"
  "huge:-1E308 1E308 -1E308 1E308"
  "denormal:-4.9E-324 4.9E-324 -1E-310 1E-310"
  # Views that a 113-bit intermediate for the coordinates would draw otherwise (tests/engine/ExtendedViewsTest.cpp).
  "rounding:-1.25694222748263 0.491665375003232 -0.0495466558061513 1.69906094667971"
  "column30:-0.0845638899564898 1.16068015562938 -1.00045835940735 0.244785686178521"
  "row473:-1.66318353419329 -0.867988868141619 -0.872205500046936 -0.0770108339952671"
  "rows:-1.85103647084522 -0.160171592526583 -1.88526807433973 -0.194403196021093"
  "columns:-2.08912682578904 0.171154408169259 -1.09097259465016 1.16930863930813"
)
# One picture: its file and the iteration total from the output line.
render() {
  local file="$1" path="$2"
  shift 2
  MANDELBROT_RENDER_PATH="$path" "$@" --decimal-separator=. "${bounds[@]}" "$file" | cut -d' ' -f1
}

printf '%-9s %-8s %-7s %12s %s\n' view machine path iterations "file against x86-64 plain"
for entry in "${views[@]}"; do
  name="${entry%%:*}"
  read -r -a bounds <<<"${entry#*:}"
  reference="$work/$name.bmp"
  expected="$(render "$reference" plain "$native/tools/mandelbrot-render")"
  for run in "${runs[@]}"; do
    machine="${run%%:*}"
    path="${run#*:}"
    renderer "$machine"
    file="$work/$name-$machine-$path.bmp"
    total="$(render "$file" "$path" "${command[@]}")"
    verdict=equal
    cmp -s "$reference" "$file" || verdict=DIFFERENT
    printf '%-9s %-8s %-7s %12s %s\n' "$name" "$machine" "$path" "$total" "$verdict"
    [[ "$verdict" == equal ]] || fail "$name on $machine, $path: the file differs"
    [[ "$total" == "$expected" ]] || fail "$name on $machine, $path: $total iterations, not $expected"
  done
done

# --size=WIDTH: the height that makes the pixels square, formed in the extended format on both machines; this view's
# exact height lies 1.5E-19 below 18.5 rows, which binary128 rounded to 18.
for entry in "26:-2 -0.59514157747838303 -1 -0.00038919935961869627" "333:-0.7463 -0.7413 0.1102 0.1152"; do
  read -r -a bounds <<<"${entry#*:}"
  "$native/tools/mandelbrot-render" --decimal-separator=. "--size=${entry%%:*}" "${bounds[@]}" "$work/square.png" >/dev/null
  "${renderer_emulator[@]}" "$cross/tools/mandelbrot-render" --decimal-separator=. "--size=${entry%%:*}" "${bounds[@]}" \
    "$work/square-aarch64.png" >/dev/null
  cmp -s "$work/square.png" "$work/square-aarch64.png" || fail "--size=${entry%%:*} ${bounds[*]}: the pictures differ"
done

# Views far below double, drawn in exact arithmetic by each machine's renderer on a small grid: the same file.
deep_bounds() {
  python3 - "$1" <<'EOF'
import sys
from decimal import Decimal, getcontext
getcontext().prec = 1100
for line in open("tests/support/deep_views.txt"):
    fields = line.split()
    if fields and fields[0] == sys.argv[1]:
        p, q, width = Decimal(fields[1]), Decimal(fields[2]), Decimal(fields[3]) / 2
        print(p - width, p + width, q - width, q + width, fields[4])
EOF
}
for name in minibrot_real_p268 minibrot_i_p88 misiurewicz_i_1em320; do
  read -r -a bounds <<<"$(deep_bounds "$name")"
  iterations="${bounds[4]}"
  bounds=("${bounds[@]:0:4}")
  expected="$(render "$work/$name.png" plain "$native/tools/mandelbrot-render" --size=40x40 --iterations="$iterations")"
  total="$(render "$work/$name-aarch64.png" plain "${renderer_emulator[@]}" "$cross/tools/mandelbrot-render" \
    --size=40x40 --iterations="$iterations")"
  verdict=equal
  cmp -s "$work/$name.png" "$work/$name-aarch64.png" || verdict=DIFFERENT
  printf '%-9s %-8s %-7s %12s %s\n' "${name:0:9}" aarch64 exact "$total" "$verdict"
  [[ "$verdict" == equal ]] || fail "$name: the file differs"
  [[ "$total" == "$expected" ]] || fail "$name: $total iterations, not $expected"
done

# The zoom's texts after each of a seeded walk of presses, and every 125th view of the walk drawn on the
# plain path (the fastest under the emulator), against the x86-64 build.
"$native/tests/tools/zoom-walk" >"$work/walk-x86-64.txt"
"${emulator[@]}" "$cross/tests/tools/zoom-walk" >"$work/walk-aarch64.txt"
presses="$(wc -l <"$work/walk-x86-64.txt")"
if cmp -s "$work/walk-x86-64.txt" "$work/walk-aarch64.txt"; then
  echo "zoom walk: the texts of all $presses presses equal"
else
  fail "zoom walk: the texts differ from press $(cmp "$work/walk-x86-64.txt" "$work/walk-aarch64.txt" | sed 's/.* line //') on"
fi
((presses == 1000)) || fail "zoom walk: $presses presses, not 1000"
press=0
# The walk's texts come in on their own descriptor, so that nothing in the loop reads them from its input.
while read -r -a bounds <&3; do
  press=$((press + 1))
  ((press % 125 == 0)) || continue
  expected="$(render "$work/walk.bmp" plain "$native/tools/mandelbrot-render")"
  total="$(render "$work/walk-aarch64.bmp" plain "${renderer_emulator[@]}" "$cross/tools/mandelbrot-render")"
  verdict=equal
  cmp -s "$work/walk.bmp" "$work/walk-aarch64.bmp" || verdict=DIFFERENT
  printf '%-9s %-8s %-7s %12s %s\n' "press$press" aarch64 plain "$total" "$verdict"
  [[ "$verdict" == equal ]] || fail "press $press of the walk: the file differs"
  [[ "$total" == "$expected" ]] || fail "press $press of the walk: $total iterations, not $expected"
done 3<"$work/walk-x86-64.txt"

if ((failures)); then
  echo "aarch64: $failures failed"
  exit 1
fi
echo "aarch64: all checks passed"
