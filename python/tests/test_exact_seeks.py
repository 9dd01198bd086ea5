"""Exact access through the file object: random seeks, each followed by
reading on, on every conformance stream (damaged and cut ones among them)
in both modes, every result the samples of a decoding from the start."""

import random
import warnings

import numpy as np
import pytest

import quavex
from conftest import STREAMS, expected_pcm, stream_path

SEEKS = 200


@pytest.mark.parametrize("recover", [False, True])
@pytest.mark.parametrize("name", STREAMS)
def test_random_seeks_and_reads_give_the_full_decoding(name, recover):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quavex.QvxWarning)
        # Without recovery the conformance PCM is the full decoding; with it,
        # one read from the start.
        full = expected_pcm(name) if not recover else quavex.read(stream_path(name), dtype="int16")[0]
        seed = random.randrange(1 << 30)
        rng = random.Random(seed)
        with quavex.QvxFile(stream_path(name), recover=recover) as f:
            assert f.frames == len(full)
            for _ in range(SEEKS):
                target = rng.choice([rng.randrange(len(full) + 1), rng.randrange(3) * 1152 + 671 + rng.randrange(-1, 2)])
                target = min(max(target, 0), len(full))
                assert f.seek(target) == target
                got = f.read(rng.choice([1, 700, 1152, 4000]), dtype="int16")
                assert np.array_equal(got, full[target : target + len(got)]), (seed, target)
                assert f.tell() == target + len(got)


def test_random_seeks_on_several_threads(long_stream):
    full, _ = quavex.read(long_stream, dtype="int16")
    rng = random.Random(5)
    with quavex.QvxFile(long_stream, threads=8) as f:
        for _ in range(SEEKS):
            target = rng.randrange(len(full))
            f.seek(target)
            assert np.array_equal(f.read(3000, dtype="int16"), full[target : target + 3000]), target
