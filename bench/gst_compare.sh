#!/usr/bin/env bash
# The GStreamer element's decoding speed against the command-line tool's, in
# one run: `gst-launch-1.0 filesrc ! quavexdec ! fakesink` beside
# `quavex decode --raw -o - | cat > FILE`, on the same generated stream. Both
# run as whole processes, taking turns on one processor, ROUNDS times; the
# ratio is of the medians. GStreamer's start-up alone (a pipeline of one empty
# buffer) is timed as well, to tell it from the decoding. Before timing, the
# element's output is checked to be the tool's, byte for byte.
#
#   bench/gst_compare.sh [BUILD_DIR [SECONDS [ROUNDS [SIGNAL]]]]
#
# BUILD_DIR is a build with the tool and the plug-in (default build/release);
# the signal, one of the encoder's (SIGNAL, default chords), lasts SECONDS
# (300).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
seconds=${2:-300}
rounds=${3:-11}
signal=${4:-chords}

tool="$build/tools/quavex"
[ -x "$tool" ] || { echo "gst_compare.sh: $tool is missing: build the release preset" >&2; exit 1; }
[ -f "$build/gst/libgstquavex.so" ] || { echo "gst_compare.sh: $build/gst/libgstquavex.so is missing: configure with -DQUAVEX_BUILD_GST=ON and build" >&2; exit 1; }
command -v gst-launch-1.0 >&- || { echo "gst_compare.sh: gst-launch-1.0 is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH="$PWD/$build/gst" GST_REGISTRY="$work/registry.bin"

"$tool" encode --generate "$signal" --seconds "$seconds" "$work/stream.qvx"
"$tool" decode -q --raw "$work/stream.qvx" -o "$work/tool.pcm"
gst-launch-1.0 -q filesrc location="$work/stream.qvx" ! quavexdec ! filesink location="$work/element.pcm"
cmp "$work/tool.pcm" "$work/element.pcm" || { echo "gst_compare.sh: the element's PCM differs from the tool's" >&2; exit 1; }

pin=()
if command -v taskset >&-; then pin=(taskset -c "$(( $(nproc) - 1 ))"); fi

microseconds() {
  local start end
  start=$(date +%s%N)
  "${pin[@]}" "$@" >"$work/stdout"
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

element=()
piped=()
startup=()
for _ in $(seq "$rounds"); do
  element+=("$(microseconds gst-launch-1.0 -q filesrc location="$work/stream.qvx" ! quavexdec ! fakesink)")
  piped+=("$(microseconds sh -c "\"$tool\" decode -q --raw \"$work/stream.qvx\" -o - | cat > \"$work/piped.pcm\"")")
  startup+=("$(microseconds gst-launch-1.0 -q fakesrc num-buffers=1 ! fakesink)")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

awk -v seconds="$seconds" -v rounds="$rounds" -v signal="$signal" -v e="$(median "${element[@]}")" \
    -v p="$(median "${piped[@]}")" -v s="$(median "${startup[@]}")" 'BEGIN {
  printf "stream: %s s of %s, %d rounds taking turns on one processor\n", seconds, signal, rounds
  printf "gst-launch-1.0 filesrc ! quavexdec ! fakesink:   median %8.1f ms\n", e / 1000
  printf "quavex decode --raw -o - | cat > FILE:          median %8.1f ms\n", p / 1000
  printf "gst-launch-1.0 start-up (one empty buffer):     median %8.1f ms\n", s / 1000
  printf "ratio element / tool: %.3f (without the start-up: %.3f)\n", e / p, (e - s) / p
}'
