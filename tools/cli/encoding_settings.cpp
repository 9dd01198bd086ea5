#include "cli/encoding_settings.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "cli/commands.h"

namespace quavex::cli {
namespace {

// libsndfile takes a level from 0 to 1 for each; these are the scales the
// formats' own encoders use on their command lines.
constexpr QualityScale kFlacLevel{0, 8, 5, "FLAC compression level 0..8 (8 the smallest)"};
constexpr QualityScale kVorbisQuality{0, 10, 3, "Vorbis quality 0..10 (10 the best)"};
constexpr QualityScale kOpusBitrate{6, 512, 96, "Opus bitrate in kbit/s, 6..512"};
constexpr QualityScale kMp3Bitrate{32, 320, 128, "MP3 constant bitrate in kbit/s, 32..320"};

// libsndfile's Opus and MP3 encoders map a compression level from 0 to 1
// linearly onto these bitrates, the highest first (MP3 to the nearest
// bitrate the format has).
constexpr double kOpusHighest = 512, kOpusLowest = 6;
constexpr double kMp3Highest = 320, kMp3Lowest = 32;

std::string figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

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
    if (!(*quality >= scale->lowest && *quality <= scale->highest)) {
        throw CommandError("--quality " + figure(*quality) + ": out of range for " + scale->meaning);
    }
}

int sndfileFormat(AudioFormat format, bool rf64) {
    switch (format) {
        case AudioFormat::wav: return (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
        case AudioFormat::flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case AudioFormat::aiff: return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
        case AudioFormat::ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case AudioFormat::opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case AudioFormat::mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        case AudioFormat::raw: break;
    }
    return 0;
}

void checkSndfileCanWrite(AudioFormat format, int rate, const std::string& name) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = sndfileFormat(format, false);
    if (info.format != 0 && sf_format_check(&info) == SF_TRUE) return;
    char version[128] = "libsndfile";
    sf_command(nullptr, SFC_GET_LIB_VERSION, version, sizeof version);
    throw CommandError(name + ": cannot write " + formatTitle(format) + " at " + std::to_string(rate) + " Hz: " + version +
                       " was built without it");
}

void applyEncoding(SNDFILE* file, AudioFormat format, const EncodingSettings& settings, const std::string& name) {
    const std::optional<QualityScale> scale = qualityScale(format);
    if (scale) {
        const double q = settings.quality.value_or(scale->standard);
        bool applied = true;
        double level = 0;
        switch (format) {
            case AudioFormat::flac:
                level = q / 8;
                applied = sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
                break;
            case AudioFormat::ogg:
                level = q / 10;
                applied = sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &level, sizeof level) == SF_TRUE;
                break;
            case AudioFormat::opus:
                level = (kOpusHighest - q) / (kOpusHighest - kOpusLowest);
                applied = sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
                break;
            case AudioFormat::mp3: {
                int mode = SF_BITRATE_MODE_CONSTANT;
                sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
                level = (kMp3Highest - q) / (kMp3Highest - kMp3Lowest);
                applied = sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
                break;
            }
            default: break;
        }
        if (!applied) throw CommandError(name + ": cannot set the " + scale->meaning + " to " + figure(q));
    }
    if (settings.tags == nullptr) return;
    const StreamTags& t = *settings.tags;
    const std::pair<int, const std::string*> strings[] = {
        {SF_STR_TITLE, &t.title},     {SF_STR_ARTIST, &t.artist}, {SF_STR_ALBUM, &t.album},
        {SF_STR_DATE, &t.date},       {SF_STR_COMMENT, &t.comment}, {SF_STR_GENRE, &t.genre},
        {SF_STR_TRACKNUMBER, &t.tracknumber},
    };
    for (const auto& [type, text] : strings) {
        if (!text->empty()) sf_set_string(file, type, text->c_str());
    }
}

}  // namespace quavex::cli
