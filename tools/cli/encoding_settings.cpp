/*
 * Settles the sample rate and quality of an output from what the command line asks for.
 * qualityScale gives a format's range, and checkQuality uses it to refuse a number outside that
 * range, or any number for a format without one. outputRate works apart from them, filling in a
 * missing rate and refusing one the format cannot hold. Nothing here keeps state, and refusals are
 * thrown as CommandError.
 */
#include "cli/encoding_settings.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "cli/command_error.h"

namespace quavex::cli {
namespace {

// libsndfile takes a level from 0 to 1 for each; these are the scales the
// formats' own encoders use on their command lines.
constexpr QualityScale kFlacLevel{0, 8, 5, "FLAC compression level 0..8 (8 the smallest)"};
constexpr QualityScale kVorbisQuality{0, 10, 3, "Vorbis quality 0..10 (10 the best)"};
constexpr QualityScale kOpusBitrate{6, 512, 96, "Opus bitrate in kbit/s, 6..512"};
constexpr QualityScale kMp3Bitrate{32, 320, 128, "MP3 constant bitrate in kbit/s, 32..320"};

}  // namespace

// %g drops trailing zeros, so 96.0 reads "96", and its six significant digits fit easily in the
// buffer.
std::string qualityText(double quality) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", quality);
    return text;
}

std::optional<QualityScale> qualityScale(AudioFormat format) {
    switch (format) {
        case AudioFormat::flac: return kFlacLevel;
        case AudioFormat::ogg: return kVorbisQuality;
        case AudioFormat::opus: return kOpusBitrate;
        case AudioFormat::mp3: return kMp3Bitrate;
        default: return std::nullopt;
    }
}

int outputRate(AudioFormat format, std::optional<int> requested) {
    if (format == AudioFormat::opus) {
        // Opus needs its own default: kSampleRate is not in the list below and would be refused.
        const int rate = requested.value_or(48000);
        for (int allowed : {8000, 12000, 16000, 24000, 48000}) {
            if (rate == allowed) return rate;
        }
        throw CommandError("--rate " + std::to_string(rate) + ": Opus takes 8000, 12000, 16000, 24000 or 48000 Hz");
    }
    const int rate = requested.value_or(kSampleRate);
    if (format == AudioFormat::mp3) {
        for (int allowed : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
            if (rate == allowed) return rate;
        }
        throw CommandError("--rate " + std::to_string(rate) +
                           ": MP3 takes 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000 Hz");
    }
    if (format == AudioFormat::flac && rate > 655350) {
        throw CommandError("--rate " + std::to_string(rate) + ": FLAC takes at most 655350 Hz");
    }
    return rate;
}

void checkQuality(AudioFormat format, std::optional<double> quality) {
    if (!quality) return;
    const std::optional<QualityScale> scale = qualityScale(format);
    if (!scale) throw CommandError(std::string("--quality: ") + formatTitle(format) + " output has no quality setting");
    // Both ends are allowed. Written as a negated range test so that NaN, for which each
    // comparison is false, is refused too.
    if (!(*quality >= scale->lowest && *quality <= scale->highest)) {
        throw CommandError("--quality " + qualityText(*quality) + ": out of range for " + scale->meaning);
    }
}

}  // namespace quavex::cli
