# Types of the quavex package, for editors and type checkers. The
# docstrings are in the package: help(quavex.read) and so on.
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

SEEK_SET: int
SEEK_CUR: int
SEEK_END: int

class QvxWarning(UserWarning): ...
class DamagedStreamError(Error): ...
class SeekError(Error, RuntimeError, ValueError): ...

File = Union[Source, int]
SampleType = Union[Literal["float64", "float32", "int32", "int16"], Type[np.float64], Type[np.float32], Type[np.int32], Type[np.int16], np.dtype[Any]]
EndReason = Literal["not_ended", "all_frames", "damaged_run", "past_end_of_data", "read_failed", "nothing_intact_after_damage"]

def read(
    file: File,
    frames: int = ...,
    start: int = ...,
    stop: Optional[int] = ...,
    dtype: SampleType = ...,
    always_2d: bool = ...,
    fill_value: Optional[float] = ...,
    out: Optional[npt.NDArray[Any]] = ...,
    samplerate: None = ...,
    channels: None = ...,
    format: None = ...,
    subtype: None = ...,
    endian: None = ...,
    closefd: bool = ...,
    *,
    threads: Optional[int] = ...,
    recover: bool = ...,
    strict: bool = ...,
) -> Tuple[npt.NDArray[Any], int]: ...
def blocks(
    file: File,
    blocksize: Optional[int] = ...,
    overlap: int = ...,
    frames: int = ...,
    start: int = ...,
    stop: Optional[int] = ...,
    dtype: SampleType = ...,
    always_2d: bool = ...,
    fill_value: Optional[float] = ...,
    out: Optional[npt.NDArray[Any]] = ...,
    samplerate: None = ...,
    channels: None = ...,
    format: None = ...,
    subtype: None = ...,
    endian: None = ...,
    closefd: bool = ...,
    *,
    threads: Optional[int] = ...,
    recover: bool = ...,
    strict: bool = ...,
) -> Iterator[npt.NDArray[Any]]: ...
def info(file: File, verbose: bool = ..., *, threads: Optional[int] = ..., recover: bool = ...) -> "QvxInfo": ...

class QvxInfo:
    name: Any
    samplerate: int
    channels: int
    frames: int
    duration: float
    format: str
    subtype: str
    endian: str
    format_info: str
    subtype_info: str
    sections: int
    extra_info: str
    verbose: bool
    file: Optional[str]
    stream_version: int
    profile: str
    profile_number: Optional[int]
    bitrate_kbps: float
    bitrate_mode: Literal["CBR", "VBR"]
    codec_frames: int
    duration_ms: int
    samples: int
    stereo_mode: str
    mid_side_stereo: bool
    intensity_stereo: bool
    id3v2: bool
    id3v2_bytes: int
    id3v1: bool
    id3v1_bytes: int
    stream_bytes: int
    summary: str
    tag_problems: list[str]
    title: str
    copyright: str
    software: str
    artist: str
    comment: str
    date: str
    album: str
    license: str
    tracknumber: str
    genre: str
    def as_dict(self) -> StreamFacts: ...

class QvxFile:
    title: str
    copyright: str
    software: str
    artist: str
    comment: str
    date: str
    album: str
    license: str
    tracknumber: str
    genre: str
    def __init__(
        self,
        file: File,
        mode: Optional[str] = ...,
        samplerate: None = ...,
        channels: None = ...,
        subtype: None = ...,
        endian: None = ...,
        format: None = ...,
        closefd: bool = ...,
        *,
        threads: Optional[int] = ...,
        recover: bool = ...,
        strict: bool = ...,
    ) -> None: ...
    @property
    def name(self) -> Any: ...
    @property
    def mode(self) -> str: ...
    @property
    def samplerate(self) -> int: ...
    @property
    def channels(self) -> int: ...
    @property
    def frames(self) -> int: ...
    @property
    def format(self) -> str: ...
    @property
    def format_info(self) -> str: ...
    @property
    def subtype(self) -> str: ...
    @property
    def subtype_info(self) -> str: ...
    @property
    def endian(self) -> str: ...
    @property
    def sections(self) -> int: ...
    @property
    def extra_info(self) -> str: ...
    @property
    def closed(self) -> bool: ...
    @property
    def end_reason(self) -> EndReason: ...
    @property
    def damaged_frames(self) -> list[int]: ...
    @property
    def threads(self) -> int: ...
    @property
    def tag_problems(self) -> list[str]: ...
    def seekable(self) -> bool: ...
    def seek(self, frames: int, whence: int = ...) -> int: ...
    def tell(self) -> int: ...
    def read(
        self,
        frames: int = ...,
        dtype: SampleType = ...,
        always_2d: bool = ...,
        fill_value: Optional[float] = ...,
        out: Optional[npt.NDArray[Any]] = ...,
    ) -> npt.NDArray[Any]: ...
    def blocks(
        self,
        blocksize: Optional[int] = ...,
        overlap: int = ...,
        frames: int = ...,
        dtype: SampleType = ...,
        always_2d: bool = ...,
        fill_value: Optional[float] = ...,
        out: Optional[npt.NDArray[Any]] = ...,
    ) -> Iterator[npt.NDArray[Any]]: ...
    def buffer_read(self, frames: int = ..., dtype: Optional[str] = ...) -> memoryview: ...
    def buffer_read_into(self, buffer: Any, dtype: str) -> int: ...
    def copy_metadata(self) -> dict[str, str]: ...
    def close(self) -> None: ...
    def __len__(self) -> int: ...
    def __enter__(self) -> "QvxFile": ...
    def __exit__(self, *args: Any) -> None: ...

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
