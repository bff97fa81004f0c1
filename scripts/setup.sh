#!/usr/bin/env bash
# Installs the Debian packages the build needs. Safe to run again.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config python3
  libbullet-dev libsdl2-dev libepoxy-dev libgles-dev libegl-dev libgl1-mesa-dri
  nlohmann-json3-dev libspdlog-dev libsqlite3-dev libglm-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core
)
# `setup.sh --fuzz` adds clang and its runtime for the fuzz preset only.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-dev)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
