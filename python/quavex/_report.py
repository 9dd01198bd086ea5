"""What a read says about damage: the warning class, the strict mode's
error, and the texts, worded as `quavex decode` words its warnings."""

import os

from ._quavex import Error

SAMPLE_RATE = 44100
SAMPLES_PER_FRAME = 1152
# The filterbank's start-up: the first frame delivers 1152 - 481 pairs.
FIRST_FRAME_PAIRS = SAMPLES_PER_FRAME - 481
LISTED_PLACES = 10

# End reasons that mean audio was lost at the end, with the tool's cause.
EARLY_ENDS = {
    "damaged_run": "after 101 damaged frames in a row",
    "past_end_of_data": "the frame lengths lead past the end of the data",
    "read_failed": "the file could not be read further",
    "nothing_intact_after_damage": "no intact frames within 4 MiB after a damaged frame",
}


class QvxWarning(UserWarning):
    """A read delivered damaged frames (as silence), or the stream ended
    before the header's last frame."""


class SeekError(Error, RuntimeError, ValueError):
    """A seek before the start or past the end of the stream (a
    RuntimeError, as soundfile raises, and a ValueError)."""


class DamagedStreamError(Error):
    """strict=True: a read met a damaged frame or an early end."""


def format_time(samples):
    """A position as the tool prints it: 'M:SS.mmm', or 'H:MM:SS.mmm'."""
    ms = samples * 1000 // SAMPLE_RATE
    hours, minutes, seconds, rest = ms // 3_600_000, ms // 60_000 % 60, ms // 1000 % 60, ms % 1000
    if hours > 0:
        return f"{hours}:{minutes:02d}:{seconds:02d}.{rest:03d}"
    return f"{minutes}:{seconds:02d}.{rest:03d}"


def _seconds(samples):
    return f"{samples / SAMPLE_RATE:.3f} s"


def _plural(count, word):
    return f"{count} {word}" + ("" if count == 1 else "s")


def damage_text(name, damaged):
    """The damaged frames a read delivered, by their output positions:
    places where frames in a row were lost are one place."""
    runs = []
    for at in damaged:
        if runs and runs[-1][0] + runs[-1][1] * SAMPLES_PER_FRAME == at:
            runs[-1][1] += 1
        else:
            runs.append([at, 1])
    count = len(damaged)
    text = f"{name}: {_plural(count, 'damaged frame')} replaced by silence"
    if len(runs) < count:
        text += f" ({_seconds(count * SAMPLES_PER_FRAME)} of audio lost)"
    places = []
    for start, frames in runs[:LISTED_PLACES]:
        place = format_time(start)
        if frames > 1:
            place += f" ({frames} frames, {_seconds(frames * SAMPLES_PER_FRAME)})"
        places.append(place)
    text += ", at " + ", ".join(places)
    if len(runs) > LISTED_PLACES:
        text += " and " + _plural(len(runs) - LISTED_PLACES, "more place")
    return text


def frames_delivered_at(position):
    """The frames a decoding from the start has delivered at an output
    position on a frame boundary (the first frame gives 671 pairs, or 1152
    when damaged)."""
    if position == 0:
        return 0
    if position % SAMPLES_PER_FRAME == FIRST_FRAME_PAIRS:
        return (position - FIRST_FRAME_PAIRS) // SAMPLES_PER_FRAME + 1
    return position // SAMPLES_PER_FRAME


def early_end_text(name, reason, end, codec_frames):
    """Where and why the stream ended before the header's last frame."""
    at = frames_delivered_at(end)
    missing = codec_frames - at
    return (f"{name}: the stream ends early at {format_time(end)}, frame {at} of {codec_frames}: "
            f"{_plural(missing, 'frame')} not decoded ({EARLY_ENDS[reason]})")


_HERE = os.path.dirname(os.path.abspath(__file__))


def caller_stacklevel():
    """The stack level of the first frame outside this package, for
    warnings.warn called from inside it: the warning names the caller's line."""
    import sys

    frame, level = sys._getframe(1), 1
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == _HERE:
        frame, level = frame.f_back, level + 1
    return level
