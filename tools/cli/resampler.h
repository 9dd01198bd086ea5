// Output at another sample rate than the decoder's 44100 Hz (--rate, and
// Opus at 48000 Hz), resampled with libsoxr at its very high quality
// (28-bit precision, as `sox rate -v`), without dither, so that the output
// is the same on every run. The resampler is part of the formats module.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cli/pcm_writer.h"
#include "quavex/stream_info.h"

namespace quavex::cli {

// The stereo samples an input of `pairs` at 44100 Hz becomes at `rate`:
// pairs x rate / 44100, rounded to the nearest.
inline uint64_t resampledLength(uint64_t pairs, int rate) {
    const auto r = static_cast<uint64_t>(rate);
    // pairs < 2^43 for any stream a header can announce: no overflow.
    return (pairs * r + kSampleRate / 2) / kSampleRate;
}

// Resamples what it is given to `rate` and hands it to `target`, which gets
// exactly resampledLength(pairs given) stereo samples in all.
std::unique_ptr<PcmWriter> makeResamplingWriter(std::unique_ptr<PcmWriter> target, int rate, const std::string& name);

}  // namespace quavex::cli
