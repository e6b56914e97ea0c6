#!/usr/bin/env bash
# Renews the user guides' pictures (data/help/yardim) from the tests that follow the guides on
# a fresh install: builds those test programs and runs their guide cases with
# ZEVA_GUIDE_PICTURES set. The pictures are the same at every run; `git status data/help` shows
# which ones a change of the windows renewed.
#   scripts/guide-pictures.sh       in build/ (ZEVA_BUILD_DIR for another build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${ZEVA_BUILD_DIR:-build}
programs=(test_editors_ui test_maintenance_ui test_updater_ui)
[ -f "$dir/CMakeCache.txt" ] || scripts/test.sh build
cmake --build "$dir" --target "${programs[@]}"
export QT_QPA_PLATFORM=offscreen ZEVA_GUIDE_PICTURES=1
for program in "${programs[@]}"; do
  "$dir/tests/$program" --gtest_filter='*Guide*' --gtest_brief=1
done
