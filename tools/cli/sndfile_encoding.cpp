/*
 * Translates the tool's format, quality and tags into libsndfile's codes and commands.
 * SndfileWriter runs the check before opening its file, opens it with the format word, then
 * applies the encoding to the open handle. Failures to support a format or to accept a quality
 * become CommandErrors.
 */
#include "cli/sndfile_encoding.h"

#include <string>
#include <utility>

#include "cli/command_error.h"

namespace quavex::cli {
namespace {

// libsndfile's Opus and MP3 encoders map a compression level from 0 to 1
// linearly onto these bitrates, the highest first (MP3 to the nearest
// bitrate the format has).
constexpr double kOpusHighest = 512, kOpusLowest = 6;
constexpr double kMp3Highest = 320, kMp3Lowest = 32;

}  // namespace

// Only WAV heeds rf64. Raw gives 0, which checkSndfileCanWrite takes as not writable.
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
    // The rate is part of the check, because a codec such as Opus accepts only certain rates.
    if (info.format != 0 && sf_format_check(&info) == SF_TRUE) return;
    char version[128] = "libsndfile";
    sf_command(nullptr, SFC_GET_LIB_VERSION, version, sizeof version);
    throw CommandError(name + ": cannot write " + formatTitle(format) + " at " + std::to_string(rate) + " Hz: " + version +
                       " was built without it");
}

void applyEncoding(SNDFILE* file, AudioFormat format, const EncodingSettings& settings, const std::string& name) {
    // Formats without a quality scale skip straight to the tags.
    const std::optional<QualityScale> scale = qualityScale(format);
    if (scale) {
        const double q = settings.quality.value_or(scale->standard);
        bool applied = true;
        double level = 0;
        switch (format) {
            case AudioFormat::flac:
                // FLAC levels 0 to 8 become 0 to 1, so 5 gives 0.625.
                level = q / 8;
                applied = sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
                break;
            case AudioFormat::ogg:
                level = q / 10;
                applied = sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &level, sizeof level) == SF_TRUE;
                break;
            case AudioFormat::opus:
                // Inverted, since level 0 is the highest bitrate: 128 gives 384 / 506, about 0.76.
                level = (kOpusHighest - q) / (kOpusHighest - kOpusLowest);
                applied = sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
                break;
            case AudioFormat::mp3: {
                // Constant mode is requested before the level, so that the level stands for one
                // fixed bitrate: 192 gives 128 / 288, about 0.44.
                int mode = SF_BITRATE_MODE_CONSTANT;
                sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
                level = (kMp3Highest - q) / (kMp3Highest - kMp3Lowest);
                applied = sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
                break;
            }
            default: break;
        }
        if (!applied) throw CommandError(name + ": cannot set the " + scale->meaning + " to " + qualityText(q));
    }
    if (settings.tags == nullptr) return;
    const StreamTags& t = *settings.tags;
    // Holds pointers into settings.tags, which must outlive the loop below.
    const std::pair<int, const std::string*> strings[] = {
        {SF_STR_TITLE, &t.title},     {SF_STR_ARTIST, &t.artist}, {SF_STR_ALBUM, &t.album},
        {SF_STR_DATE, &t.date},       {SF_STR_COMMENT, &t.comment}, {SF_STR_GENRE, &t.genre},
        {SF_STR_TRACKNUMBER, &t.tracknumber},
    };
    for (const auto& [type, text] : strings) {
        // Empty fields are left out, so the output carries no blank tags.
        if (!text->empty()) sf_set_string(file, type, text->c_str());
    }
}

}  // namespace quavex::cli
