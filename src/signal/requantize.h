#pragma once

#include "base/cpu_features.h"
#include "stream/decoder_state.h"

namespace quavex {

// requantizeFrame turns the parsed frame into bandSamples for the bands below
// the intensity range, as left/right or mid/side per band.
// reconstructIntensity rebuilds the intensity bands: the left channel's codes
// serve both channels, each with its own scale factors.
// One build per instruction set, from one text (requantize_kernels.inc); a
// stream runs the one its kernels name (control/frame_kernels.h).
namespace baseline {
void requantizeFrame(DecoderState& s);
void reconstructIntensity(DecoderState& s);
}  // namespace baseline

#ifdef QUAVEX_X86
namespace avx2 {
void requantizeFrame(DecoderState& s);
void reconstructIntensity(DecoderState& s);
}  // namespace avx2
#endif

}  // namespace quavex
