#!/usr/bin/env bash
# Builds Quavex in every configuration that CI checks and runs the test suite
# of each: release (with the Python module and the GStreamer plug-in; then
# the installed package, used by a program outside the project), the
# AddressSanitizer/UBSan build, the ThreadSanitizer build of the parallel
# decoder's tests, a 32-bit Linux build and the 32-bit Windows module under
# Wine; the WebAssembly build with its JavaScript package and page; then a
# short run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=${QUAVEX_JOBS:-$(nproc)}
run_preset() {
  local preset=$1
  shift
  echo "=== ${preset} ==="
  mkdir -p build
  cmake --preset "${preset}" "$@" >"build/${preset}-configure.log" || { cat "build/${preset}-configure.log"; exit 1; }
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}"
}

# CI must not skip the Python module or the GStreamer plug-in quietly when
# their packages are missing.
run_preset release -DQUAVEX_BUILD_PYTHON=ON -DQUAVEX_BUILD_GST=ON
scripts/check-package.sh build/release
run_preset asan
# The parallel decoder's tests under ThreadSanitizer (only the program that
# holds them is built).
run_preset tsan
run_preset linux32
# CI must not skip the Windows module quietly when Wine is missing.
run_preset windows32 -DQUAVEX_REQUIRE_WINDOWS_TESTS=ON

# The WebAssembly build, the JavaScript package's tests in Node and the
# page's in headless Chromium, against the release build's tool.
echo "=== wasm ==="
scripts/test-web.sh build/release

# A short run of every fuzz target, side by side; fuzz/run.sh runs them for
# as long as asked. The valgrind test is part of the release suite above.
echo "=== fuzz ==="
fuzz/run.sh -t "${QUAVEX_CI_FUZZ_SECONDS:-25}" -j 1
