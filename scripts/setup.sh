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
  clang libclang-rt-dev clang-format clang-tidy
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
