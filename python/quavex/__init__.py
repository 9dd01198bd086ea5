"""Reads QVX audio streams into NumPy arrays, with soundfile's calls.

    data, samplerate = quavex.read("song.qvx")                   # float64, shape (n, 2)
    data, _ = quavex.read("song.qvx", start=44100, stop=88200, dtype="int16")
    for block in quavex.blocks("song.qvx", blocksize=4096): ...
    with quavex.QvxFile("song.qvx") as f:
        f.frames, f.seek(44100 * 90), f.read(1024), f.tell()
    quavex.info("song.qvx").duration

Code written for soundfile reads QVX streams by changing the import. The
frame-by-frame quavex.Decoder and the test encoder quavex.encode() are
there too. See help(quavex.QvxFile), help(quavex.read), help(quavex.info).
"""

from ._file import SEEK_CUR, SEEK_END, SEEK_SET, QvxFile, QvxInfo, blocks, info, read
from ._quavex import (
    SAMPLE_RATE,
    CannotOpenError,
    Decoder,
    Error,
    NotAQvxStreamError,
    ReadError,
    UnsupportedHeaderError,
    __version__,
    encode,
)
from ._report import DamagedStreamError, QvxWarning, SeekError

__all__ = [
    "SAMPLE_RATE",
    "SEEK_CUR",
    "SEEK_END",
    "SEEK_SET",
    "CannotOpenError",
    "DamagedStreamError",
    "Decoder",
    "Error",
    "NotAQvxStreamError",
    "QvxFile",
    "QvxInfo",
    "QvxWarning",
    "ReadError",
    "SeekError",
    "UnsupportedHeaderError",
    "blocks",
    "encode",
    "info",
    "read",
]
