/*
 * Runs PCM through the encoder and, by way of a temporary file, back through the decoder, then
 * scores the result against the input sample by sample.
 */
#include "tools/round_trip.h"

#include <algorithm>
#include <cmath>

#include "encoder/signal_generator.h"
#include "quavex/decoder.hpp"
#include "support/test_files.h"

namespace quavex::test {

Decoded decodeBytes(const std::vector<uint8_t>& file, bool recover) {
    TempFile temp(file);
    Decoded out;
    Decoder decoder(DecoderOptions{.recover = recover});
    out.opened = decoder.open(temp.path()) == OpenError::none;
    // The vectors stay empty here; snrDb then reads each missing sample as 0, so for non-silent
    // input noise equals signal and the ratio is 0 dB.
    if (!out.opened) return out;
    for (;;) {
        const std::span<const int16_t> pcm = decoder.next();
        if (pcm.empty()) break;
        out.samples.insert(out.samples.end(), pcm.begin(), pcm.end());
        // Taken once per non-empty next(), so entry i describes the i-th delivered frame.
        out.frameValid.push_back(decoder.lastFrameValid());
    }
    return out;
}

double snrDb(const encoder::Pcm& input, const std::vector<int16_t>& decoded) {
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < input.samples.size(); ++i) {
        const double x = input.samples[i];
        // Output that ends early counts as silence and adds noise; samples beyond the input's
        // length are ignored.
        const double y = i < decoded.size() ? decoded[i] : 0.0;
        signal += x * x;
        noise += (x - y) * (x - y);
    }
    // An exact match, or empty input, would divide by zero; 200 keeps the result finite and above
    // real ratios.
    if (noise == 0.0) return 200.0;
    // Noise energy at a thousandth of the signal's gives 30 dB; silent input with non-silent
    // output gives minus infinity.
    return 10.0 * std::log10(signal / noise);
}

RoundTrip roundTrip(const encoder::Pcm& input, const encoder::EncoderOptions& options) {
    RoundTrip r;
    r.stream = encoder::encode(input, options);
    r.decoded = decodeBytes(r.stream.file);
    r.snr = snrDb(input, r.decoded.samples);
    return r;
}

encoder::Pcm signal(const std::string& name, double seconds, uint64_t seed, double amplitude) {
    return encoder::generateSignal({.name = name, .seconds = seconds, .seed = seed, .amplitude = amplitude});
}

}  // namespace quavex::test
