"""quavex.encode: streams that read back close to their input, in every
version, and the refusals."""

import numpy as np
import pytest

import quavex
from conftest import chords


def snr_db(reference, decoded):
    n = len(reference)
    assert len(decoded) >= n  # the decoded output covers every input sample
    error = reference.astype(np.float64) - decoded[:n]
    return 10 * np.log10(np.sum(reference.astype(np.float64) ** 2) / np.sum(error**2))


@pytest.fixture(scope="module")
def signal():
    return chords(2.0)


@pytest.mark.parametrize("version", [4, 5, 6, 7])
def test_encode_and_read_back(tmp_path, signal, version):
    snrs = {}
    for quality in (2, 9):
        path = tmp_path / f"q{quality}.qvx"
        quavex.encode(signal, path, quality=quality, version=version)
        facts = quavex.info(path)
        assert facts.stream_version == version
        decoded, rate = quavex.read(path, dtype="int16")
        assert rate == 44100
        snrs[quality] = snr_db(signal, decoded)
    assert snrs[9] > 25, snrs
    assert snrs[9] > snrs[2] + 3, snrs


def test_float_samples_make_the_same_stream_as_their_int16_values(tmp_path, signal):
    quavex.encode(signal, tmp_path / "ints.qvx")
    quavex.encode(signal.astype(np.float64) / 32768, tmp_path / "floats.qvx")
    quavex.encode((signal / 32768).astype(np.float32), tmp_path / "floats32.qvx")
    ints = (tmp_path / "ints.qvx").read_bytes()
    assert (tmp_path / "floats.qvx").read_bytes() == ints
    assert (tmp_path / "floats32.qvx").read_bytes() == ints
    # Non-contiguous views and lists are taken as they are.
    quavex.encode(np.asfortranarray(signal), tmp_path / "fortran.qvx")
    assert (tmp_path / "fortran.qvx").read_bytes() == ints


def test_floats_beyond_full_scale_are_clipped(tmp_path):
    loud = np.full((5000, 2), 4.0)
    quavex.encode(loud, tmp_path / "loud.qvx")
    quavex.encode(np.full((5000, 2), 32767, dtype=np.int16), tmp_path / "full.qvx")
    assert (tmp_path / "loud.qvx").read_bytes() == (tmp_path / "full.qvx").read_bytes()


@pytest.mark.parametrize(
    "array, options, error",
    [
        (np.zeros((100, 2), np.int16), {"quality": 0}, ValueError),
        (np.zeros((100, 2), np.int16), {"quality": 11}, ValueError),
        (np.zeros((100, 2), np.int16), {"version": 3}, ValueError),
        (np.zeros(100, np.int16), {}, ValueError),
        (np.zeros((100, 1), np.int16), {}, ValueError),
        (np.zeros((100, 3), np.int16), {}, ValueError),
        (np.zeros((100, 2), np.int32), {}, TypeError),
        (np.array([[0.0, np.nan]]), {}, ValueError),
        (np.zeros((100, 2), np.int16), {"quality": "5"}, TypeError),
    ],
)
def test_refusals_leave_no_file(tmp_path, array, options, error):
    path = tmp_path / "out.qvx"
    path.write_bytes(b"older")
    with pytest.raises(error):
        quavex.encode(array, path, **options)
    assert path.read_bytes() == b"older"
    assert [p.name for p in tmp_path.iterdir()] == ["out.qvx"]


def test_a_file_that_cannot_be_written(tmp_path, signal):
    with pytest.raises(OSError) as caught:
        quavex.encode(signal, tmp_path / "no such folder" / "out.qvx")
    assert "no such folder" in str(caught.value)
    with pytest.raises(OSError):
        quavex.encode(signal, tmp_path)  # a directory
    assert list(tmp_path.iterdir()) == []
