"""QVX streams through soundfile's calls: read(), blocks(), info() and the
file object QvxFile, with soundfile's arguments, defaults and results on
the decoder's 16-bit PCM (float is int16 / 32768, int32 is int16 << 16)."""

import operator
import os
import warnings

import numpy as np

from . import _report
from ._quavex import StreamReader

SEEK_SET, SEEK_CUR, SEEK_END = os.SEEK_SET, os.SEEK_CUR, os.SEEK_END

_DTYPES = ("float32", "float64", "int16", "int32")
# The texts soundfile's files carry; a QVX stream's come from its ID3v2
# and ID3v1 tags (an empty string where it has none).
TAG_NAMES = ("title", "copyright", "software", "artist", "comment", "date", "album", "license", "tracknumber", "genre")


def _dtype_of(dtype):
    name = np.dtype(dtype).name
    if name not in _DTYPES:
        raise ValueError(f"dtype must be one of {sorted(_DTYPES)!r} and not {dtype!r}")
    return name


def _check_mode(mode):
    if not isinstance(mode, str):
        raise TypeError(f"Invalid mode: {mode!r}")
    if set(mode).difference("xrwb+") or len(mode) > len(set(mode)):
        raise ValueError(f"Invalid mode: {mode!r}")
    if len(set(mode) & set("xrw")) != 1:
        raise ValueError("mode must contain exactly one of 'xrw'")
    if set(mode) & set("xw+"):
        raise ValueError(f"QVX streams are read only: mode {mode!r} is not 'r'")


class QvxFile:
    """QvxFile(file, mode='r', samplerate=None, channels=None, subtype=None,
    endian=None, format=None, closefd=True, threads=None, recover=True,
    strict=False)

    A QVX stream opened for reading, as soundfile.SoundFile opens a sound
    file: samplerate, channels and frames (stereo pairs: the exact length
    of a full decoding), seek() and tell() in frames, read() and blocks().
    A context manager.

    file is a path (str, bytes or os.PathLike), a file descriptor (int;
    closed by close() when closefd), a bytes-like object or a binary file
    object (read from its start; one that cannot seek is read whole first).
    samplerate, channels, subtype, endian and format are for raw files in
    soundfile: here they must be None.

    threads: the threads decoding the stream (None: the calling thread
    alone; 0: every processor the process may use; the same samples for
    any count; a file object is read on the calling thread). recover:
    recovery mode, as `quavex decode` decodes by default (a damaged frame
    costs itself, not the rest of the stream); False decodes as a player
    does. A read that delivers damaged frames (silence) or meets an early
    end gives a QvxWarning; strict=True raises DamagedStreamError instead.
    end_reason and damaged_frames tell what happened.

    seek() is exact: the samples after it are those a decoding from the
    start holds there. The first far seek walks the stream and keeps an
    index, after which a seek takes about a millisecond.
    """

    def __init__(self, file, mode="r", samplerate=None, channels=None, subtype=None, endian=None, format=None,
                 closefd=True, *, threads=None, recover=True, strict=False):
        file = file.__fspath__() if hasattr(file, "__fspath__") else file
        self._name = file
        if mode is None:
            mode = getattr(file, "mode", None)
        _check_mode(mode)
        self._mode = mode
        if any(arg is not None for arg in (samplerate, channels, format, subtype, endian)):
            raise TypeError("Not allowed for QVX streams: samplerate, channels, format, subtype, endian")
        self._strict = bool(strict)
        self._damaged = set()
        self._last_damaged = None  # the last damaged frame read, until a seek
        self._end_told = False
        self._reader = StreamReader(file, threads, bool(recover))
        self._descriptor = file if isinstance(file, int) and not isinstance(file, bool) and closefd else None
        self._tags = _tags_of(self._reader)

    # ---- what soundfile's SoundFile tells ------------------------------

    name = property(lambda self: self._name, doc="The file as given (a path, descriptor or object).")
    mode = property(lambda self: self._mode, doc="The open mode: 'r'.")
    samplerate = property(lambda self: _report.SAMPLE_RATE, doc="44100.")
    channels = property(lambda self: 2, doc="2: left and right.")
    format = property(lambda self: "QVX", doc="The major format: 'QVX'.")
    format_info = property(lambda self: "QVX subband audio", doc="A description of the format.")
    subtype = property(lambda self: f"VERSION_{self._version()}", doc="The stream version: 'VERSION_7'.")
    subtype_info = property(lambda self: f"QVX stream version {self._version()}", doc="A description of the subtype.")
    endian = property(lambda self: "FILE", doc="'FILE': the format fixes it.")
    sections = property(lambda self: 1, doc="1.")

    @property
    def frames(self):
        """Stereo pairs a full decoding delivers (measured once by parsing the
        stream, several times faster than decoding it)."""
        self._check_if_closed()
        return self._reader.sample_count()

    @property
    def closed(self):
        return self._reader.closed

    @property
    def extra_info(self):
        """The stream's facts as the host plug-in's file check gives them."""
        self._check_if_closed()
        return self._reader.info_text()

    @property
    def end_reason(self):
        """Why the output ended: 'not_ended' while it delivers, 'all_frames'
        when every frame was delivered; 'damaged_run', 'past_end_of_data',
        'read_failed' or 'nothing_intact_after_damage' when the stream ended
        before the header's last frame."""
        self._check_if_closed()
        return self._reader.end_reason()

    @property
    def damaged_frames(self):
        """The output positions of the damaged frames reads delivered (as
        silence), in order: a frame's first sample, or the position a read
        began inside it."""
        return sorted(self._damaged)

    @property
    def threads(self):
        self._check_if_closed()
        return self._reader.threads()

    def __getattr__(self, name):
        if name in TAG_NAMES:
            self._check_if_closed()
            return self._tags.get(name, "")
        raise AttributeError(f"'QvxFile' object has no attribute {name!r}")

    @property
    def tag_problems(self):
        """Sentences for the tags that could not be read (the audio is not
        affected)."""
        self._check_if_closed()
        return self._reader.tag_problems()

    def copy_metadata(self):
        """The tag texts the stream has, as a dict."""
        self._check_if_closed()
        return dict(self._tags)

    def __repr__(self):
        return (f"QvxFile({self.name!r}, mode={self.mode!r}, samplerate={self.samplerate}, channels={self.channels}, "
                f"format={self.format!r}, subtype={self.subtype!r}, endian={self.endian!r})")

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.close()

    def __del__(self):
        if "_reader" in self.__dict__:
            self.close()

    def __len__(self):
        return self.frames

    def __bool__(self):
        return True

    def seekable(self):
        """True: every source is read at any position."""
        return True

    def close(self):
        """Closes the stream (and the descriptor given, with closefd). Safe to call again."""
        if not self._reader.closed:
            self._reader.close()
            if self._descriptor is not None:
                os.close(self._descriptor)
                self._descriptor = None

    # ---- positions -----------------------------------------------------

    def seek(self, frames, whence=SEEK_SET):
        """Moves to a sample position: frames from the start (SEEK_SET), from
        the position (SEEK_CUR) or from the end (SEEK_END, a negative count).
        Returns the new position. A position before the start or past the end
        raises SeekError (a RuntimeError, as in soundfile), and the position
        stays."""
        self._check_if_closed()
        frames = operator.index(frames)
        if whence == SEEK_SET:
            target = frames
        elif whence == SEEK_CUR:
            target = self._reader.tell() + frames
        elif whence == SEEK_END:
            target = self.frames + frames
        else:
            raise ValueError(f"whence must be SEEK_SET, SEEK_CUR or SEEK_END, not {whence!r}")
        if target < 0 or target > self.frames:
            raise _report.SeekError(f"cannot seek to {target}: the stream holds {self.frames} frames")
        if target != self._reader.tell():
            self._end_told = False
            self._last_damaged = None
        return self._reader.seek(target)

    def tell(self):
        """The position of the next sample read, in frames (stereo pairs)."""
        self._check_if_closed()
        return self._reader.tell()

    # ---- reading -------------------------------------------------------

    def read(self, frames=-1, dtype="float64", always_2d=False, fill_value=None, out=None):
        """Reads frames (stereo pairs) from the position into an array of
        shape (frames, 2): all the rest when frames < 0. dtype is 'float64',
        'float32' (the PCM / 32768), 'int32' (the PCM << 16) or 'int16' (the
        decoder's PCM). Fewer frames are left than asked: a shorter array,
        or with fill_value the rest of it filled with that value. out: an
        array of shape (n, 2) filled in place (its dtype and length are used,
        dtype and always_2d ignored), returned, or a view of the part read.
        always_2d changes nothing: the array is always two-dimensional."""
        if out is None:
            frames = self._check_frames(operator.index(frames), fill_value)
            out = np.empty((frames, self.channels), _dtype_of(dtype), order="C")
        else:
            frames = operator.index(frames)
            if frames < 0 or frames > len(out):
                frames = len(out)
        frames = self._read_into(out, frames)
        if len(out) > frames:
            if fill_value is None:
                out = out[:frames]
            else:
                out[frames:] = fill_value
        return out

    def buffer_read(self, frames=-1, dtype=None):
        """The next frames (all the rest when frames < 0) as a buffer of
        interleaved samples of dtype ('float64', 'float32', 'int32' or
        'int16', required), as soundfile's buffer_read gives them."""
        name = self._buffer_dtype(dtype)
        data = self.read(self._check_frames(operator.index(frames), None), name)
        return memoryview(data).cast("B")

    def buffer_read_into(self, buffer, dtype):
        """Reads as many frames as the writable buffer holds of dtype into it;
        returns the frames read (fewer at the end)."""
        name = self._buffer_dtype(dtype)
        view = memoryview(buffer).cast("B")
        frame_bytes = self.channels * np.dtype(name).itemsize
        frames, remainder = divmod(len(view), frame_bytes)
        if remainder:
            raise ValueError("Data size must be a multiple of frame size")
        out = np.frombuffer(view, dtype=name).reshape(frames, self.channels)
        return self._read_into(out, frames)

    @staticmethod
    def _buffer_dtype(dtype):
        if not isinstance(dtype, str) or dtype not in _DTYPES:
            raise ValueError(f"dtype must be one of {sorted(_DTYPES)!r} and not {dtype!r}")
        return dtype

    def blocks(self, blocksize=None, overlap=0, frames=-1, dtype="float64", always_2d=False, fill_value=None, out=None):
        """Yields blocks of blocksize frames from the position on (or blocks
        filling out, given instead), each starting overlap frames before the
        last one's end, until the end or frames are read; the last block is
        shorter, or filled with fill_value. Arguments as for read()."""
        if out is None:
            if blocksize is None:
                raise TypeError("One of {blocksize, out} must be specified")
            out = np.empty((blocksize, self.channels), _dtype_of(dtype), order="C")
            copy_out = True
        else:
            if blocksize is not None:
                raise TypeError("Only one of {blocksize, out} may be specified")
            blocksize = len(out)
            copy_out = False

        overlap_memory = None
        frames = self._check_frames(operator.index(frames), fill_value)
        while frames > 0:
            if overlap_memory is None:
                output_offset = 0
            else:
                output_offset = len(overlap_memory)
                out[:output_offset] = overlap_memory
            toread = min(blocksize - output_offset, frames)
            self.read(toread, dtype, always_2d, fill_value, out[output_offset:])
            if overlap:
                if overlap_memory is None:
                    overlap_memory = np.copy(out[-overlap:])
                else:
                    overlap_memory[:] = out[-overlap:]
            if blocksize > frames + overlap and fill_value is None:
                block = out[: frames + overlap]
            else:
                block = out
            yield np.copy(block) if copy_out else block
            frames -= toread

    def _check_if_closed(self):
        if self._reader.closed:
            raise RuntimeError("I/O operation on closed file")

    def _check_frames(self, frames, fill_value):
        """frames, at most those left (unless a fill_value pads the rest)."""
        remaining = self.frames - self.tell()
        if frames < 0 or (frames > remaining and fill_value is None):
            frames = remaining
        return frames

    def _prepare_read(self, start, stop, frames):
        """Seeks to start and gives the frames to read (negative start and
        stop count from the end, as slices do)."""
        if frames >= 0 and stop is not None:
            raise TypeError("Only one of {frames, stop} may be used")
        start, stop, _ = slice(start, stop).indices(self.frames)
        if stop < start:
            stop = start
        if frames < 0:
            frames = stop - start
        self.seek(start, SEEK_SET)
        return frames

    def _read_into(self, out, frames):
        if not isinstance(out, np.ndarray) or out.ndim != 2 or out.shape[1] != self.channels:
            raise ValueError(f"Invalid shape: {getattr(out, 'shape', None)!r}")
        if not out.flags.c_contiguous:
            raise ValueError("Data must be C-contiguous")
        _dtype_of(out.dtype)
        self._check_if_closed()
        begin = self._reader.tell()
        got, damaged, reason = self._reader.readinto(out[:frames])
        if damaged:
            self._note_damage(begin, damaged)
        if reason in _report.EARLY_ENDS and not self._end_told:
            self._end_told = True
            self._tell(_report.early_end_text(self._label(), reason, self._reader.tell(), self._reader.codec_frames()))
        return got

    def _note_damage(self, begin, damaged):
        # A read names a frame begun before it by the read's start: a frame
        # the last read began is known by its own start.
        last = self._last_damaged
        fresh = damaged
        if last is not None and damaged[0] == begin and last < begin < last + _report.SAMPLES_PER_FRAME:
            fresh = damaged[1:]
        self._damaged.update(fresh)
        if fresh:
            self._last_damaged = fresh[-1]
        self._tell(_report.damage_text(self._label(), damaged))

    def _tell(self, text):
        if self._strict:
            raise _report.DamagedStreamError(text + " (strict)")
        warnings.warn(text, _report.QvxWarning, stacklevel=_report.caller_stacklevel())

    def _label(self):
        name = self._name
        if isinstance(name, bytes):
            return os.fsdecode(name)
        if isinstance(name, str):
            return name
        if isinstance(name, int):
            return f"file descriptor {name}"
        return "the stream"

    def _version(self):
        self._check_if_closed()
        return self._reader.stream_version()

    def _facts(self):
        self._check_if_closed()
        return self._reader.facts()


def _tags_of(reader):
    tags = getattr(reader, "tags", None)
    return {k: v for k, v in tags().items() if v} if tags is not None else {}


def read(file, frames=-1, start=0, stop=None, dtype="float64", always_2d=False, fill_value=None, out=None,
         samplerate=None, channels=None, format=None, subtype=None, endian=None, closefd=True, *,
         threads=None, recover=True, strict=False):
    """read(file, frames=-1, start=0, stop=None, dtype='float64', always_2d=False, fill_value=None, out=None, samplerate=None, channels=None, format=None, subtype=None, endian=None, closefd=True, threads=None, recover=True, strict=False)

    A QVX stream's samples as a NumPy array of shape (frames, 2), with the
    sample rate: (data, 44100), as soundfile.read gives a sound file's.

    start and stop are sample positions (stereo pairs, negative ones from
    the end), or frames the count to read from start (not both frames and
    stop); the samples are those a full decoding holds there. dtype,
    fill_value and out are as for QvxFile.read(); the rest as for QvxFile.
    The array of a whole stream is allocated once, at its exact length.
    """
    with QvxFile(file, "r", samplerate, channels, subtype, endian, format, closefd,
                 threads=threads, recover=recover, strict=strict) as f:
        frames = f._prepare_read(start, stop, frames)
        data = f.read(frames, dtype, always_2d, fill_value, out)
    return data, f.samplerate


def blocks(file, blocksize=None, overlap=0, frames=-1, start=0, stop=None, dtype="float64", always_2d=False,
           fill_value=None, out=None, samplerate=None, channels=None, format=None, subtype=None, endian=None,
           closefd=True, *, threads=None, recover=True, strict=False):
    """blocks(file, blocksize=None, overlap=0, frames=-1, start=0, stop=None, dtype='float64', always_2d=False, fill_value=None, out=None, samplerate=None, channels=None, format=None, subtype=None, endian=None, closefd=True, threads=None, recover=True, strict=False)

    A generator of the stream's samples in blocks, as soundfile.blocks:
    start, stop and frames as for read(), the blocks as QvxFile.blocks().
    """
    with QvxFile(file, "r", samplerate, channels, subtype, endian, format, closefd,
                 threads=threads, recover=recover, strict=strict) as f:
        frames = f._prepare_read(start, stop, frames)
        yield from f.blocks(blocksize, overlap, frames, dtype, always_2d, fill_value, out)


class QvxInfo:
    """What quavex.info() tells: soundfile's fields (samplerate, channels,
    frames, duration, format, subtype, endian, format_info, subtype_info,
    sections, extra_info, name), the stream's facts in snake_case, and its
    tag texts. as_dict() gives the fields of `quavex info --json`."""

    def __init__(self, file, verbose=False, *, threads=None, recover=True):
        self.verbose = verbose
        with QvxFile(file, threads=threads, recover=recover) as f:
            facts = f._facts()
            self.name = f.name
            self.samplerate = f.samplerate
            self.channels = f.channels
            self.frames = f.frames
            self.duration = float(self.frames) / f.samplerate
            self.format = f.format
            self.subtype = f.subtype
            self.endian = f.endian
            self.format_info = f.format_info
            self.subtype_info = f.subtype_info
            self.sections = f.sections
            self.extra_info = f.extra_info
            tags = f.copy_metadata()
        self._facts = facts
        self.file = facts["file"]
        self.stream_version = facts["streamVersion"]
        self.profile = facts["profile"]
        self.profile_number = facts["profileNumber"]
        self.bitrate_kbps = facts["bitrateKbps"]
        self.bitrate_mode = facts["bitrateMode"]
        self.codec_frames = facts["frames"]
        self.duration_ms = facts["durationMs"]
        self.samples = facts["samples"]
        self.stereo_mode = facts["stereoMode"]
        self.mid_side_stereo = facts["midSideStereo"]
        self.intensity_stereo = facts["intensityStereo"]
        self.id3v2 = facts["id3v2"]
        self.id3v2_bytes = facts["id3v2Bytes"]
        self.id3v1 = facts["id3v1"]
        self.id3v1_bytes = facts["id3v1Bytes"]
        self.stream_bytes = facts["streamBytes"]
        self.summary = facts["summary"]
        self.tag_problems = list(facts["tagProblems"])
        for name in TAG_NAMES:
            setattr(self, name, tags.get(name, ""))

    def as_dict(self):
        """The fields of `quavex info --json` (file is None for other sources than paths)."""
        facts = dict(self._facts)
        facts["tags"], facts["tagProblems"] = dict(facts["tags"]), list(facts["tagProblems"])
        return facts

    @property
    def _duration_str(self):
        hours, rest = divmod(self.duration, 3600)
        minutes, seconds = divmod(rest, 60)
        if hours >= 1:
            return "{0:.0g}:{1:02.0g}:{2:05.3f} h".format(hours, minutes, seconds)
        if minutes >= 1:
            return "{0:02.0g}:{1:05.3f} min".format(minutes, seconds)
        if seconds <= 1:
            return "{0:d} samples".format(self.frames)
        return "{0:.3f} s".format(seconds)

    def __repr__(self):
        text = "\n".join([
            f"{self.name}",
            f"samplerate: {self.samplerate} Hz",
            f"channels: {self.channels}",
            f"duration: {self._duration_str}",
            f"format: {self.format_info} [{self.format}]",
            f"subtype: {self.subtype_info} [{self.subtype}]",
        ])
        if self.verbose:
            extra = ("\n" + " " * 4).join(self.extra_info.split("\n"))
            text += "\n".join(["\nendian: " + self.endian, f"sections: {self.sections}", f"frames: {self.frames}",
                               'extra_info: """', f'    {extra}"""'])
        return text


def info(file, verbose=False, *, threads=None, recover=True):
    """info(file, verbose=False, threads=None, recover=True)

    A QvxInfo: soundfile's fields (frames is the exact length of a full
    decoding in recovery mode, as `quavex info` counts it), the stream's
    facts in snake_case, its tag texts, and as_dict() with the fields of
    `quavex info --json`.
    """
    return QvxInfo(file, verbose, threads=threads, recover=recover)
