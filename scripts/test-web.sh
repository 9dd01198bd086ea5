#!/usr/bin/env bash
# The WebAssembly build (preset wasm) and the tests of the JavaScript package
# and the page: Node's test runner over web/test, against the native tool of
# a release build (for reference output and fixtures), with the page in
# headless Chromium when the machine has it (the test says when it skips).
#
#   scripts/test-web.sh [NATIVE_BUILD_DIR]      (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."

native=${1:-build/release}
jobs=${QUAVEX_JOBS:-$(nproc)}

mkdir -p build
cmake --preset wasm >build/wasm-configure.log || { cat build/wasm-configure.log; exit 1; }
cmake --build --preset wasm -j "${jobs}"

# puppeteer-core drives the installed Chromium; it downloads no browser.
(cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

QUAVEX_TOOL="$PWD/${native}/tools/quavex" QUAVEX_WEB_SITE="$PWD/build/wasm/web/site" \
  node --test web/test/*.test.mjs
echo "wasm: $(stat -c %s build/wasm/web/site/quavex/quavex-core.wasm) bytes; screenshots in build/wasm/web/"
