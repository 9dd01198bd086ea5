/*
 * Loads a whole audio file into memory as interleaved 16-bit stereo, refusing input that would
 * need conversion. The header's container, sample format, rate and channel count are checked
 * before any sample is read. The samples are then copied chunk by chunk until libsndfile delivers
 * no more, and the total is held against the header's count.
 */
#include "encoder/audio_input.h"

#include <sndfile.h>

#include <memory>

#include "encoder/encoder_error.h"

namespace quavex::encoder {
namespace {

struct CloseSndfile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Null marks a container that is not accepted; the caller tests only for that.
const char* containerName(int major) {
    switch (major) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64: return "WAV";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_FLAC: return "FLAC";
        default: return nullptr;
    }
}

const char* sampleFormatName(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return "8-bit";
        case SF_FORMAT_PCM_24: return "24-bit";
        case SF_FORMAT_PCM_32: return "32-bit";
        case SF_FORMAT_FLOAT: return "32-bit float";
        case SF_FORMAT_DOUBLE: return "64-bit float";
        default: return "compressed or unusual";
    }
}

}  // namespace

Pcm readAudioFile(const std::string& path) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, CloseSndfile> file(sf_open(path.c_str(), SFM_READ, &info));
    // A failed open leaves no handle to ask, so the reason is fetched with a null one.
    if (!file) throw EncoderError(std::string("cannot read as audio: ") + sf_strerror(nullptr));
    if (containerName(info.format & SF_FORMAT_TYPEMASK) == nullptr) {
        throw EncoderError("not a WAV, FLAC or AIFF file");
    }
    // sf_readf_short would convert other sample formats without complaint, so they have to be
    // refused here.
    if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) {
        throw EncoderError(std::string("has ") + sampleFormatName(info.format & SF_FORMAT_SUBMASK) +
                           " samples; only 16-bit PCM can be encoded");
    }
    if (info.samplerate != kInputRate) {
        throw EncoderError("has a sample rate of " + std::to_string(info.samplerate) +
                           " Hz; only 44100 Hz can be encoded");
    }
    if (info.channels != 2) {
        throw EncoderError("has " + std::to_string(info.channels) + " channel" + (info.channels == 1 ? "" : "s") +
                           "; only stereo can be encoded");
    }
    Pcm pcm;
    if (info.frames > 0) pcm.samples.reserve(static_cast<size_t>(info.frames) * 2);
    short chunk[2 * 8192];
    for (;;) {
        // Counts pairs, not single values: 8192 pairs fill the chunk.
        const sf_count_t got = sf_readf_short(file.get(), chunk, 8192);
        if (got <= 0) break;
        pcm.samples.insert(pcm.samples.end(), chunk, chunk + 2 * got);
    }
    // The loop ends alike on end of file and on a read error; only the error state tells them
    // apart.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        throw EncoderError(std::string("cannot read the samples: ") + sf_strerror(file.get()));
    }
    if (info.frames > 0 && pcm.pairs() < static_cast<size_t>(info.frames)) {
        throw EncoderError("is truncated: it announces " + std::to_string(info.frames) + " samples but holds " +
                           std::to_string(pcm.pairs()));
    }
    return pcm;
}

}  // namespace quavex::encoder
