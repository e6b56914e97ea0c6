#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh                 normal build in build/
#   ZEVA_SANITIZE=1 scripts/test.sh AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
san=${ZEVA_SANITIZE:-0}
dir=${ZEVA_BUILD_DIR:-build}
[ "$san" = 1 ] && dir=${ZEVA_BUILD_DIR:-build-asan}
type=RelWithDebInfo
# -O1 with line tables only: tests run fast enough and the build stays short for CI.
flags="-O1 -g1"
[ "$san" = 1 ] && type=Debug
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_DEBUG="$flags" \
  -DZEVA_WERROR=${ZEVA_WERROR:-ON} -DZEVA_SANITIZE=$([ "$san" = 1 ] && echo ON || echo OFF) \
  -DZEVA_BUILD_BENCH=$([ "$san" = 1 ] && echo OFF || echo ON)
cmake --build "$dir"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
