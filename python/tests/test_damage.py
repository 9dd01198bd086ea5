"""Damage is not silent: a read that delivers damaged frames or meets an
early end warns as `quavex decode` does, strict=True raises instead, and a
QvxFile tells the end reason and where the damaged frames were."""

import subprocess
import warnings

import numpy as np
import pytest

import quavex
from conftest import stream_path

DAMAGED = ["s13_v7_flipped_bits", "s15_v7_truncated", "s17_v5_damage"]


def tool_warnings(tool, path):
    """The warnings `quavex decode` prints for a file, without its prefix."""
    done = subprocess.run([tool, "decode", str(path), "--raw", "-o", "-"], capture_output=True, check=True)
    return [line.removeprefix("quavex: warning: ") for line in done.stderr.decode().splitlines()]


def warned(call):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    assert all(w.category is quavex.QvxWarning for w in caught)
    return result, [str(w.message) for w in caught]


@pytest.mark.parametrize("name", DAMAGED)
def test_a_whole_read_warns_as_the_tool_does(tool, name):
    path = str(stream_path(name))
    expected = tool_warnings(tool, path)
    assert expected, "the stream is damaged"
    (data, _), messages = warned(lambda: quavex.read(path, dtype="int16"))
    assert messages == expected
    decoded = subprocess.run([tool, "decode", path, "--raw", "-o", "-"], capture_output=True, check=True).stdout
    assert data.tobytes() == decoded

    with pytest.raises(quavex.DamagedStreamError, match="replaced by silence|ends early") as caught:
        quavex.read(path, strict=True)
    assert str(caught.value).startswith(expected[0])


def test_the_warning_names_the_callers_line():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        quavex.read(stream_path("s13_v7_flipped_bits"))
    assert caught and all(w.filename == __file__ for w in caught)


def test_an_intact_stream_reads_without_a_word():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with quavex.QvxFile(stream_path("s11_v7_large"), strict=True) as f:
            assert f.end_reason == "not_ended"
            f.read()
            assert f.end_reason == "all_frames" and f.damaged_frames == []


def frame_positions(decoder):
    """The output positions of the frames a quavex.Decoder flags as damaged."""
    at, damaged = 0, []
    for frame in decoder:
        if not decoder.last_frame_valid:
            damaged.append(at)
        at += len(frame)
    return damaged


@pytest.mark.parametrize("name", DAMAGED)
@pytest.mark.parametrize("blocksize", [None, 1000, 1152, 5000])
def test_the_file_tells_the_damaged_frames_and_the_end(name, blocksize):
    expected = frame_positions(quavex.Decoder(stream_path(name)))
    with quavex.QvxFile(stream_path(name), recover=False) as f:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", quavex.QvxWarning)
            if blocksize is None:
                f.read()
            else:
                for _ in f.blocks(blocksize):
                    pass
        assert f.damaged_frames == expected
        assert f.end_reason == ("past_end_of_data" if name == "s15_v7_truncated" else "all_frames")


def test_an_early_end_is_told_once_and_again_after_a_seek():
    path = stream_path("s15_v7_truncated")
    with quavex.QvxFile(path) as f:
        _, first = warned(lambda: f.read(dtype="int16"))
        _, again = warned(lambda: f.read(10))
        assert [m for m in first if "ends early" in m] and again == []
        f.seek(-100, quavex.SEEK_END)
        _, after_seek = warned(lambda: f.read())
        assert [m for m in after_seek if "ends early" in m]


def test_recovery_is_on_by_default_and_can_be_switched_off():
    path = stream_path("s13_v7_flipped_bits")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quavex.QvxWarning)
        recovered, _ = quavex.read(path, dtype="int16")
        as_a_player, _ = quavex.read(path, dtype="int16", recover=False)
    assert len(recovered) == len(as_a_player) and not np.array_equal(recovered, as_a_player)
    frames = np.concatenate(list(quavex.Decoder(path)))
    assert np.array_equal(as_a_player, frames)
