"""Decoding on several Python threads: decoders at once, with the GIL
released while they decode, and one decoder shared."""

import io
import os
import threading
import time

import numpy as np

import quavex


def test_two_decoders_on_two_threads_at_once(long_stream):
    expected, _ = quavex.read(long_stream, dtype="int16")
    data = long_stream.read_bytes()
    jobs = {
        "path": lambda: quavex.read(long_stream, dtype="int16")[0],
        "file object": lambda: np.concatenate(list(quavex.Decoder(io.BytesIO(data)))),
    }
    barrier = threading.Barrier(len(jobs))
    results, spans = {}, {}

    def run(name):
        barrier.wait()
        began = time.perf_counter()
        results[name] = jobs[name]()
        spans[name] = (began, time.perf_counter())

    threads = [threading.Thread(target=run, args=(name,)) for name in jobs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name in jobs:
        assert np.array_equal(results[name], expected), name
    # Each call began before the other ended: neither held the GIL while
    # decoding. (Held, the second could only start once the first returned.)
    (a_began, a_ended), (b_began, b_ended) = spans.values()
    assert a_began < b_ended and b_began < a_ended


def test_one_decoder_shared_by_two_threads_gives_every_frame_once(long_stream):
    expected, _ = quavex.read(long_stream, dtype="int16")
    decoder = quavex.Decoder(long_stream)
    taken = [[], []]

    def drain(into):
        for frame in decoder:
            into.append(frame)

    threads = [threading.Thread(target=drain, args=(t,)) for t in taken]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    frames = taken[0] + taken[1]
    assert sum(len(f) for f in frames) == len(expected)
    # Each frame is one of the stream's, whole: 671 pairs at the start, then
    # 1152-pair frames, every one found in the full decoding where it belongs.
    lengths = sorted(len(f) for f in frames)
    assert lengths[0] == 671 and all(n == 1152 for n in lengths[1:])
    starts = {expected[671 + i * 1152].tobytes() for i in range(len(frames) - 1)}
    assert all(f[0].tobytes() in starts or len(f) == 671 for f in frames)


def test_a_path_on_several_threads_reads_the_file_opened(tmp_path, long_stream):
    # Each thread opens the file by the kept descriptor's name, so that a
    # name given to another file since changes nothing.
    expected, _ = quavex.read(long_stream, dtype="int16")
    path = tmp_path / "song.qvx"
    path.write_bytes(long_stream.read_bytes())
    with quavex.QvxFile(path, threads=4) as f:
        assert f.threads == min(4, len(os.sched_getaffinity(0)))
        other = tmp_path / "other.qvx"
        quavex.encode(np.zeros((44100, 2), np.int16), other)
        os.replace(other, path)
        assert f.frames == len(expected)
        f.seek(len(expected) // 2)
        assert np.array_equal(f.read(dtype="int16"), expected[len(expected) // 2 :])
        f.seek(0)
        assert np.array_equal(f.read(dtype="int16"), expected)

