#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# checks (format, clang-tidy, the libFuzzer target) need.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev
  libzip-dev libexpat1-dev zlib1g-dev libdeflate-dev libgsf-1-dev
  libxml2-utils xsltproc unzip zip
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation xvfb xauth
  desktop-file-utils appstream librsvg2-bin
  clang libclang-rt-dev clang-format clang-tidy
)
# One query for all of them, so a second run returns at once.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$NF == "installed" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
