#!/usr/bin/env bash
# After "cmake --install": lays out the program folder (user table, PDF font
# tables), records it in the settings file that both programs read (QENpath)
# and lays the starter reference database into the data root when it has none.
set -euo pipefail
prefix=$1
src="$(cd "$(dirname "$0")/.." && pwd)"
exec "$prefix/bin/zeva_setup" "$prefix/share/zeva" "$src/data"
