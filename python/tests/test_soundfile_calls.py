"""The same calls through quavex on QVX streams and through soundfile on
WAV files of their PCM (written by `quavex decode`): every result the same
arrays, shapes, dtypes, positions and errors."""

import io
import os
import subprocess
import warnings

import numpy as np
import pytest

import quavex
import quavex._file as quavex_file
from conftest import chords, stream_path

sf = pytest.importorskip("soundfile", reason="Debian's python3-soundfile is not installed")


class Api:
    """One library's calls under common names."""

    def __init__(self, module, file_class):
        self.read, self.blocks, self.info, self.File = module.read, module.blocks, module.info, file_class
        self.SEEK_SET, self.SEEK_CUR, self.SEEK_END = module.SEEK_SET, module.SEEK_CUR, module.SEEK_END


QVX = Api(quavex, quavex.QvxFile)
SOUNDFILE = Api(sf, sf.SoundFile)


def outcome(call, api, path):
    """What a call gives, in a form two libraries can be compared in: arrays
    by dtype, shape and bytes; an error by its kind."""
    try:
        return canonical(call(api, path))
    except (TypeError, RuntimeError, ValueError) as error:
        return ("raises", next(kind.__name__ for kind in (TypeError, RuntimeError, ValueError) if isinstance(error, kind)))


def canonical(value):
    if isinstance(value, np.ndarray):
        return ("array", value.dtype.str, value.shape, value.tobytes())
    if isinstance(value, (list, tuple)):
        return tuple(canonical(v) for v in value)
    if isinstance(value, (np.integer, int)):
        return int(value)
    return value


def file_calls(steps):
    """A QvxFile / SoundFile opened, steps run on it, every step's result kept."""

    def run(api, path):
        with api.File(path) as f:
            return [step(f, api) for step in steps]

    return run


def out_array(rows, dtype="float64"):
    return np.full((rows, 2), -3, dtype=dtype)


def read_into(rows, dtype="float64", **arguments):
    def run(api, path):
        out = out_array(rows, dtype)
        data, rate = api.read(path, out=out, **arguments)
        return data, rate, out, data.base is out or data is out

    return run


READS = {
    "whole, float64": lambda api, p: api.read(p),
    "int16": lambda api, p: api.read(p, dtype="int16"),
    "int32": lambda api, p: api.read(p, dtype="int32"),
    "float32": lambda api, p: api.read(p, dtype="float32"),
    "numpy dtype": lambda api, p: api.read(p, dtype=np.float32),
    "frames": lambda api, p: api.read(p, 1000),
    "frames from start": lambda api, p: api.read(p, frames=3000, start=671 + 1152 * 3 - 7),
    "start and stop": lambda api, p: api.read(p, start=670, stop=672 + 1152, dtype="int16"),
    "negative start": lambda api, p: api.read(p, start=-5000),
    "negative stop": lambda api, p: api.read(p, start=100, stop=-100, dtype="int32"),
    "both negative": lambda api, p: api.read(p, start=-3000, stop=-1000),
    "stop before start": lambda api, p: api.read(p, start=500, stop=400),
    "start past the end": lambda api, p: api.read(p, start=10**9),
    "frames past the end": lambda api, p: api.read(p, frames=10**6, start=-50),
    "fill_value past the end": lambda api, p: api.read(p, frames=200, start=-50, fill_value=0.25),
    "fill_value int16": lambda api, p: api.read(p, frames=100, start=-1, dtype="int16", fill_value=-7),
    "fill_value within": lambda api, p: api.read(p, frames=100, fill_value=1),
    "always_2d": lambda api, p: api.read(p, stop=2000, always_2d=True),
    "out": read_into(1500),
    "out int16 from start": read_into(1500, "int16", start=4000),
    "out longer than the rest": read_into(3000, "float32", start=-1000),
    "out longer, fill_value": read_into(3000, "int32", start=-1000, fill_value=5),
    "out with frames": read_into(3000, frames=10),
    "frames and stop": lambda api, p: api.read(p, frames=10, stop=20),
    "bad dtype": lambda api, p: api.read(p, dtype="int8"),
    "bad out shape": lambda api, p: api.read(p, out=np.zeros((10, 3))),
    "non-contiguous out": lambda api, p: api.read(p, out=np.zeros((10, 4))[:, ::2]),
    "raw-only arguments": lambda api, p: api.read(p, samplerate=44100),
}

BLOCKS = {
    "blocksize": lambda api, p: list(api.blocks(p, blocksize=4096)),
    "overlap": lambda api, p: list(api.blocks(p, blocksize=3000, overlap=1000, dtype="int16")),
    "frames": lambda api, p: list(api.blocks(p, 1000, frames=4500, start=333)),
    "start and stop": lambda api, p: list(api.blocks(p, 2048, 512, start=-9000, stop=-10, dtype="int32")),
    "fill_value": lambda api, p: list(api.blocks(p, 4000, 100, start=-9000, fill_value=0.5, dtype="float32")),
    "out": lambda api, p: [b.copy() for b in api.blocks(p, out=out_array(2500, "int16"), start=-6000)],
    "out and fill_value": lambda api, p: [b.copy() for b in api.blocks(p, out=out_array(2500), frames=6000, fill_value=9)],
    "neither blocksize nor out": lambda api, p: list(api.blocks(p)),
    "both blocksize and out": lambda api, p: list(api.blocks(p, 10, out=out_array(10))),
}

FILE_OBJECT = {
    "facts": file_calls([lambda f, a: (f.samplerate, f.channels, f.frames, len(f), f.seekable(), f.mode, f.tell())]),
    # libsndfile keeps no track number in a WAV file: test_info compares it with the tool's.
    "tags": file_calls([lambda f, a: [getattr(f, name) for name in quavex_file.TAG_NAMES if name != "tracknumber"],
                        lambda f, a: {k: v for k, v in f.copy_metadata().items() if k != "tracknumber"}]),
    "seeks and reads": file_calls([
        lambda f, a: f.seek(1000),
        lambda f, a: f.read(500, dtype="int16"),
        lambda f, a: f.tell(),
        lambda f, a: f.seek(-700, a.SEEK_CUR),
        lambda f, a: f.read(2000),
        lambda f, a: f.seek(-1500, a.SEEK_END),
        lambda f, a: f.read(dtype="float32"),
        lambda f, a: f.tell(),
        lambda f, a: f.read(10),
        lambda f, a: f.read(10, fill_value=0.5),
        lambda f, a: f.seek(0, a.SEEK_END),
        lambda f, a: f.seek(0),
        lambda f, a: f.read(671 + 1152, dtype="int32"),
    ]),
    "seeks back and forth": file_calls([
        step for target in (5000, 671, 0, 12345, 1152 * 9, 2000)
        for step in (lambda f, a, t=target: f.seek(t), lambda f, a: f.read(1300, dtype="int16"))
    ]),
    "seeks out of range": file_calls([
        lambda f, a: outcome(lambda *_: f.seek(-1), a, None),
        lambda f, a: outcome(lambda *_: f.seek(1, a.SEEK_END), a, None),
        lambda f, a: outcome(lambda *_: f.seek(f.frames + 1), a, None),
        lambda f, a: f.tell(),
    ]),
    "blocks after a seek": file_calls([
        lambda f, a: f.seek(-8000, a.SEEK_END),
        lambda f, a: list(f.blocks(3000, overlap=200)),
        lambda f, a: f.tell(),
        lambda f, a: f.seek(100),
        lambda f, a: list(f.blocks(1000, frames=2500, fill_value=0)),
        lambda f, a: f.tell(),
    ]),
    "read into out": file_calls([
        lambda f, a: f.seek(-200, a.SEEK_END),
        lambda f, a: f.read(out=out_array(300, "float32")),
        lambda f, a: f.seek(-200, a.SEEK_END),
        lambda f, a: f.read(out=out_array(300, "int16"), fill_value=4),
        lambda f, a: f.seek(0),
        lambda f, a: f.read(50, out=out_array(300, "int32")),
        lambda f, a: f.tell(),
    ]),
    "buffers": file_calls([
        lambda f, a: bytes(f.buffer_read(1000, dtype="int16")),
        lambda f, a: f.seek(-300, a.SEEK_END),
        lambda f, a: bytes(f.buffer_read(dtype="float32")),
        lambda f, a: f.seek(500),
        lambda f, a: (lambda b: (f.buffer_read_into(b, "int32"), bytes(b)))(bytearray(4 * 2 * 777)),
        lambda f, a: f.seek(-100, a.SEEK_END),
        lambda f, a: (lambda b: (f.buffer_read_into(b, "float64"), b.tobytes()))(np.zeros((400, 2))),
        lambda f, a: f.tell(),
        lambda f, a: outcome(lambda *_: f.buffer_read(10), a, None),
        lambda f, a: outcome(lambda *_: f.buffer_read_into(bytearray(7), "int16"), a, None),
    ]),
    "closed": file_calls([lambda f, a: f.close(), lambda f, a: outcome(lambda *_: f.read(3), a, None)]),
}

INFO = {
    "info": lambda api, p: (lambda i: (i.samplerate, i.channels, i.frames, i.duration, i.sections))(api.info(p)),
}

CALLS = {**{"read: " + k: v for k, v in READS.items()}, **{"blocks: " + k: v for k, v in BLOCKS.items()},
         **{"file: " + k: v for k, v in FILE_OBJECT.items()}, **INFO}


@pytest.fixture(scope="module")
def streams(tmp_path_factory, tool):
    """QVX streams with WAV files of their decoding (the tool writes the tag
    texts into them): conformance streams (blocks of frames, tags, damage, a
    cut), and ten seconds of chords with every tag field, which a read
    takes in several pieces."""
    folder = tmp_path_factory.mktemp("soundfile")
    chords_path = folder / "chords.qvx"
    subprocess.run([tool, "encode", "--generate", "chords", "--seconds", "10", "--quality", "6", "--id3v2", "--id3v1",
                    "--title", "Ünïcode title", "--artist", "An artist", "--album", "An album", "--year", "2026",
                    "--comment", "A comment", "--genre", "Jazz", "--track", "3/12", str(chords_path)],
                   check=True, capture_output=True)
    pairs = {}
    for qvx in [stream_path(n) for n in ("s01_v7_ms", "s09_v6_blocks", "s12_v7_two_tags", "s13_v7_flipped_bits",
                                         "s15_v7_truncated")] + [chords_path]:
        wav = folder / (qvx.stem + ".wav")
        subprocess.run([tool, "decode", "-q", str(qvx), "-o", str(wav)], check=True)
        pairs[qvx.stem] = (qvx, wav)
    return pairs


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("stream", ["s01_v7_ms", "s09_v6_blocks", "s12_v7_two_tags", "s13_v7_flipped_bits",
                                    "s15_v7_truncated", "chords"])
def test_quavex_answers_as_soundfile_does_on_the_decoded_wav(streams, stream, call):
    qvx, wav = streams[stream]
    expected = outcome(CALLS[call], SOUNDFILE, str(wav))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quavex.QvxWarning)  # the damaged streams' warnings have tests of their own
        got = outcome(CALLS[call], QVX, str(qvx))
    assert got == expected


@pytest.mark.parametrize("kind", ["BytesIO", "file object", "descriptor", "pathlib"])
def test_other_sources_answer_the_same(streams, kind):
    qvx, wav = streams["chords"]
    calls = [CALLS["read: frames from start"], CALLS["blocks: overlap"], CALLS["file: seeks and reads"]]

    def source(path):
        if kind == "BytesIO":
            return io.BytesIO(path.read_bytes())
        if kind == "file object":
            return open(path, "rb")
        if kind == "descriptor":
            return os.open(path, os.O_RDONLY)
        return path

    for call in calls:
        assert outcome(call, QVX, source(qvx)) == outcome(call, SOUNDFILE, source(wav))


def test_a_descriptor_is_closed_with_closefd_only(streams):
    qvx, _ = streams["s01_v7_ms"]
    kept = os.open(qvx, os.O_RDONLY)
    quavex.read(kept, closefd=False)
    os.fstat(kept)  # still open
    quavex.read(kept)
    with pytest.raises(OSError):
        os.fstat(kept)
