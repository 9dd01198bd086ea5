#!/usr/bin/env bash
# The quavex tool against its own library, in one run: the library decoding a
# stream to its end (bench/decode_only), and `quavex decode -o -` writing the
# same stream as raw PCM and as WAV into a pipe, whose reader counts the bytes.
# The runs take turns, ROUNDS times; the decoders run pinned to the last
# processor and the reader to the one before, where taskset is there. WAV
# runs twice: on that one processor, and on two (the header's length is
# counted by a parse on a second thread while the first decodes). Prints the
# medians and the tool's time over the library's.
#
#   bench/tool_pipe.sh [BUILD_DIR [SECONDS [QUALITY [ROUNDS]]]]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
seconds=${2:-120}
quality=${3:-5}
rounds=${4:-15}

for program in bench/bench_signal bench/decode_only tools/quavex; do
  [ -x "$build/$program" ] || { echo "tool_pipe.sh: $build/$program is missing: build with the benchmarks" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/bench_signal" "$work" "$seconds" "$quality" pink >"$work/kbps"

decoder_pin=()
two_pin=()
reader_pin=()
if [ -n "$(command -v taskset)" ] && [ "$(nproc)" -ge 3 ]; then
  decoder_pin=(taskset -c "$(( $(nproc) - 1 ))")
  two_pin=(taskset -c "$(( $(nproc) - 1 )),$(( $(nproc) - 3 ))")
  reader_pin=(taskset -c "$(( $(nproc) - 2 ))")
fi

now() { date +%s%N; }

library() {
  local start
  start=$(now)
  "${decoder_pin[@]}" "$build/bench/decode_only" "$work/signal.qvx"
  echo $(( ($(now) - start) / 1000 ))
}

# quavex decode ARGUMENTS... -o - into a pipe, on PROCESSORS (1 or 2); checks
# that something came through.
tool() {
  local start bytes pin=("${decoder_pin[@]}")
  if [ "$1" = 2 ]; then pin=("${two_pin[@]}"); fi
  shift
  start=$(now)
  bytes=$("${pin[@]}" "$build/tools/quavex" decode "$@" -o - "$work/signal.qvx" | "${reader_pin[@]}" wc -c)
  local took=$(( ($(now) - start) / 1000 ))
  [ "$bytes" -gt 0 ] || { echo "tool_pipe.sh: quavex wrote nothing" >&2; exit 1; }
  echo "$took"
}

lib=()
raw=()
wav=()
wav2=()
for _ in $(seq "$rounds"); do
  lib+=("$(library)")
  raw+=("$(tool 1 --raw)")
  wav+=("$(tool 1 --format wav)")
  wav2+=("$(tool 2 --format wav)")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

awk -v seconds="$seconds" -v rounds="$rounds" -v cores="$(nproc)" -v kbps="$(cat "$work/kbps")" \
    -v lib="$(median "${lib[@]}")" -v raw="$(median "${raw[@]}")" -v wav="$(median "${wav[@]}")" \
    -v wav2="$(median "${wav2[@]}")" 'BEGIN {
  printf "stream: %s s of pink noise at %s kbit/s, %d rounds taking turns, %d cores\n", seconds, kbps, rounds, cores
  printf "library   decode_only:                  median %7.1f ms\n", lib / 1000
  printf "tool      decode --raw -o - | wc -c:      median %7.1f ms  (%+.1f%% over the library)\n", raw / 1000, (raw / lib - 1) * 100
  printf "tool      decode -o - (WAV) | wc -c:      median %7.1f ms  (%+.1f%% over the library)\n", wav / 1000, (wav / lib - 1) * 100
  printf "  the same on two processors:             median %7.1f ms  (%+.1f%% over the library)\n", wav2 / 1000, (wav2 / lib - 1) * 100
}'
