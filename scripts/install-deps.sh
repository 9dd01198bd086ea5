#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quavex needs.
# Safe to run again: it installs only what is missing.
#   scripts/install-deps.sh           everything the whole test suite needs
#   scripts/install-deps.sh --tool    only what building the library, the
#                                     plug-in module and the quavex tool needs
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libsndfile1-dev libcli11-dev libtag1-dev libsoxr-dev help2man)
everything=1
if [ "${1:-}" = "--tool" ]; then
  everything=0
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--tool]" >&2
  exit 2
fi
if [ "$everything" = 1 ]; then
  packages+=(
    googletest libgtest-dev libbenchmark-dev
    clang libclang-rt-dev valgrind libtsan2
    gcc-multilib g++-multilib
    mingw-w64 g++-mingw-w64-i686-posix wine wine32:i386 xvfb xauth
    mpg123 twolame flac opus-tools sox man-db
    pybind11-dev python3-dev python3-numpy python3-pytest python3-setuptools python3-venv python3-pip python3-wheel
    python3-soundfile python3-audioread python3-gi gir1.2-gstreamer-1.0
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-base-apps
    emscripten nodejs chromium
  )
  # npm comes with some builds of nodejs (NodeSource's), as its own package
  # with Debian's.
  if [ -z "$(command -v npm)" ]; then packages+=(npm); fi
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if [ "$everything" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>&1 | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif [ "${need_update:-0}" = 1 ]; then
  $sudo apt-get update -qq
fi
