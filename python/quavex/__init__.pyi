# Types of the quavex package, for editors and type checkers. The
# docstrings are in the extension: help(quavex.read) and so on.
import os
from types import TracebackType
from typing import Any, Dict, Iterator, List, Literal, Optional, Protocol, Tuple, Type, TypedDict, Union

import numpy as np
import numpy.typing as npt

__version__: str
SAMPLE_RATE: int

class _BinaryReader(Protocol):
    def read(self, size: int = ..., /) -> bytes: ...

Source = Union[str, os.PathLike[str], os.PathLike[bytes], bytes, bytearray, memoryview, _BinaryReader]
DType = Union[Literal["int16", "float32"], Type[np.int16], Type[np.float32], np.dtype[Any]]

class StreamFacts(TypedDict):
    file: Optional[str]
    streamVersion: int
    profile: str
    profileNumber: Optional[int]
    bitrateKbps: float
    bitrateMode: Literal["CBR", "VBR"]
    sampleRate: int
    channels: int
    frames: int
    durationMs: int
    samples: int
    stereoMode: str
    midSideStereo: bool
    intensityStereo: bool
    id3v2: bool
    id3v2Bytes: int
    id3v1: bool
    id3v1Bytes: int
    streamBytes: int
    summary: str
    tags: Dict[str, str]
    tagProblems: List[str]

class Error(Exception): ...
class CannotOpenError(Error, OSError): ...
class NotAQvxStreamError(Error): ...
class UnsupportedHeaderError(Error): ...
class ReadError(Error, OSError): ...

def read(
    source: Source,
    start: Optional[int] = None,
    stop: Optional[int] = None,
    dtype: DType = "int16",
    threads: Optional[int] = None,
) -> Tuple[npt.NDArray[Any], int]: ...
def info(source: Source) -> StreamFacts: ...
def encode(
    array: npt.ArrayLike,
    path: Union[str, os.PathLike[str], os.PathLike[bytes]],
    quality: int = 5,
    version: int = 7,
) -> None: ...

class Decoder(Iterator[npt.NDArray[Any]]):
    def __init__(self, source: Source, dtype: DType = "int16", threads: Optional[int] = None) -> None: ...
    def __iter__(self) -> "Decoder": ...
    def __next__(self) -> npt.NDArray[Any]: ...
    def seek(self, seconds: float) -> float: ...
    def tell(self) -> float: ...
    @property
    def info(self) -> StreamFacts: ...
    @property
    def last_frame_valid(self) -> bool: ...
    @property
    def closed(self) -> bool: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Decoder": ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> Literal[False]: ...
