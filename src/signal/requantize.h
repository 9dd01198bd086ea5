#pragma once

#include "base/cpu_features.h"
#include "signal/frame_signal.h"
#include "stream/stream_header.h"
#include "syntax/frame_fields.h"

namespace quavex {

// requantizeFrame turns the parsed frame into bandSamples for the bands below
// the intensity range, as left/right or mid/side per band.
// reconstructIntensity rebuilds the intensity bands: the left channel's codes
// serve both channels, each with its own scale factors.
// One build per instruction set, from one text (requantize_kernels.inc), and
// an AVX-512 build of its own for x86-64 (requantize_avx512.cpp); a stream
// runs the one its kernels name (control/frame_kernels.h).
namespace baseline {
void requantizeFrame(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out);
void reconstructIntensity(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out);
}  // namespace baseline

#ifdef QUAVEX_X86
namespace avx2 {
void requantizeFrame(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out);
void reconstructIntensity(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out);
}  // namespace avx2
#endif

#if defined(__x86_64__)
namespace avx512 {
void requantizeFrame(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out);
void reconstructIntensity(const StreamHeader& header, const FrameFields& frame, SubbandSamples& out);
}  // namespace avx512
#endif

}  // namespace quavex
