#!/usr/bin/env bash
# Makes samples/demo.qvx: eight bars of the generated chord progression
# (C - G - Am - F at 100 beats a minute, arpeggio, pad and bass), encoded at
# quality 9 (header profile 4, "insane") with the project's encoder. Give the
# quavex tool to use, or it is taken from the release build.
set -euo pipefail
cd "$(dirname "$0")"
quavex=${1:-../build/release/tools/quavex}
"$quavex" encode --generate chords:100 --seconds 19.2 --amplitude 0.7 --quality 9 --profile 4 \
  --title "Quavex demo" --artist "Quavex" --year 2024 --comment "quavex encode --generate chords:100" \
  demo.qvx
