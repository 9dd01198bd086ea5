#!/usr/bin/env bash
# The quick look: installs what building the tool needs, builds it (the
# "tool" preset, into build/tool), decodes samples/demo.qvx to demo.wav in
# the top folder of the checkout and shows what the stream holds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tool
echo "=== building (build/tool) ==="
# Quiet when it works; the whole output (where Ninja puts the compiler's
# errors) when it does not.
mkdir -p build
log=$(mktemp build/demo-build.XXXXXX)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset tool && cmake --build --preset tool -j "${QUAVEX_JOBS:-$(nproc)}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo: the build failed (output above)" >&2
  exit 1
fi

quavex=build/tool/tools/quavex
echo "=== $quavex decode samples/demo.qvx -o demo.wav ==="
"$quavex" decode samples/demo.qvx -o demo.wav
echo "wrote $(pwd)/demo.wav ($(stat -c %s demo.wav) bytes)"
echo "=== $quavex info samples/demo.qvx ==="
"$quavex" info samples/demo.qvx
echo
echo "quavex is $(pwd)/$quavex. To put it on PATH (into ~/.local/bin):"
echo "  cmake --install build/tool --prefix ~/.local"
