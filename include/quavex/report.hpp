// Quavex: the description of a stream, made from the header summary
// (StreamInfo) alone: its bitrate, duration, the multi-line information text
// and the one-line summary that a host's file check shows, and that the
// quavex tool and the Python module print.
//
// Nothing here allocates except the std::string conveniences; the formatting
// functions write into caller-owned buffers and never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quavex/end_reason.hpp"

#include "quavex/stream_info.h"

namespace quavex {

// The length of a stream of frameCount frames in milliseconds:
// frameCount x 1152 x 1000 / 44100, truncated toward zero, in 64 bits.
int64_t streamDurationMs(uint32_t frameCount);

struct Bitrate {
    double kbps;    // kbit/s (1000 bits per second)
    bool variable;  // "VBR": no fixed bitrate in the header, kbps is the average
};

// The header's fixed bitrate when it has one; otherwise the stream's bits
// (its bytes as a host's 32-bit count holds them, x 8) over its duration in milliseconds
// (frameCount x 1152, 64-bit, times 1/44.1). A stream of no frames has an
// average of 0.
Bitrate streamBitrate(const StreamInfo& info);

// "thumb", "radio", "standard", "xtreme", "insane" for profiles 0 to 4, "n/a"
// for any other value.
const char* profileName(int32_t profile);

// "MS/IS Stereo", "MS Stereo", "IS Stereo" or "Stereo".
const char* stereoModeName(const StreamInfo& info);

// The information text without its leading 0x01 marker:
// "QVX Info\nStream version: 7\nProfile: standard\nBitrate: 378.1 kb/s, VBR\n..."
// The frame count is shown as the unsigned number the decoder counts with.
// Writes at most capacity bytes including the terminating zero and returns
// the length of the text (not counting the zero), as snprintf does.
std::size_t formatInfoText(const StreamInfo& info, char* out, std::size_t capacity);

// The one-line summary, e.g. "~378 kb/s, 44 KHz, MS Stereo". Same contract
// as formatInfoText.
std::size_t formatShortInfo(const StreamInfo& info, char* out, std::size_t capacity);

std::string infoText(const StreamInfo& info);
std::string shortInfo(const StreamInfo& info);

// The stream's facts as `quavex info --json` gives them, but for the file's
// name and the tags (which each face reads and adds): the members of a JSON
// object, in order, without its braces, from "streamVersion" to "summary".
// `samples` is what a full decoding delivers (Decoder::sampleCount).
std::string streamFactsJson(const StreamInfo& info, uint64_t samples);

// What a decoding lost, in the words every face uses (the tool's warnings,
// the element's, Python's QvxWarning), each face putting the file's name
// in front.

// An output position (stereo samples at 44100 Hz) as "M:SS.mmm", or
// "H:MM:SS.mmm" from an hour on, truncated to the millisecond.
std::string formatSampleTime(uint64_t sample);

// Why an output ended before the header's last frame, as a clause ("after
// 101 damaged frames in a row"); null for an end that lost nothing
// (allFrames) or no end.
const char* earlyEndCause(EndReason reason);

// "the stream ends early at 0:03.250, frame 140 of 345: 205 frames not
// decoded (after 101 damaged frames in a row)" for an output that ended at
// sample `end` (a frame boundary of a decoding from the start) of a stream
// whose header announces frameCount frames; empty when nothing was lost.
std::string earlyEndText(EndReason reason, uint64_t end, uint32_t frameCount);

// "3 damaged frames replaced by silence (3.452 s of audio lost), at 0:00.119,
// 0:05.015 (2 frames, 0.052 s)" for the output positions of the damaged
// frames delivered, in order: frames in a row are one place, ten places are
// listed and the rest counted. Empty for none.
std::string damageText(const std::vector<uint64_t>& damagedFrames);

}  // namespace quavex
