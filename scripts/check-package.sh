#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and builds a small program
# against the installed package twice, through find_package(Quavex) and
# through pkg-config, then runs both on the demo stream.
#   scripts/check-package.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

echo "=== package: install into a temporary prefix ==="
# Everything but the GStreamer plug-in, whose place is GStreamer's own
# (absolute) plug-in folder: it is staged apart, under DESTDIR.
cmake --install "$build" --prefix "$prefix/usr" --component Unspecified >"$prefix/install.log"

plugin_dir=$(sed -n 's/^QUAVEX_GST_PLUGIN_DIR:PATH=//p' "$build/CMakeCache.txt")
if [ -n "$plugin_dir" ] && grep -q '^QUAVEX_GST_ENABLED:INTERNAL=ON' "$build/CMakeCache.txt"; then
  echo "=== package: the GStreamer plug-in ==="
  DESTDIR="$prefix/stage" cmake --install "$build" --component gstreamer >>"$prefix/install.log"
  test -f "$prefix/stage$plugin_dir/libgstquavex.so"
  GST_PLUGIN_PATH="$prefix/stage$plugin_dir" GST_REGISTRY="$prefix/gst-registry.bin" \
    gst-inspect-1.0 quavexdec >"$prefix/inspect.txt"
  grep -q "QVX audio decoder" "$prefix/inspect.txt"
fi

echo "=== package: find_package(Quavex) ==="
cmake -S tests/package-consumer -B "$prefix/cmake-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix/usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$prefix/configure.log"
cmake --build "$prefix/cmake-build" >"$prefix/build.log"
"$prefix/cmake-build/quavex_consumer" samples/demo.qvx

echo "=== package: pkg-config quavex ==="
pc_dir=$(dirname "$(find "$prefix/usr" -name quavex.pc | head -n 1)")
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs quavex)
# shellcheck disable=SC2086  # the flags are words
c++ -std=c++20 tests/package-consumer/main.cpp $flags -o "$prefix/pkg-config-consumer"
"$prefix/pkg-config-consumer" samples/demo.qvx

echo "=== package: clean paths, and a clear stop without C++20 ==="
cflags=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags quavex | sed "s/ *$//")
if [ "$cflags" != "-I$prefix/usr/include" ]; then
  echo "pkg-config --cflags quavex gives '$cflags', not -I$prefix/usr/include" >&2
  exit 1
fi
# shellcheck disable=SC2086
if c++ -std=c++17 -fsyntax-only tests/package-consumer/main.cpp $cflags 2>"$prefix/cxx17.txt"; then
  echo "the API compiled without C++20" >&2
  exit 1
fi
if ! grep -q "needs C++20" "$prefix/cxx17.txt"; then
  echo "compiling without C++20 does not say that it needs C++20:" >&2
  cat "$prefix/cxx17.txt" >&2
  exit 1
fi

echo "=== package: the installed tool runs from the prefix's bin (as the demo tells), with its formats module ==="
if [ -x "$build/tools/quavex" ]; then
  "$prefix/usr/bin/quavex" info samples/demo.qvx >"$prefix/info.txt"
  grep -q "Frames:         736" "$prefix/info.txt"
  grep -q "Title:          Quavex demo" "$prefix/info.txt"  # the tags, read by the module
  # The tree moved elsewhere still finds its module: FLAC through libsndfile.
  mv "$prefix/usr" "$prefix/moved"
  "$prefix/moved/bin/quavex" decode samples/demo.qvx -o "$prefix/demo.flac"
  test -s "$prefix/demo.flac"
fi
