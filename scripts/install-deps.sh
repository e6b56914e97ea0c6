#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build, run and test (idempotent).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config lld
  qt6-base-dev qt6-qpa-plugins libqt6printsupport6 libgl-dev
  libcurl4-openssl-dev libsodium-dev zlib1g-dev
  qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev libglpk-dev coinor-libclp-dev
  glpk-utils python3 python3-dbfread python3-dbf python3-pyftpdlib python3-openssl libdbd-xbase-perl
  qpdf poppler-utils fonts-urw-base35 xvfb xauth xdg-utils openbox xdotool libxcb1-dev
  clang-14 libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
