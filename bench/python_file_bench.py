#!/usr/bin/env python3
"""The Python package on a long stream: exact seeks once the index is
there, the peak memory of a whole read against its array, and files read
in blocks on several threads at once against one after another.

    bench/python_file_bench.py [BUILD_DIR [STREAM [SEEKS]]]

BUILD_DIR holds the tool and the module (default build/release). STREAM
(default: long.qvx in the system's temporary directory) is made when
missing with `quavex encode --generate pink --seconds 7200 --quality 5`,
two hours of stream; keep it out of the repository. Every figure is
printed with the processors this process may use and the load average.
"""

import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def machine():
    one, five, _ = os.getloadavg()
    return f"[{len(os.sched_getaffinity(0))} processors, load {one:.2f} {five:.2f}]"


def report(text):
    print(f"{text}  {machine()}", flush=True)


def timed(call):
    began = time.perf_counter()
    result = call()
    return time.perf_counter() - began, result


def seeks(quavex, stream, count):
    rng = random.Random(1)
    with quavex.QvxFile(stream) as f:
        took, frames = timed(lambda: f.frames)
        report(f"frames (the exact count; parses the stream and builds the index, 1 thread): {took:.3f} s, "
               f"{frames} samples")
        times = []
        for _ in range(count):
            target = rng.randrange(frames)
            took, _ = timed(lambda: f.seek(target))
            times.append(took)
            f.read(1152, dtype="int16")
        times.sort()
        report(f"QvxFile.seek, {count} random targets, each followed by a read of 1152: median "
               f"{statistics.median(times) * 1e3:.3f} ms, 90% {times[int(0.9 * len(times))] * 1e3:.3f} ms, "
               f"worst {times[-1] * 1e3:.3f} ms")
    for threads in (None, 8):
        with quavex.QvxFile(stream, threads=threads) as f:
            took, _ = timed(lambda: f.seek(7000 * 44100))
            report(f"first seek to 7000 s on a fresh QvxFile, threads={threads}: {took * 1e3:.1f} ms")


MEMORY = """
import resource, sys, time
sys.path.insert(0, sys.argv[1])
import quavex
with quavex.QvxFile(sys.argv[2]) as f:
    f.frames  # the count first, so that the peak is the read's
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
began = time.perf_counter()
data, _ = quavex.read(sys.argv[2], dtype=sys.argv[3], threads=int(sys.argv[4]) if sys.argv[4] != "None" else None)
took = time.perf_counter() - began
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(data.nbytes, before * 1024, after * 1024, took)
"""


def memory(build, stream, dtype, threads):
    out = subprocess.run([sys.executable, "-c", MEMORY, os.path.join(build, "python"), stream, dtype, str(threads)],
                         check=True, capture_output=True, text=True).stdout.split()
    nbytes, before, after, took = int(out[0]), int(out[1]), int(out[2]), float(out[3])
    report(f"read(dtype={dtype}, threads={threads}) of the whole stream: {took:.2f} s; array {nbytes / 1e9:.3f} GB, "
           f"peak resident {after / 1e9:.3f} GB ({before / 1e9:.3f} GB before the read), "
           f"peak growth / array {(after - before) / nbytes:.3f}")


def read_in_blocks(quavex, path):
    total = 0
    with quavex.QvxFile(path) as f:
        for block in f.blocks(65536, dtype="float32"):
            total += len(block)
    return total


def frames_of_decoder(quavex, path):
    return sum(len(frame) for frame in quavex.Decoder(path, dtype="float32"))


def side_by_side(quavex, paths, job, label):
    one_after_another, _ = timed(lambda: [job(quavex, p) for p in paths])
    barrier = threading.Barrier(len(paths))

    def run(path):
        barrier.wait()
        job(quavex, path)

    threads = [threading.Thread(target=run, args=(p,)) for p in paths]
    began = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    at_once = time.perf_counter() - began
    report(f"{label}, {len(paths)} files: one after another {one_after_another:.2f} s, on {len(paths)} threads at once "
           f"{at_once:.2f} s, ratio at once / one after another {at_once / one_after_another:.3f}")


def main():
    args = sys.argv[1:]
    build = os.path.abspath(args[0] if len(args) > 0 else "build/release")
    stream = args[1] if len(args) > 1 else os.path.join(tempfile.gettempdir(), "long.qvx")
    count = int(args[2]) if len(args) > 2 else 200
    tool = os.path.join(build, "tools", "quavex")
    sys.path.insert(0, os.path.join(build, "python"))
    import quavex

    if not os.path.exists(stream):
        subprocess.run([tool, "encode", "--generate", "pink", "--seconds", "7200", "--quality", "5", stream],
                       check=True)
    report(f"stream {stream}: {os.path.getsize(stream) / 1e6:.0f} MB")
    seeks(quavex, stream, count)
    for dtype, threads in (("int16", None), ("int16", 8), ("float32", 8), ("float64", 8)):
        memory(build, stream, dtype, threads)

    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for i, signal in enumerate(("pink", "chords", "noise", "sweep:20:20000", "stereo", "transients", "sine", "pink")):
            path = os.path.join(folder, f"{i}.qvx")
            subprocess.run([tool, "encode", "--generate", signal, "--seconds", "300", "--quality", "5", path],
                           check=True)
            paths.append(path)
        side_by_side(quavex, paths, read_in_blocks, "QvxFile.blocks(65536, dtype='float32') of 300 s")
        side_by_side(quavex, paths, frames_of_decoder, "quavex.Decoder frame by frame (float32) of 300 s")


if __name__ == "__main__":
    main()
