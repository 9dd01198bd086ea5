"""quavex.Decoder: frames in order, damaged frames, exact seeks in any
order, and its life as a context manager."""

import os
import random
import threading

import numpy as np
import pytest

import quavex
from conftest import expected_pcm, stream_path


@pytest.mark.parametrize("name", ["s01_v7_ms", "s09_v6_blocks", "s15_v7_truncated"])
def test_frames_joined_are_the_full_decoding(name):
    with quavex.Decoder(stream_path(name)) as decoder:
        frames = list(decoder)
        assert decoder.tell() == len(expected_pcm(name)) / 44100
    assert [len(f) for f in frames[:2]] == [671, 1152]
    assert all(len(f) == 1152 for f in frames[1:])
    assert all(f.dtype == np.int16 and f.shape[1] == 2 for f in frames)
    assert np.array_equal(np.concatenate(frames), expected_pcm(name))


def test_float32_frames_are_the_int16_ones_over_32768():
    ints = list(quavex.Decoder(stream_path("s03_v7_intensity")))
    floats = list(quavex.Decoder(stream_path("s03_v7_intensity"), dtype="float32"))
    assert len(ints) == len(floats)
    for i, f in zip(ints, floats):
        assert f.dtype == np.float32 and np.array_equal(f, i.astype(np.float32) / 32768)


@pytest.mark.parametrize("name", ["s13_v7_flipped_bits", "s17_v5_damage"])
def test_damaged_frames_are_flagged_and_silent(name):
    flags = []
    with quavex.Decoder(stream_path(name)) as decoder:
        for frame in decoder:
            flags.append((decoder.last_frame_valid, frame))
    damaged = [frame for valid, frame in flags if not valid]
    assert damaged, "the stream has damaged frames"
    assert len(damaged) < len(flags)
    assert all(len(f) == 1152 and not f.any() for f in damaged)


def test_an_intact_stream_has_no_damaged_frame():
    with quavex.Decoder(stream_path("s11_v7_large")) as decoder:
        assert decoder.last_frame_valid
        for _ in decoder:
            assert decoder.last_frame_valid


@pytest.mark.parametrize("name", ["s01_v7_ms", "s09_v6_blocks", "s14_v6_count_excess", "s17_v5_damage"])
def test_seeks_in_any_order_land_on_the_samples_of_a_full_decoding(name):
    full = expected_pcm(name)
    seed = random.randrange(1 << 30)
    rng = random.Random(seed)
    times = [0.0, 0.5 / 44100, 671 / 44100, 1823 / 44100, 0.9, 0.2, len(full) / 44100 - 0.001, 0.91]
    times += [rng.uniform(0, len(full) / 44100) for _ in range(12)]
    with quavex.Decoder(stream_path(name)) as decoder:
        for seconds in times:
            reached = decoder.seek(seconds)
            sample = min(round(seconds * 44100), len(full))  # past the end: the end
            assert reached == decoder.tell() == sample / 44100, (seed, seconds)
            got = []
            for frame in decoder:  # a frame or two, or to the end
                got.append(frame)
                if sum(map(len, got)) > 1500:
                    break
            got = np.concatenate(got) if got else np.zeros((0, 2), np.int16)
            assert np.array_equal(got, full[sample : sample + len(got)]), (seed, seconds)
            assert len(got) > 1500 or sample + len(got) == len(full), (seed, seconds)


def test_seeks_at_and_past_the_end_end_the_iteration():
    full = expected_pcm("s01_v7_ms")
    with quavex.Decoder(stream_path("s01_v7_ms")) as decoder:
        for seconds in (len(full) / 44100, 3600.0, 1e300):
            assert decoder.seek(seconds) == len(full) / 44100
            assert list(decoder) == []
        decoder.seek(0)
        assert np.array_equal(np.concatenate(list(decoder)), full)
        for bad in (-1.0, float("nan"), float("inf")):
            with pytest.raises(ValueError):
                decoder.seek(bad)


def test_a_far_seek_in_a_long_stream(long_stream):
    full, _ = quavex.read(long_stream, dtype="int16")
    with quavex.Decoder(long_stream) as decoder:
        for seconds in (100.0, 3.25, 119.5):
            decoder.seek(seconds)
            frame = next(decoder)
            start = round(seconds * 44100)
            assert np.array_equal(frame, full[start : start + len(frame)])


def test_closing(tmp_path):
    decoder = quavex.Decoder(open(stream_path("s01_v7_ms"), "rb"))
    info = decoder.info
    with decoder:
        next(decoder)
    assert decoder.closed
    assert decoder.info == info == {**quavex.info(stream_path("s01_v7_ms")).as_dict(), "file": None}
    for call in (lambda: next(decoder), lambda: decoder.seek(1.0), decoder.tell, lambda: decoder.last_frame_valid):
        with pytest.raises(ValueError, match="closed"):
            call()
    decoder.close()  # again: nothing happens

    # The info is a copy: changing it changes nothing for the next reader.
    decoder = quavex.Decoder(stream_path("s01_v7_ms"))
    decoder.info["frames"] = 0
    assert decoder.info["frames"] == 47


def test_a_seek_back_reads_the_file_opened_even_when_its_name_was_given_to_another(tmp_path):
    path = tmp_path / "song.qvx"
    path.write_bytes(stream_path("s01_v7_ms").read_bytes())
    with quavex.Decoder(path) as decoder:
        next(decoder)
        other = tmp_path / "other.qvx"
        other.write_bytes(stream_path("s03_v7_intensity").read_bytes())
        os.replace(other, path)
        decoder.seek(0)
        assert np.array_equal(np.concatenate(list(decoder)), expected_pcm("s01_v7_ms"))


def test_a_path_naming_a_pipe_is_read_whole(tmp_path):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    data = stream_path("s09_v6_blocks").read_bytes()

    def write():
        with open(fifo, "wb") as f:
            f.write(data)

    writer = threading.Thread(target=write)
    writer.start()
    samples, _ = quavex.read(fifo, start=3000, dtype="int16")
    writer.join()
    assert np.array_equal(samples, expected_pcm("s09_v6_blocks")[3000:])


def test_the_caller_may_use_the_file_object_between_frames():
    full = expected_pcm("s11_v7_large")
    with open(stream_path("s11_v7_large"), "rb") as f:
        decoder = quavex.Decoder(f)
        frames = []
        for frame in decoder:
            frames.append(frame)
            f.seek(len(frames) * 777)
            f.read(100)
        assert np.array_equal(np.concatenate(frames), full)
