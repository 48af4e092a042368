#!/usr/bin/env bash
# Installs every Debian package the game, its tests and its benchmarks need.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev
  libsdl2-dev libsdl2-mixer-dev libx11-dev libxext-dev libasound2-dev
  libbullet-dev librecast-dev
  libglm-dev nlohmann-json3-dev
  libimgui-dev libfreetype-dev libfontconfig-dev fontconfig libstb-dev libtinygltf-dev
  fonts-wqy-microhei
  libgl-dev libegl-dev libgl1-mesa-dri mesa-utils xvfb xauth xdotool
  libgtest-dev libgmock-dev libbenchmark-dev
  sox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
