#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan; see fuzz/CMakeLists.txt)
# and runs every target for the given number of seconds, all at once, starting
# from its seed corpus in fuzz/corpus/<target>. Fails on any crash, leak, hang
# (10 s for one input) or sanitizer report; the input that did it is kept in
# build-fuzz/artifacts/. Prints the executions of each target.
#   scripts/fuzz.sh 30            CI: about 30 s a target
#   scripts/fuzz.sh 600 dbf cdx   longer runs of some targets
# ZEVA_FUZZ_STEP=build only builds, ZEVA_FUZZ_STEP=run only runs what is built.
set -euo pipefail
cd "$(dirname "$0")/.."
step=${ZEVA_FUZZ_STEP:-all}
[ "$step" = run ] || scripts/install-deps.sh
seconds=${1:-30}
shift || true
dir=${ZEVA_FUZZ_DIR:-build-fuzz}
cc=${ZEVA_FUZZ_CC:-clang-14}
cxx=${ZEVA_FUZZ_CXX:-clang++-14}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(dbf cdx qxd qen ini rtf report_text filter pdf_image font_widths reference_tables
                                     updater conversion intent)

# Largest input per target: tables and data files need room for a few records.
declare -A max_len=([dbf]=16384 [cdx]=32768 [qxd]=16384 [qen]=4096 [ini]=4096 [rtf]=8192
                    [report_text]=8192 [filter]=4200 [pdf_image]=4096 [font_widths]=8192
                    [reference_tables]=16384 [updater]=4096 [conversion]=16384 [intent]=2048)

if [ "$step" != run ]; then
  cmake -S fuzz -B "$dir" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
  cmake --build "$dir" --target "${targets[@]/#/fuzz_}" -j "${ZEVA_FUZZ_JOBS:-$(nproc)}"
fi
[ "$step" != build ] || exit 0

mkdir -p "$dir/artifacts" "$dir/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
for t in "${targets[@]}"; do
  work="$dir/corpus/$t"
  mkdir -p "$work"
  # The seeds stay as they are in the tree; what the run finds goes to the work corpus.
  "$dir/fuzz_$t" "$work" "fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
    >"$dir/logs/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/$t.log" | grep -o '[0-9]*$' || echo '?')
    printf '%-16s ok   %12s executions\n' "$t" "$runs"
  else
    failed=1
    printf '%-16s FAILED (log: %s)\n' "$t" "$dir/logs/$t.log"
    grep -E 'ERROR:|runtime error|SUMMARY|Test unit written' "$dir/logs/$t.log" | head -20 || true
  fi
done
exit $failed
