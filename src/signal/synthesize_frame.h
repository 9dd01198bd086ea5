#pragma once

#include "stream/decoder_state.h"

namespace quavex {

// Runs the 32-band polyphase synthesis over the frame's 36 slots of both
// channels and writes the 1152 stereo pairs of pcmBuffer.
void synthesizeFrame(DecoderState& s);

// Truncates toward zero, then clips to 16 bits. Limiting first gives the
// same result (everything between 32767 and 32768 truncates to 32767) and
// keeps the conversion in range.
inline int16_t toPcm(double acc) {
    const double limited = acc < -32768.0 ? -32768.0 : acc > 32767.0 ? 32767.0 : acc;
    return static_cast<int16_t>(static_cast<int32_t>(limited));
}

}  // namespace quavex
