#!/usr/bin/env bash
# After "cmake --install": lays out the program folder (user table, PDF font
# tables), records it in the settings file that both programs read (QENpath)
# and lays the starter reference database into the data root when it has none.
set -euo pipefail
prefix=$1
src="$(cd "$(dirname "$0")/.." && pwd)"
progfolder="$prefix/share/zeva"
mkdir -p "$progfolder"
conf="${XDG_CONFIG_HOME:-$HOME/.config}/Korvane_Int"
mkdir -p "$conf"
ini="$conf/QENSetings.ini"
if [ -x "$prefix/bin/zeva_setup" ]; then
  "$prefix/bin/zeva_setup" "$progfolder" "$src/data"
elif ! grep -q '^QENpath=' "$ini" 2>/dev/null; then
  { grep -q '^\[QENSetings\]' "$ini" 2>/dev/null || echo "[QENSetings]"; echo "QENpath=$progfolder"; } >> "$ini"
fi
