"""quavex.read: exact PCM from every kind of source, the float and int32
scalings, exact windows, and its argument checks. The conformance streams'
PCM is a decoding without recovery (as a player decodes)."""

import io

import numpy as np
import pytest

import quavex
from conftest import STREAMS, chords, expected_pcm, stream_path


@pytest.mark.parametrize("name", STREAMS)
def test_read_gives_the_decoders_pcm_byte_for_byte(name):
    samples, rate = quavex.read(stream_path(name), dtype="int16", recover=False)
    assert rate == 44100
    assert samples.dtype == np.int16 and samples.shape[1] == 2 and samples.flags.c_contiguous
    assert samples.tobytes() == expected_pcm(name).tobytes()

    as_float, _ = quavex.read(str(stream_path(name)), dtype="float32", recover=False)
    assert as_float.dtype == np.float32
    assert np.array_equal(as_float, samples.astype(np.float32) / 32768)
    default, _ = quavex.read(str(stream_path(name)), recover=False)
    assert default.dtype == np.float64 and np.array_equal(default, samples / 32768)
    as_int32, _ = quavex.read(str(stream_path(name)), dtype="int32", recover=False)
    assert np.array_equal(as_int32, samples.astype(np.int32) << 16)


class ShortReads(io.RawIOBase):
    """A raw file that hands out at most 1000 bytes a call, as pipes and sockets may."""

    def __init__(self, data):
        self.inner = io.BytesIO(data)

    def readable(self):
        return True

    def seekable(self):
        return True

    def readinto(self, buffer):
        chunk = self.inner.read(min(len(buffer), 1000))
        buffer[: len(chunk)] = chunk
        return len(chunk)

    def seek(self, offset, whence=0):
        return self.inner.seek(offset, whence)

    def tell(self):
        return self.inner.tell()


class ReadOnly:
    """A file object with read() alone: no readinto, no seeking (a pipe's reader)."""

    def __init__(self, data):
        self.inner = io.BytesIO(data)

    def read(self, size=-1):
        return self.inner.read(size)


class ReadAndSeek(ReadOnly):
    """read(), seek() and tell(), but no readinto()."""

    def seekable(self):
        return True

    def seek(self, offset, whence=0):
        return self.inner.seek(offset, whence)

    def tell(self):
        return self.inner.tell()


def positioned(file):
    file.seek(1234)  # read from the start all the same
    return file


SOURCES = {
    "str": lambda p, d: str(p),
    "pathlib": lambda p, d: p,
    "bytes": lambda p, d: d,
    "bytearray": lambda p, d: bytearray(d),
    "memoryview": lambda p, d: memoryview(d),
    "numpy uint8": lambda p, d: np.frombuffer(d, dtype=np.uint8),
    "open rb": lambda p, d: open(p, "rb"),
    "unbuffered": lambda p, d: open(p, "rb", buffering=0),
    "positioned file": lambda p, d: positioned(open(p, "rb")),
    "BytesIO": lambda p, d: io.BytesIO(d),
    "short reads": lambda p, d: ShortReads(d),
    "read only": lambda p, d: ReadOnly(d),
    "read and seek": lambda p, d: ReadAndSeek(d),
}


@pytest.mark.parametrize("name", ["s12_v7_two_tags", "s11_v7_large", "s09_v6_blocks"])
@pytest.mark.parametrize("kind", SOURCES)
def test_every_kind_of_source_gives_the_same_samples(kind, name):
    path = stream_path(name)
    source = SOURCES[kind](path, path.read_bytes())
    try:
        samples, _ = quavex.read(source, dtype="int16")
        assert samples.tobytes() == expected_pcm(name).tobytes()
        start = len(samples) // 2
        part, _ = quavex.read(SOURCES[kind](path, path.read_bytes()), start=start, stop=start + 3000, dtype="int16")
        assert np.array_equal(part, expected_pcm(name)[start : start + 3000])
    finally:
        if hasattr(source, "close"):
            source.close()


def test_a_bytearray_changed_after_the_call_does_not_change_a_decoder_reading_it():
    path = stream_path("s01_v7_ms")
    data = bytearray(path.read_bytes())
    decoder = quavex.Decoder(data)
    first = next(decoder)
    data[:] = bytes(len(data))  # the decoder holds its own copy of writable bytes
    rest = np.concatenate([first] + list(decoder))
    assert np.array_equal(rest, expected_pcm("s01_v7_ms"))


def window_cases(length):
    """Windows around the places where positions are easy to get wrong: frame 0
    (671 samples), frame 1, frame boundaries, the middle and the end."""
    first = 671
    starts = [0, 1, 670, 671, 672, first + 1151, first + 1152, first + 1153, first + 2 * 1152 - 1,
              first + 5 * 1152 + 17, length // 2, length - 1153, length - 1, length]
    cases = []
    for start in starts:
        for size in (1, 1152, 5000):
            cases.append((start, start + size))
    cases += [(0, None), (length // 3, None), (length - 10, length + 10**9), (length + 5, None), (10, 10)]
    return [(s, e) for s, e in cases if s >= 0]


@pytest.mark.parametrize("name", ["s01_v7_ms", "s09_v6_blocks", "s08_v4_raw", "s13_v7_flipped_bits",
                                  "s14_v6_count_excess", "s15_v7_truncated", "s17_v5_damage"])
def test_start_and_stop_cut_exactly_the_samples_of_a_full_decoding(name):
    full = expected_pcm(name)
    with open(stream_path(name), "rb") as f:
        data = f.read()
    for start, stop in window_cases(len(full)):
        samples, _ = quavex.read(data, start=start, stop=stop, dtype="int16", recover=False)
        expected = full[start:stop]
        assert samples.shape == expected.shape, (start, stop)
        assert np.array_equal(samples, expected), (start, stop)
        assert samples.shape[1] == 2


def test_threads_give_the_same_samples():
    path = stream_path("s01_v7_ms")
    for threads in (None, 0, 1, 2, 8):
        samples, _ = quavex.read(path, threads=threads, dtype="int16")
        assert np.array_equal(samples, expected_pcm("s01_v7_ms"))


def test_threads_give_the_same_samples_on_a_long_stream(long_stream):
    serial, _ = quavex.read(long_stream, dtype="int16")
    data = long_stream.read_bytes()
    for threads in (2, 3):
        assert np.array_equal(quavex.read(long_stream, threads=threads, dtype="int16")[0], serial)
        window, _ = quavex.read(data, start=123457, stop=4000001, threads=threads, dtype="int16")
        assert np.array_equal(window, serial[123457:4000001])
        with quavex.Decoder(long_stream, threads=threads) as decoder:
            decoder.seek(60.0)
            after = np.concatenate(list(decoder))
        assert np.array_equal(after, serial[60 * 44100:])


@pytest.mark.parametrize(
    "arguments, error",
    [
        ({"start": 1.5}, TypeError),
        ({"stop": "10"}, TypeError),
        ({"frames": 1.0}, TypeError),
        ({"frames": 5, "stop": 10}, TypeError),
        ({"dtype": "int8"}, ValueError),
        ({"dtype": np.uint16}, ValueError),
        ({"dtype": "no such type"}, TypeError),
        ({"threads": -1}, ValueError),
        ({"threads": 2.0}, TypeError),
        ({"threads": True}, TypeError),
        ({"samplerate": 44100}, TypeError),
        ({"mode": "r"}, TypeError),
    ],
)
def test_bad_arguments_are_refused(arguments, error):
    with pytest.raises(error):
        quavex.read(stream_path("s01_v7_ms"), **arguments)


def test_numpy_integers_and_dtype_objects_are_accepted():
    full = expected_pcm("s01_v7_ms")
    samples, _ = quavex.read(stream_path("s01_v7_ms"), start=np.int64(700), stop=np.uint32(900), dtype=np.int16)
    assert samples.dtype == np.int16
    assert np.array_equal(samples, full[700:900])
    floats, _ = quavex.read(stream_path("s01_v7_ms"), stop=10, dtype=np.dtype("float32"))
    assert floats.dtype == np.float32


class Interrupted(Exception):
    pass


def test_a_signal_stops_a_long_read(long_stream):
    # The decoding runs without the GIL; it looks for pending signals (Ctrl-C)
    # every few seconds of audio, so that a long read can be stopped. The
    # handler must run inside the call, before it returns: the profiler's
    # events of the extension's read tell when that is.
    import signal
    import sys

    calls = []

    def profile(frame, event, function):
        if event.startswith("c_") and getattr(function, "__name__", None) == "readinto":
            calls.append(event)

    def interrupt(signum, frame):
        calls.append("handler")
        raise Interrupted()

    previous = signal.signal(signal.SIGALRM, interrupt)
    stream = quavex.QvxFile(long_stream)
    stream.frames  # counted before the timer starts: the read is what it interrupts
    try:
        sys.setprofile(profile)
        signal.setitimer(signal.ITIMER_REAL, 0.005)
        with pytest.raises(Interrupted):
            stream.read(dtype="float32")
    finally:
        stream.close()
        sys.setprofile(None)
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert calls == ["c_call", "handler", "c_exception"]


def test_a_stream_longer_than_its_bytes_suggest(tmp_path):
    # A second of chords, then a minute of silence: it packs into a few
    # kilobytes, so the array set aside from the file's size is too short and
    # grows while decoding, keeping what it held.
    path = tmp_path / "mostly silence.qvx"
    quavex.encode(np.concatenate([chords(1.0), np.zeros((44100 * 60, 2), np.int16)]), path)
    assert path.stat().st_size * 64 < 44100 * 60
    frames = np.concatenate(list(quavex.Decoder(path)))
    assert frames[:44100].any()
    for dtype in ("int16", "float32"):
        samples, _ = quavex.read(path, dtype=dtype)
        assert samples.dtype == dtype and len(samples) == quavex.info(path).samples
        assert np.array_equal(samples, frames if dtype == "int16" else frames.astype(np.float32) / 32768)
