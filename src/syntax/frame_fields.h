// Small facts about parsed frame fields shared by both frame syntaxes.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"
#include "syntax/quantizer_classes.h"

namespace quavex {

inline bool isIntensityBand(const DecoderState& s, int band) {
    return s.intensityStereo == 1 && band >= s.intensityStartBand;
}

// A class outside 0..17 (reachable through resolution deltas) counts as
// non-zero here, but carries no samples and is silent.
inline bool carriesScaleFactors(const DecoderState& s, int ch, int band) {
    if (s.resolution[ch][band] != 0) return true;
    return ch == 1 && isIntensityBand(s, band) && s.resolution[0][band] != 0;
}

// The band and channel pairs of a frame that carry scale factors, in the
// order of the stream: bands up to lastActiveBand, left before right.
struct ScaleFactorCarriers {
    int count = 0;
    uint8_t channel[kChannels * kBands];
    uint8_t band[kChannels * kBands];
};

[[gnu::always_inline]] inline void findCarriers(const DecoderState& s, ScaleFactorCarriers& c) {
    for (int b = 0; b <= s.lastActiveBand; ++b) {
        for (int ch = 0; ch < kChannels; ++ch) {
            if (!carriesScaleFactors(s, ch, b)) continue;
            c.channel[c.count] = static_cast<uint8_t>(ch);
            c.band[c.count] = static_cast<uint8_t>(b);
            ++c.count;
        }
    }
}

}  // namespace quavex
