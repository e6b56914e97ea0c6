#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh                 normal build in build/
#   ZEVA_SANITIZE=1 scripts/test.sh AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh build           only configure and build
#   scripts/test.sh run             only run the tests of a finished build
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
san=${ZEVA_SANITIZE:-0}
dir=${ZEVA_BUILD_DIR:-build}
[ "$san" = 1 ] && dir=${ZEVA_BUILD_DIR:-build-asan}
if [ "$step" != run ]; then
  scripts/install-deps.sh
  type=RelWithDebInfo
  # -Og with line tables only (ZEVA_DEBUG_INFO=-g0: none): a third less compile time than -O1,
  # in both builds, and the tests run about as fast (under the sanitizers the checks, not the
  # optimisation, set the pace).
  flags="-Og ${ZEVA_DEBUG_INFO:--g1}"
  [ "$san" = 1 ] && type=Debug
  # The benchmarks are built where they are run (scripts/run.sh builds them in build-release/,
  # or by hand); ZEVA_BUILD_BENCH=ON builds them here too. Unity batches (one per target)
  # parse the Qt and standard headers once per batch (ZEVA_UNITY=OFF builds file by file).
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_DEBUG="$flags" \
    -DZEVA_WERROR=${ZEVA_WERROR:-ON} -DZEVA_SANITIZE=$([ "$san" = 1 ] && echo ON || echo OFF) \
    -DZEVA_BUILD_BENCH=${ZEVA_BUILD_BENCH:-OFF} -DZEVA_UNITY=${ZEVA_UNITY:-ON}
  cmake --build "$dir"
fi
if [ "$step" != build ]; then
  # Where the tests make their files (a memory file system where one has room) each test
  # program decides at its start (tests/support/scratch_folder.h), as it does under a plain ctest.
  export QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  # Each program runs its cases in one process (or a few shards); their results say how many ran.
  rm -rf "$dir/test-results"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 900
  cases=$(cat "$dir"/test-results/*.xml | grep -c '<testcase .*status="run"' || true)
  skipped=$(cat "$dir"/test-results/*.xml | grep -c '<testcase .*result="skipped"' || true)
  echo "$cases test cases run ($skipped of them skipped) in $dir"
fi
