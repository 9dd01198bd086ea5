#!/usr/bin/env bash
# Decoding speed against the reference, in one run: the reference decoder
# (mpg123 -q -t) on an MPEG-1 Layer II file that twolame makes from the
# benchmark signal, at the Layer II bitrate nearest the QVX stream's, and this
# decoder on the QVX stream of the same signal. Both run as whole processes,
# taking turns on one processor, ROUNDS times; the ratio is of the medians.
#
#   bench/compare.sh [BUILD_DIR [SECONDS [QUALITY [ROUNDS [SIGNAL]]]]]
#
# BUILD_DIR is a build with the benchmarks (default build/release); the
# signal, one of the encoder's (SIGNAL, default pink noise), lasts SECONDS
# (60); the QVX stream has the encoder's QUALITY (5).
#
# Then the same stream on several threads (QUAVEX_COMPARE_THREADS, default
# "1 2 4 8"; empty for none): each count N runs on the last N processors,
# taking turns with the reference on its one, and the table gives wall times
# and ratios to the reference.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
seconds=${2:-60}
quality=${3:-5}
rounds=${4:-15}
signal=${5:-pink}

for tool in mpg123 twolame; do
  [ -n "$(command -v "$tool")" ] || { echo "compare.sh: $tool is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
for program in bench_signal decode_only; do
  [ -x "$build/bench/$program" ] || { echo "compare.sh: $build/bench/$program is missing: configure with -DQUAVEX_BUILD_BENCH=ON and build" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

qvx_kbps=$("$build/bench/bench_signal" "$work" "$seconds" "$quality" "$signal")
# The Layer II bitrates for 44100 Hz stereo (32, 48, 56 and 80 kbit/s are
# for one channel only).
mp2_kbps=64
for rate in 64 96 112 128 160 192 224 256 320 384; do
  if (( (rate - qvx_kbps) ** 2 < (mp2_kbps - qvx_kbps) ** 2 )); then mp2_kbps=$rate; fi
done
twolame --quiet -b "$mp2_kbps" "$work/signal.wav" "$work/reference.mp2"

# Both run on one processor (the last), where taskset is there: a shared
# machine then moves neither of them between processors.
pin=()
if [ -n "$(command -v taskset)" ]; then pin=(taskset -c "$(( $(nproc) - 1 ))"); fi

microseconds() {
  local start end
  start=$(date +%s%N)
  "${pin[@]}" "$@" >"$work/stdout"
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

# The tools writing 16-bit PCM into a pipe, whose reader (on the processor
# before, where there are two) counts the bytes: mpg123 -q -s against quavex
# decode --raw -o -.
reader_pin=()
if [ "${#pin[@]}" -gt 0 ] && [ "$(nproc)" -ge 2 ]; then reader_pin=(taskset -c "$(( $(nproc) - 2 ))"); fi
piped() {
  local start end
  start=$(date +%s%N)
  "${pin[@]}" "$@" | "${reader_pin[@]}" wc -c >"$work/bytes"
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
tool=$build/tools/quavex

reference=()
ours=()
reference_piped=()
ours_piped=()
for _ in $(seq "$rounds"); do
  reference+=("$(microseconds mpg123 -q -t "$work/reference.mp2")")
  ours+=("$(microseconds "$build/bench/decode_only" "$work/signal.qvx")")
  if [ -x "$tool" ]; then
    reference_piped+=("$(piped mpg123 -q -s "$work/reference.mp2")")
    ours_piped+=("$(piped "$tool" decode --threads 1 --raw -o - "$work/signal.qvx")")
  fi
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { printf '%s\n' "$@" | sort -n | head -1; }

ref_median=$(median "${reference[@]}")
our_median=$(median "${ours[@]}")
ref_min=$(minimum "${reference[@]}")
our_min=$(minimum "${ours[@]}")

awk -v seconds="$seconds" -v rounds="$rounds" -v signal="$signal" -v quality="$quality" -v qkbps="$qvx_kbps" -v mkbps="$mp2_kbps" \
    -v rmed="$ref_median" -v rmin="$ref_min" -v qmed="$our_median" -v qmin="$our_min" 'BEGIN {
  printf "signal: %s s of %s, %d rounds taking turns\n", seconds, signal, rounds
  printf "reference  mpg123 -q -t, Layer II at %3d kbit/s:  median %7.1f ms  best %7.1f ms\n", mkbps, rmed / 1000, rmin / 1000
  printf "quavex     decode_only, QVX quality %d at %3d kbit/s: median %7.1f ms  best %7.1f ms\n", quality, qkbps, qmed / 1000, qmin / 1000
  printf "speed ratio (reference time / quavex time): median %.2f  best %.2f\n", rmed / qmed, rmin / qmin
}'

if [ -x "$tool" ]; then
  awk -v rmed="$(median "${reference_piped[@]}")" -v qmed="$(median "${ours_piped[@]}")" -v lib="$our_median" \
      -v rmin="$(minimum "${reference_piped[@]}")" -v qmin="$(minimum "${ours_piped[@]}")" -v libmin="$our_min" 'BEGIN {
    printf "into a pipe: mpg123 -q -s median %7.1f ms; quavex decode --threads 1 --raw -o - median %7.1f ms (%+.1f%% over the library)\n", rmed / 1000, qmed / 1000, (qmed / lib - 1) * 100
    printf "tool speed ratio (reference time / quavex time): median %.2f  best %.2f (best %+.1f%% over the library)\n", rmed / qmed, rmin / qmin, (qmin / libmin - 1) * 100
  }'
fi

# One stream on several threads.
thread_counts=${QUAVEX_COMPARE_THREADS-1 2 4 8}
if [ -n "$thread_counts" ]; then
  echo "threads (the machine has $(nproc) processors): wall time, median of $rounds"
  for n in $thread_counts; do
    cores=()
    if command -v taskset >/dev/null && (( n <= $(nproc) )); then cores=(taskset -c "$(( $(nproc) - n ))-$(( $(nproc) - 1 ))"); fi
    reference=()
    ours=()
    for _ in $(seq "$rounds"); do
      reference+=("$(microseconds mpg123 -q -t "$work/reference.mp2")")
      start=$(date +%s%N)
      "${cores[@]}" "$build/bench/decode_only" --threads "$n" "$work/signal.qvx"
      end=$(date +%s%N)
      ours+=("$(( (end - start) / 1000 ))")
    done
    # The best of the rounds too: on a shared or virtual machine a median can
    # move with the neighbours' load, the best far less.
    awk -v n="$n" -v rmed="$(median "${reference[@]}")" -v qmed="$(median "${ours[@]}")" \
        -v rmin="$(minimum "${reference[@]}")" -v qmin="$(minimum "${ours[@]}")" 'BEGIN {
      printf "  %2d threads: quavex %7.1f ms  reference %7.1f ms  ratio %.2f   best: %7.1f ms  %7.1f ms  ratio %.2f\n", n, qmed / 1000, rmed / 1000, rmed / qmed, qmin / 1000, rmin / 1000, rmin / qmin
    }'
  done
fi
echo "cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
