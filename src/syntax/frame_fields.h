// Small facts about parsed frame fields shared by both frame syntaxes.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

// Width of one raw sample field of classes 8..17.
inline constexpr int32_t rawSampleBits[18] = {0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

inline bool isIntensityBand(const DecoderState& s, int band) {
    return s.intensityStereo == 1 && band >= s.intensityStartBand;
}

// A class outside 0..17 (reachable through resolution deltas) counts as
// non-zero here, but carries no samples and is silent.
inline bool carriesScaleFactors(const DecoderState& s, int ch, int band) {
    if (s.resolution[ch][band] != 0) return true;
    return ch == 1 && isIntensityBand(s, band) && s.resolution[0][band] != 0;
}

inline bool isAudibleClass(int32_t cls) { return cls >= 1 && cls <= 17; }

}  // namespace quavex
