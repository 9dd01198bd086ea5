"""What a read says about damage: the warning class, the strict mode's
error, and the texts, worded as `quavex decode` words its warnings."""

import os

from . import _quavex
from ._quavex import Error

SAMPLE_RATE = _quavex.SAMPLE_RATE
SAMPLES_PER_FRAME = 1152

# End reasons that mean audio was lost at the end.
EARLY_ENDS = {"damaged_run", "past_end_of_data", "read_failed", "nothing_intact_after_damage"}


class QvxWarning(UserWarning):
    """A read delivered damaged frames (as silence), or the stream ended
    before the header's last frame."""


class SeekError(Error, RuntimeError, ValueError):
    """A seek before the start or past the end of the stream (a
    RuntimeError, as soundfile raises, and a ValueError)."""


class DamagedStreamError(Error):
    """strict=True: a read met a damaged frame or an early end."""


def damage_text(name, damaged):
    """The damaged frames a read delivered, by their output positions, as
    the tool's warning words them."""
    return f"{name}: " + _quavex.damage_text(list(damaged))


def early_end_text(name, reason, end, codec_frames):
    """Where and why the stream ended before the header's last frame."""
    return f"{name}: " + _quavex.early_end_text(reason, end, codec_frames)


_HERE = os.path.dirname(os.path.abspath(__file__))


def caller_stacklevel():
    """The stack level of the first frame outside this package, for
    warnings.warn called from inside it: the warning names the caller's line."""
    import sys

    frame, level = sys._getframe(1), 1
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == _HERE:
        frame, level = frame.f_back, level + 1
    return level
