// The 32-band polyphase analysis filterbank matched to the decoder's
// synthesis: window C[i] = D[i] / 32, subband samples in 16-bit PCM units.
// A slot of 32 input samples gives one sample in each band; with the
// synthesis the pair delays the signal by 481 samples, which the decoder
// drops from the first frame.
#pragma once

#include <array>

namespace quavex::encoder {

inline constexpr int kBands = 32;
inline constexpr int kSlotsPerFrame = 36;
inline constexpr int kSamplesPerFrame = kBands * kSlotsPerFrame;  // 1152
inline constexpr int kFilterbankDelay = 481;

class AnalysisFilterbank {
public:
    AnalysisFilterbank();

    // Takes the next 32 input samples (oldest first) and writes the slot's
    // 32 subband samples in band order.
    void analyseSlot(const double* input, double* subbands);

private:
    // The last 512 input samples, newest at index 0.
    std::array<double, 512> history_{};
};

}  // namespace quavex::encoder
