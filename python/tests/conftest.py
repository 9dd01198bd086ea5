"""Shared fixtures: the conformance streams with their PCM, the quavex tool,
and streams made with quavex.encode."""

import functools
import os
import pathlib

import numpy as np
import pytest

import quavex

CONFORMANCE = pathlib.Path(os.environ.get("QUAVEX_CONFORMANCE_DIR", pathlib.Path(__file__).parents[2] / "tests/data/conformance"))
STREAMS = sorted(p.stem for p in CONFORMANCE.glob("*.qvx"))


def stream_path(name):
    return CONFORMANCE / (name + ".qvx")


@functools.lru_cache(maxsize=None)
def expected_pcm(name):
    """The PCM of a full decoding, as the conformance files give it, (n, 2) int16."""
    data = (CONFORMANCE / (name + ".pcm")).read_bytes()
    return np.frombuffer(data, dtype="<i2").reshape(-1, 2)


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("QUAVEX_TOOL")
    if not path:
        pytest.skip("QUAVEX_TOOL names the quavex tool (set by ctest)")
    return path


def chords(seconds, seed=1):
    """A few seconds of stereo chords with a little noise, int16, (n, 2)."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(seconds * quavex.SAMPLE_RATE)) / quavex.SAMPLE_RATE
    left = sum(0.18 * np.sin(2 * np.pi * f * t) for f in (220.0, 277.2, 329.6))
    right = sum(0.18 * np.sin(2 * np.pi * f * t + 0.5) for f in (196.0, 246.9, 293.7))
    stereo = np.stack([left, right], axis=1) + rng.normal(0, 0.003, (t.size, 2))
    return np.round(stereo * 32767).astype(np.int16)


@pytest.fixture(scope="session")
def long_stream(tmp_path_factory):
    """Two minutes of audio: long enough for far seeks and for two threads to overlap."""
    path = tmp_path_factory.mktemp("long") / "long.qvx"
    quavex.encode(chords(120.0), path)
    return path
