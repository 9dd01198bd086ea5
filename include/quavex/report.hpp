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

}  // namespace quavex
