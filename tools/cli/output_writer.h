// The writer an output gets: its format, its rate (through the resampler
// when that is not 44100 Hz), its quality, and where its tags go.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/audio_format.h"
#include "cli/encoding_settings.h"
#include "cli/pcm_writer.h"
#include "quavex/tags.hpp"

namespace quavex::cli {

struct OutputRequest {
    AudioFormat format = AudioFormat::wav;
    EncodingRequest encoding;
    const StreamTags* tags = nullptr;  // the input's tags, nullptr for none
    // The output is a file of its own, tagged with TagLib once its audio is
    // written (tagOutputFile); otherwise (a pipe, a device) the tags go in
    // with the audio where the format allows.
    bool taggedAfter = false;
    bool streamedWav = false;  // WAV to a descriptor that cannot seek
};

// The output's rate (Opus 48000 Hz unless --rate says otherwise).
int outputRateOf(const OutputRequest& request);

// The writer, for an input of at most `mostPairs` stereo samples at 44100
// Hz (`knownPairs` exactly, needed for streamed WAV).
std::unique_ptr<PcmWriter> makeOutputWriter(int fd, const OutputRequest& request, std::optional<uint64_t> knownPairs,
                                            uint64_t mostPairs, const std::string& name);

}  // namespace quavex::cli
