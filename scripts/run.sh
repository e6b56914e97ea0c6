#!/usr/bin/env bash
# Installs what is missing, builds, installs the programs for this user and
# starts the formulation program (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
prefix=${ZEVA_PREFIX:-$HOME/.local}
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEVA_BUILD_TESTS=OFF \
  -DZEVA_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build-release
cmake --install build-release
scripts/post-install.sh "$prefix"
prog="$prefix/bin/ZEVA_Tuvo12"
if [ "${ZEVA_NO_START:-0}" = 1 ]; then exit 0; fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting ZEVA_Tuvo12 under Xvfb (display :99)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$prog" "$@"
fi
exec "$prog" "$@"
