"""Every error: what cannot be opened, what is no QVX stream, a refused
header, failing file objects, wrong sources; each a quavex.Error with its
reason, or the caller's own exception where it is the caller's."""

import errno
import io

import numpy as np
import pytest

import quavex
from conftest import chords, stream_path


@pytest.fixture(scope="module")
def v7_stream(tmp_path_factory):
    """A short version 7 stream without tags, from the encoder."""
    path = tmp_path_factory.mktemp("v7") / "short.qvx"
    quavex.encode(chords(0.3), path, version=7)
    return path.read_bytes()


def with_band(stream, band):
    """The version 7 header's band field (6 bits in the word after the frame
    count, below the two stereo flags) set to band."""
    data = bytearray(stream)
    data[11] = (data[11] & 0xC0) | band  # the word's top byte, little-endian
    return bytes(data)


OPENERS = [quavex.read, quavex.info, quavex.Decoder]


@pytest.mark.parametrize("open_", OPENERS)
def test_a_missing_file(tmp_path, open_):
    missing = tmp_path / "no such.qvx"
    with pytest.raises(quavex.CannotOpenError) as caught:
        open_(missing)
    error = caught.value
    assert isinstance(error, quavex.Error) and isinstance(error, OSError)
    assert error.errno == errno.ENOENT and error.filename == str(missing)
    assert "No such file" in str(error) and str(missing) in str(error)


@pytest.mark.parametrize("open_", OPENERS)
@pytest.mark.parametrize(
    "data, error, reason",
    [
        (b"", quavex.NotAQvxStreamError, "QVX"),
        (b"RIFF\x24\x00\x00\x00WAVEfmt " + bytes(200), quavex.NotAQvxStreamError, "QVX"),
        (bytes(range(256)) * 40, quavex.NotAQvxStreamError, "QVX"),
    ],
)
def test_what_is_no_qvx_stream(open_, data, error, reason):
    with pytest.raises(error, match=reason):
        open_(data)


@pytest.mark.parametrize("open_", OPENERS)
def test_a_refused_header(open_, v7_stream, tmp_path):
    assert quavex.info(with_band(v7_stream, 31)).stream_version == 7  # the field is where we think
    refused = with_band(v7_stream, 32)
    with pytest.raises(quavex.UnsupportedHeaderError, match="header"):
        open_(refused)
    path = tmp_path / "refused.qvx"
    path.write_bytes(refused)
    with pytest.raises(quavex.UnsupportedHeaderError, match="refused.qvx"):
        open_(path)


class Failing(io.RawIOBase):
    """A file that raises from its reads once it has given a number of bytes,
    or from its seeks after a number of them."""

    def __init__(self, data, fail_after=None, seek_fails_after=None, error=OSError(errno.EIO, "disk on fire")):
        self.inner = io.BytesIO(data)
        self.fail_after = fail_after
        self.given = 0
        self.seeks = 0
        self.seek_fails_after = seek_fails_after
        self.error = error

    def readable(self):
        return True

    def seekable(self):
        return True

    def readinto(self, buffer):
        if self.fail_after is not None and self.given + len(buffer) > self.fail_after:
            raise self.error
        n = self.inner.readinto(buffer)
        self.given += n
        return n

    def seek(self, offset, whence=0):
        self.seeks += 1
        if self.seek_fails_after is not None and self.seeks > self.seek_fails_after:
            raise self.error
        return self.inner.seek(offset, whence)

    def tell(self):
        return self.inner.tell()


@pytest.fixture(scope="module")
def long_bytes(tmp_path_factory):
    """Noise: a stream of some megabytes, which the decoder reads in several
    blocks after the open."""
    path = tmp_path_factory.mktemp("noise") / "noise.qvx"
    rng = np.random.default_rng(7)
    quavex.encode(rng.integers(-20000, 20000, (44100 * 20, 2), dtype=np.int16), path, quality=9)
    data = path.read_bytes()
    assert len(data) > 2_000_000
    return data


def test_a_read_failing_while_decoding_is_an_error_not_a_short_result(long_bytes):
    # The decoder reads ahead in large blocks: fail in the middle.
    with pytest.raises(quavex.ReadError, match="disk on fire") as caught:
        quavex.read(Failing(long_bytes, fail_after=len(long_bytes) // 2))
    assert isinstance(caught.value.__cause__, OSError) and caught.value.__cause__.errno == errno.EIO

    decoder = quavex.Decoder(Failing(long_bytes, fail_after=len(long_bytes) // 2))
    with pytest.raises(quavex.ReadError):
        for _ in decoder:
            pass


def test_a_read_failing_at_the_open(long_bytes):
    with pytest.raises(quavex.ReadError) as caught:
        quavex.info(Failing(long_bytes, fail_after=0))
    assert isinstance(caught.value.__cause__, OSError)


def test_a_seek_failing(long_bytes):
    with pytest.raises(quavex.ReadError):
        quavex.read(Failing(long_bytes, seek_fails_after=2))


def test_an_interrupt_in_a_file_object_stays_an_interrupt(long_bytes):
    with pytest.raises(KeyboardInterrupt):
        quavex.read(Failing(long_bytes, fail_after=len(long_bytes) // 2, error=KeyboardInterrupt()))


class TextRead:
    def read(self, size=-1):
        return "QVX text"


class CountlessReadinto(io.RawIOBase):
    def readable(self):
        return True

    def seekable(self):
        return True

    def seek(self, offset, whence=0):
        return 0

    def tell(self):
        return 0

    def readinto(self, buffer):
        return "many"


@pytest.mark.parametrize(
    "make, error",
    [
        (lambda p: 4.2, TypeError),
        (lambda p: True, TypeError),
        (lambda p: None, TypeError),
        (lambda p: [1, 2, 3], TypeError),
        (lambda p: open(p, "r", encoding="latin-1"), TypeError),
        (lambda p: TextRead(), TypeError),
    ],
)
def test_wrong_sources(make, error):
    source = make(stream_path("s01_v7_ms"))
    with pytest.raises(error):
        quavex.read(source)


def test_a_file_object_answering_nonsense():
    with pytest.raises(quavex.ReadError) as caught:
        quavex.read(CountlessReadinto())
    assert isinstance(caught.value.__cause__, TypeError)


@pytest.mark.parametrize("open_", OPENERS)
def test_a_descriptor_that_is_not_open(open_, tmp_path):
    with open(tmp_path / "closed", "wb") as f:
        closed = f.fileno()
    for descriptor in (closed, -1):
        with pytest.raises(quavex.CannotOpenError) as caught:
            open_(descriptor)
        assert caught.value.errno == errno.EBADF


def test_a_directory(tmp_path):
    with pytest.raises(quavex.CannotOpenError) as caught:
        quavex.read(tmp_path)
    assert caught.value.errno == errno.EISDIR
