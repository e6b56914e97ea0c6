#!/usr/bin/env bash
# After "cmake --install": lays out the program folder and records it in the
# settings file that both programs read (QENpath).
set -euo pipefail
prefix=$1
progfolder="$prefix/share/zeva"
mkdir -p "$progfolder"
conf="${XDG_CONFIG_HOME:-$HOME/.config}/Korvane_Int"
mkdir -p "$conf"
ini="$conf/QENSetings.ini"
if [ -x "$prefix/bin/zeva_setup" ]; then
  "$prefix/bin/zeva_setup" "$progfolder"
elif ! grep -q '^QENpath=' "$ini" 2>/dev/null; then
  { grep -q '^\[QENSetings\]' "$ini" 2>/dev/null || echo "[QENSetings]"; echo "QENpath=$progfolder"; } >> "$ini"
fi
