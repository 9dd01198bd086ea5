#!/usr/bin/python3
"""quavexdec on a long stream, through GStreamer's Python bindings (run by
hand, not in CI; Debian: python3-gi gir1.2-gstreamer-1.0
gir1.2-gst-plugins-base-1.0):

    quavex encode --generate pink --seconds 7200 --quality 5 /tmp/long.qvx
    bench/gst_exact_bench.py build/release/gst /tmp/long.qvx

Times the first buffer after PLAYING, the discoverer's answer, the first
accurate seek to 7000 s, and accurate seeks at random places once the
element's index reaches there (each followed by its first buffer). Prints
the cores and the load average beside the figures.
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

if len(sys.argv) != 3:
    sys.exit("usage: gst_exact_bench.py PLUGIN_DIR STREAM.qvx")
plugin_dir, stream = sys.argv[1], os.path.abspath(sys.argv[2])
os.environ["GST_PLUGIN_PATH"] = os.path.abspath(plugin_dir)

import gi  # noqa: E402

gi.require_version("Gst", "1.0")
gi.require_version("GstPbutils", "1.0")
from gi.repository import Gst, GstPbutils  # noqa: E402

Gst.init(None)


def pipeline(threads):
    p = Gst.parse_launch(f'filesrc location="{stream}" ! quavexdec threads={threads} ! appsink name=out sync=false max-buffers=2')
    return p, p.get_by_name("out")


def first_buffer_after_playing(threads):
    p, sink = pipeline(threads)
    start = time.perf_counter()
    p.set_state(Gst.State.PLAYING)
    sample = sink.emit("try-pull-sample", 10 * Gst.SECOND)
    elapsed = time.perf_counter() - start
    p.set_state(Gst.State.NULL)
    assert sample is not None
    return elapsed


def discoverer():
    d = GstPbutils.Discoverer.new(60 * Gst.SECOND)
    uri = Gst.filename_to_uri(stream)
    start = time.perf_counter()
    info = d.discover_uri(uri)
    return time.perf_counter() - start, info.get_duration()


def discoverer_command():
    """gst-discoverer-1.0 as a program of its own, GStreamer's start included."""
    tool = shutil.which("gst-discoverer-1.0")
    if not tool:
        return None
    start = time.perf_counter()
    subprocess.run([tool, stream], check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def accurate_seek(p, sink, seconds):
    """The seek and its first buffer."""
    start = time.perf_counter()
    ok = p.seek_simple(Gst.Format.TIME, Gst.SeekFlags.FLUSH | Gst.SeekFlags.ACCURATE, int(seconds * Gst.SECOND))
    sample = sink.emit("try-pull-sample", 10 * Gst.SECOND)
    elapsed = time.perf_counter() - start
    assert ok and sample is not None
    return elapsed


def main():
    cores = os.cpu_count()
    print(f"stream {stream}: {os.path.getsize(stream) / 1e6:.0f} MB; {cores} cores, "
          f"{len(os.sched_getaffinity(0))} usable; load average {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    firsts = [first_buffer_after_playing(0) for _ in range(5)]
    print(f"first buffer after PLAYING: median {statistics.median(firsts) * 1e3:.1f} ms, worst {max(firsts) * 1e3:.1f} ms")
    times = [discoverer() for _ in range(3)]
    print(f"discoverer (in process): median {statistics.median(t for t, _ in times):.3f} s, "
          f"duration {times[0][1] / Gst.SECOND:.3f} s")
    commands = [discoverer_command() for _ in range(3)]
    if commands[0] is not None:
        print(f"gst-discoverer-1.0 (a program of its own): median {statistics.median(commands):.3f} s")
    for threads in (8, 0):
        for measured in (False, True):
            p, sink = pipeline(threads)
            if measured:
                # Paused, the duration query waits for the length measured
                # on the element's thread: the seek then has the cores alone.
                p.set_state(Gst.State.PAUSED)
                p.get_state(10 * Gst.SECOND)
                p.query_duration(Gst.Format.TIME)
            p.set_state(Gst.State.PLAYING)
            sink.emit("try-pull-sample", 10 * Gst.SECOND)
            first = accurate_seek(p, sink, 7000)
            rng = random.Random(25)
            seeks = [accurate_seek(p, sink, rng.uniform(0, 7000)) for _ in range(300)]
            p.set_state(Gst.State.NULL)
            label = f"{threads} threads" if threads else "threads=0 (every processor)"
            when = "after the measure" if measured else "while the length is measured"
            print(f"{label}, {when}: first accurate seek to 7000 s {first * 1e3:.0f} ms; then 300 at random: "
                  f"median {statistics.median(seeks) * 1e3:.2f} ms, worst {max(seeks) * 1e3:.2f} ms")
    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


main()
