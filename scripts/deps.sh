#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang clang-format libclang-rt-14-dev qt6-base-dev libqt6opengl6-dev libgl-dev libx11-dev
          qt6-multimedia-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth imagemagick x11-apps xdotool openbox
          nlohmann-json3-dev libegl-dev qstat lintian desktop-file-utils appstream
          g++-mingw-w64-x86-64-posix wine wine64
          ffmpeg  # video export (render, File > Export Video...) and its tests (ffprobe)
          quakespasm)  # the engine that the engine tests play written demos in (in /usr/games)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
