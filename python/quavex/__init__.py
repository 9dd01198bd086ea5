"""Reads QVX audio streams into NumPy arrays.

    samples, rate = quavex.read("song.qvx")             # int16, shape (n, 2)
    samples, rate = quavex.read(data, dtype="float32")  # from bytes, over 32768
    quavex.info("song.qvx")["durationMs"]
    with quavex.Decoder(open("song.qvx", "rb")) as decoder:
        for frame in decoder: ...

See help(quavex.read), help(quavex.Decoder), help(quavex.info) and
help(quavex.encode).
"""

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
    info,
    read,
)

__all__ = [
    "SAMPLE_RATE",
    "CannotOpenError",
    "Decoder",
    "Error",
    "NotAQvxStreamError",
    "ReadError",
    "UnsupportedHeaderError",
    "encode",
    "info",
    "read",
]
