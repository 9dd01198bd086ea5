// Encoding in memory and decoding through the project's decoder, for the
// encoder's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/encoder.h"
#include "encoder/pcm.h"

namespace quavex::test {

struct Decoded {
    std::vector<int16_t> samples;  // interleaved stereo
    std::vector<bool> frameValid;  // per frame delivered
    bool opened = false;
};

// Decodes a file in memory (written to a temporary file) to its end, in
// recovery mode when `recover` (as the tool decodes by default).
Decoded decodeBytes(const std::vector<uint8_t>& file, bool recover = false);

// Signal-to-noise ratio in dB of the decoded samples against the input,
// over the input's length, both channels together.
double snrDb(const encoder::Pcm& input, const std::vector<int16_t>& decoded);

struct RoundTrip {
    encoder::EncodedStream stream;
    Decoded decoded;
    double snr = 0.0;
};

RoundTrip roundTrip(const encoder::Pcm& input, const encoder::EncoderOptions& options);

encoder::Pcm signal(const std::string& name, double seconds, uint64_t seed = 1, double amplitude = 0.5);

}  // namespace quavex::test
