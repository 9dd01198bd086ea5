/*
 * Proves the encoder's analysis filterbank by running it straight into the decoder's synthesis and
 * comparing what comes out with what went in. A shared helper cuts the input into slots and
 * frames, carries the band samples across and collects one channel of the output. The first test
 * places single impulses to measure delay and height, and the second uses noise to measure the
 * error that remains. Both look for input sample n at output n + kFilterbankDelay.
 */
#include "encoder/analysis_filterbank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "control/frame_kernels.h"
#include "control/table_setup.h"
#include "encoder/signal_generator.h"
#include "stream/decoder_state.h"

namespace quavex::encoder {
namespace {

// Runs the analysis of one channel into the decoder's synthesis, without
// quantization, and returns what the synthesis gives (both channels equal).
std::vector<int16_t> analyseAndSynthesise(const std::vector<double>& input) {
    setUpTables();
    auto signal = std::make_unique<SignalState>();  // zeros: the history starts silent
    AnalysisFilterbank filterbank;
    std::vector<int16_t> out;
    // Rounded down and then one more, so that the output covers the input plus the delay: 4000
    // samples and 481 of delay, at 1152 a frame, give 3 + 1 frames or 4608 samples.
    const size_t frames = (input.size() + kFilterbankDelay) / kSamplesPerFrame + 1;
    for (size_t f = 0; f < frames; ++f) {
        for (int slot = 0; slot < kSlotsPerFrame; ++slot) {
            double slotInput[kBands];
            double subbands[kBands];
            for (int i = 0; i < kBands; ++i) {
                const size_t n = f * kSamplesPerFrame + static_cast<size_t>(slot * kBands + i);
                // Zeros after the input push its delayed end out of the filterbank.
                slotInput[i] = n < input.size() ? input[n] : 0.0;
            }
            filterbank.analyseSlot(slotInput, subbands);
            for (int b = 0; b < kBands; ++b) {
                signal->bandSamples[0][b][slot] = signal->bandSamples[1][b][slot] = static_cast<float>(subbands[b]);
            }
        }
        fastestKernels().synthesize(signal->bandSamples, signal->history, signal->pcm);
        for (int n = 0; n < kSamplesPerFrame; ++n) out.push_back(signal->pcm[n][0]);
    }
    return out;
}

TEST(AnalysisFilterbank, AnImpulseComesBack481SamplesLaterAtFullHeight) {
    for (size_t at : {size_t{0}, size_t{700}, size_t{1151}, size_t{2500}}) {
        std::vector<double> input(4000, 0.0);
        input[at] = 20000.0;
        const std::vector<int16_t> out = analyseAndSynthesise(input);
        size_t peak = 0;
        for (size_t n = 0; n < out.size(); ++n) {
            // The strict comparison keeps the first of equal peaks.
            if (std::abs(out[n]) > std::abs(out[peak])) peak = n;
        }
        EXPECT_EQ(peak, at + kFilterbankDelay) << "impulse at " << at;
        EXPECT_NEAR(out[peak], 20000, 20) << "impulse at " << at;
    }
}

TEST(AnalysisFilterbank, WithTheSynthesisGivesBroadbandInputBackToTheDecodersRounding) {
    const Pcm noise = generateSignal({.name = "noise", .seconds = 0.5, .seed = 3, .amplitude = 0.5});
    std::vector<double> input(noise.pairs());
    for (size_t n = 0; n < input.size(); ++n) input[n] = noise.at(n, 0);
    const std::vector<int16_t> out = analyseAndSynthesise(input);
    double signal = 0.0, error = 0.0;
    for (size_t n = 0; n < input.size(); ++n) {
        const double e = out[n + kFilterbankDelay] - input[n];
        signal += input[n] * input[n];
        error += e * e;
    }
    // The truncation of the output alone costs about a third of a square
    // step, and the pair is close to, not exactly, a perfect reconstruction.
    EXPECT_LT(error / static_cast<double>(input.size()), 1.0);
    // 79 dB means the input carries about 79 million times the power of the error.
    EXPECT_GT(10.0 * std::log10(signal / error), 79.0);
}

}  // namespace
}  // namespace quavex::encoder
