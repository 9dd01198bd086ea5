#pragma once

#include "stream/decoder_state.h"

namespace quavex {

// Turns the parsed frame into bandSamples for the bands below the
// intensity range, as left/right or mid/side per band.
void requantizeFrame(DecoderState& s);

// Rebuilds the intensity bands: the left channel's codes serve both
// channels, each with its own scale factors.
void reconstructIntensity(DecoderState& s);

}  // namespace quavex
