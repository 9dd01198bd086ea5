#!/usr/bin/env bash
# The quick look: installs what building the tool needs, builds it (the
# "tool" preset, into build/tool), decodes samples/demo.qvx to demo.wav in
# the top folder of the checkout and shows what the stream holds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tool
echo "=== building (build/tool) ==="
cmake --preset tool >/dev/null
cmake --build --preset tool -j "${QUAVEX_JOBS:-$(nproc)}" >/dev/null

quavex=build/tool/tools/quavex
echo "=== $quavex decode samples/demo.qvx -o demo.wav ==="
"$quavex" decode samples/demo.qvx -o demo.wav
echo "wrote $(pwd)/demo.wav ($(stat -c %s demo.wav) bytes)"
echo "=== $quavex info samples/demo.qvx ==="
"$quavex" info samples/demo.qvx
