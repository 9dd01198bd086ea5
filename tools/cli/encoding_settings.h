// How an output is encoded beyond its format: the sample rate, the quality
// of the lossy formats (and FLAC's compression level), and the tags handed to
// libsndfile for outputs that cannot be tagged once written (a pipe).
#pragma once

#include <optional>
#include <string>

#include "cli/audio_format.h"
#include "quavex/stream_info.h"
#include "quavex/tags.hpp"

namespace quavex::cli {

// What the command line asks of every output.
struct EncodingRequest {
    std::optional<int> rate;        // --rate
    std::optional<double> quality;  // --quality
    bool tags = true;               // not --no-tags
};

struct EncodingSettings {
    int rate = kSampleRate;
    std::optional<double> quality;     // on the format's own scale (qualityScale)
    const StreamTags* tags = nullptr;  // given to libsndfile before the audio
};

// What --quality means for a format, its range and its default.
struct QualityScale {
    double lowest;
    double highest;
    double standard;
    const char* meaning;
};
std::optional<QualityScale> qualityScale(AudioFormat format);

// The rate an output gets: the one asked for, else 44100 Hz, the decoder's
// (48000 Hz for Opus, which takes 8, 12, 16, 24 or 48 kHz only). Throws
// CommandError for a rate the format cannot hold or a quality out of range.
int outputRate(AudioFormat format, std::optional<int> requested);
void checkQuality(AudioFormat format, std::optional<double> quality);

// A quality as messages give it ("5", "0.5").
std::string qualityText(double quality);

}  // namespace quavex::cli
