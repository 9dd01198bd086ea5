#!/usr/bin/env python3
"""Reading a stream into NumPy against the tool decoding it into a pipe, in
one run, taking turns, pinned to processors where taskset is there.

    bench/python_read_compare.py [BUILD_DIR [SECONDS [QUALITY [ROUNDS [SIGNAL]]]]]

BUILD_DIR holds the tool and the Python module (default build/release); the
stream is SECONDS (300) of the encoder's SIGNAL (chords) at QUALITY (5).
Three timings per round, medians printed with the ratios:
  pipe     `quavex decode --raw -o - STREAM | cat > FILE` as processes
  read     quavex.read(STREAM, dtype="int16") in this process, the array made
  process  a fresh interpreter that imports quavex and reads the stream
  startup  a fresh interpreter that imports NumPy and quavex only
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    args = sys.argv[1:]
    build = os.path.abspath(args[0] if len(args) > 0 else "build/release")
    seconds = args[1] if len(args) > 1 else "300"
    quality = args[2] if len(args) > 2 else "5"
    rounds = int(args[3]) if len(args) > 3 else 15
    signal = args[4] if len(args) > 4 else "chords"

    sys.path.insert(0, os.path.join(build, "python"))
    import quavex

    tool = os.path.join(build, "tools", "quavex")
    cores = os.cpu_count()
    # The decoder on the last processor, the pipe's reader on the one before.
    pin_decoder, pin_reader = [], []
    if shutil.which("taskset") and cores >= 2:
        pin_decoder = ["taskset", "-c", str(cores - 1)]
        pin_reader = ["taskset", "-c", str(cores - 2)]
        os.sched_setaffinity(0, {cores - 1})

    with tempfile.TemporaryDirectory() as work:
        stream = os.path.join(work, "stream.qvx")
        out = os.path.join(work, "out.pcm")
        subprocess.run([tool, "encode", "--generate", signal, "--seconds", seconds, "--quality", quality, stream],
                       check=True)
        pipe = " ".join(pin_decoder + [tool, "decode", "-q", "--raw", "-o", "-", stream]) + " | " + " ".join(
            pin_reader + ["cat"]) + " > " + out
        fresh = pin_decoder + [sys.executable, "-c", "import sys, quavex; quavex.read(sys.argv[1], dtype=\"int16\")", stream]
        startup = pin_decoder + [sys.executable, "-c", "import numpy, quavex"]
        env = dict(os.environ, PYTHONPATH=os.path.join(build, "python"))

        samples, _ = quavex.read(stream, dtype="int16")
        subprocess.run(pipe, shell=True, check=True)
        assert os.path.getsize(out) == samples.nbytes, "the tool and the module give the same length"

        times = {"pipe": [], "read": [], "process": [], "startup": []}
        for _ in range(rounds):
            began = time.perf_counter()
            subprocess.run(pipe, shell=True, check=True)
            times["pipe"].append(time.perf_counter() - began)

            began = time.perf_counter()
            samples, _ = quavex.read(stream, dtype="int16")
            times["read"].append(time.perf_counter() - began)
            del samples

            began = time.perf_counter()
            subprocess.run(fresh, check=True, env=env)
            times["process"].append(time.perf_counter() - began)

            began = time.perf_counter()
            subprocess.run(startup, check=True, env=env)
            times["startup"].append(time.perf_counter() - began)

    median = {k: statistics.median(v) for k, v in times.items()}
    print(f"{seconds} s of {signal} at quality {quality}, {rounds} rounds, {cores} processors, medians:")
    for k in times:
        print(f"  {k:8s} {median[k] * 1000:8.1f} ms  ({median[k] / median['pipe']:.3f} of pipe)")


if __name__ == "__main__":
    main()
