#pragma once

#include "base/cpu_features.h"
#include "signal/frame_signal.h"

namespace quavex {

// synthesizeFrame runs the 32-band polyphase synthesis over the frame's 36
// slots of both channels, on from their history, and writes the 1152 stereo
// pairs of the frame.
// One build per instruction set, each in its own file; a stream runs the one
// its kernels name (control/frame_kernels.h).
namespace baseline {
void synthesizeFrame(const SubbandSamples& bands, SynthesisHistory& history, FramePcm& pcm);
}
#ifdef QUAVEX_X86
namespace avx2 {
void synthesizeFrame(const SubbandSamples& bands, SynthesisHistory& history, FramePcm& pcm);  // x86-64 and 32-bit x86 each have theirs
}
#endif
#if defined(__x86_64__)
namespace avx512 {
void synthesizeFrame(const SubbandSamples& bands, SynthesisHistory& history, FramePcm& pcm);
}
#endif

// Truncates toward zero, then clips to 16 bits. Limiting first gives the
// same result (everything between 32767 and 32768 truncates to 32767) and
// keeps the conversion in range.
inline int16_t toPcm(double acc) {
    const double limited = acc < -32768.0 ? -32768.0 : acc > 32767.0 ? 32767.0 : acc;
    return static_cast<int16_t>(static_cast<int32_t>(limited));
}

}  // namespace quavex
