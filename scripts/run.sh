#!/usr/bin/env bash
# Installs what is missing, builds, installs the programs for this user (with
# an entry for each in the desktop's menu) and starts the formulation program,
# or the maintenance program when the first argument is ZEVA_Rod11 (under Xvfb
# when there is no display).
#   scripts/run.sh [ZEVA_Tuvo12 | ZEVA_Rod11] [arguments of the program]
set -euo pipefail
cd "$(dirname "$0")/.."
program=ZEVA_Tuvo12
case "${1:-}" in
  ZEVA_Tuvo12 | ZEVA_Rod11) program=$1; shift ;;
esac
scripts/install-deps.sh
prefix=${ZEVA_PREFIX:-$HOME/.local}
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEVA_BUILD_TESTS=OFF \
  -DZEVA_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build-release
cmake --install build-release
scripts/post-install.sh "$prefix"
prog="$prefix/bin/$program"
cat <<EOF

ZEVA_Tuvo12 (formulation) and ZEVA_Rod11 (maintenance) are installed in $prefix/bin,
their program folder in $prefix/share/zeva.
Start them from the desktop's menu ("ZEVA_Tuvo 1.2", "ZEVA_Dav 1.2"), from a terminal with
  $prefix/bin/ZEVA_Tuvo12
  $prefix/bin/ZEVA_Rod11
or with scripts/run.sh [ZEVA_Rod11]. The first user is KOVR, password MV57 (change it after
the first start).
EOF
if [ "${ZEVA_NO_START:-0}" = 1 ]; then exit 0; fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting $program under Xvfb."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$prog" "$@"
fi
exec "$prog" "$@"
