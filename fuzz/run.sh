#!/usr/bin/env bash
# Runs the fuzz targets side by side, each for a given time on its own
# processes. Builds the `fuzz` preset first. Any crash, sanitizer report,
# leak, or input slower than the time limit makes the run fail; the input is
# left in build/fuzz/fuzz/artifacts/.
#
# Usage: fuzz/run.sh [-t SECONDS] [-j PROCESSES_PER_TARGET] [TARGET...]
#   defaults: 60 seconds, 1 process per target, every target.
# The corpora grow in build/fuzz/fuzz/corpus/TARGET from the generated seeds;
# the logs are in build/fuzz/fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=1
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j PROCESSES_PER_TARGET] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

# Target, seed folder, longest input.
all_targets=(
  "decode_all_fuzzer files 16384"
  "read_seek_fuzzer scripts 16384"
  "exact_access_fuzzer scripts 16384"
  "frame_parser_fuzzer frames 8192"
  "check_file_fuzzer checks 16384"
  "plugin_script_fuzzer host 16384"
  "tags_fuzzer tags 4096"
  "id3_tags_fuzzer files 16384"
)
# The slowest input allowed, in seconds.
timeout=${QUAVEX_FUZZ_TIMEOUT:-1}

mkdir -p build
cmake --preset fuzz >build/fuzz-configure.log || { cat build/fuzz-configure.log; exit 1; }
cmake --build --preset fuzz -j 6 >build/fuzz-build.log || { cat build/fuzz-build.log; exit 1; }

out=build/fuzz/fuzz
mkdir -p "${out}/artifacts" "${out}/logs"

run_target() {
  local target=$1 seeds=$2 max_len=$3
  local corpus="${out}/corpus/${target}"
  mkdir -p "${corpus}"
  "${out}/${target}" -fork="${jobs}" -max_total_time="${seconds}" -timeout="${timeout}" \
    -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 -rss_limit_mb=2048 \
    -max_len="${max_len}" -dict=fuzz/qvx.dict -artifact_prefix="${out}/artifacts/${target}-" \
    "${corpus}" "${out}/seeds/${seeds}" >"${out}/logs/${target}.log" 2>&1
}

pids=()
names=()
for entry in "${all_targets[@]}"; do
  read -r target seeds max_len <<<"${entry}"
  if [ $# -gt 0 ] && [[ ! " $* " == *" ${target} "* ]]; then continue; fi
  run_target "${target}" "${seeds}" "${max_len}" &
  pids+=($!)
  names+=("${target}")
done

status=0
for i in "${!pids[@]}"; do
  target=${names[$i]}
  log="${out}/logs/${target}.log"
  if ! wait "${pids[$i]}"; then
    echo "${target}: FAILED, see ${log}" >&2
    grep -E "ERROR|SUMMARY|Test unit written|timeout" "${log}" | head -20 >&2 || true
    status=1
    continue
  fi
  # The last status line carries the total number of executions.
  stats=$(grep -E '^#[0-9]+: cov' "${log}" | tail -1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"${stats}")
  echo "${target}: ${execs:-?} executions in ${seconds} s on ${jobs} process(es) (${stats#*: })"
done
exit "${status}"
