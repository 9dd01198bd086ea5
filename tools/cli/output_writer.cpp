/*
 * Builds the chain of writers behind one output. The innermost writer puts bytes on the descriptor
 * as raw PCM, streamed WAV or a libsndfile format, and a resampling writer wraps it when the
 * output's rate differs from the decoder's. Lengths handed to the inner writer are therefore
 * converted with resampledLength first.
 */
#include "cli/output_writer.h"

#include "cli/command_error.h"
#include "cli/formats_module_loader.h"
#include "cli/output_file.h"
#include "cli/resampler.h"

namespace quavex::cli {

int outputRateOf(const OutputRequest& request) { return outputRate(request.format, request.encoding.rate); }

std::unique_ptr<PcmWriter> makeOutputWriter(int fd, const OutputRequest& request, std::optional<uint64_t> knownPairs,
                                            uint64_t mostPairs, const std::string& name) {
    const int rate = outputRateOf(request);
    const bool resampled = rate != kSampleRate;
    const bool pipeTags = request.tags != nullptr && !request.tags->empty() && !request.taggedAfter;
    std::unique_ptr<PcmWriter> writer;
    if (request.format == AudioFormat::raw) {
        writer = makeRawWriter(fd, name);
    } else if (request.streamedWav) {
        const std::vector<uint8_t> chunks = pipeTags ? formatsModule(name).wavTagChunks(*request.tags) : std::vector<uint8_t>{};
        // A missing knownPairs counts as 0, and the streamed writer throws on the first pair
        // beyond its header, so callers must know the length here.
        writer = makeStreamedWavWriter(fd, resampledLength(knownPairs.value_or(0), rate), rate, name, chunks);
    } else {
        const FormatsModule& formats = formatsModule(name);
        EncodingSettings settings{rate, request.encoding.quality, nullptr};
        if (pipeTags && request.format == AudioFormat::mp3) {
            // libsndfile writes no tags into MP3: an ID3v2 tag goes first.
            const std::vector<uint8_t> tag = formats.id3v2TagBytes(*request.tags);
            // Has to reach the descriptor before the writer below produces any audio;
            // settings.tags stays null on this path.
            if (!writeAll(fd, tag.data(), tag.size())) throw CommandError(name + ": cannot write: " + systemError());
        } else if (pipeTags) {
            settings.tags = request.tags;
        }
        writer = formats.makeSndfileWriter(fd, request.format, resampledLength(mostPairs, rate), name, settings);
    }
    if (resampled) writer = formatsModule(name).makeResamplingWriter(std::move(writer), rate, name);
    return writer;
}

}  // namespace quavex::cli
