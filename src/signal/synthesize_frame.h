#pragma once

#include "stream/decoder_state.h"

namespace quavex {

// Runs the 32-band polyphase synthesis over the frame's 36 slots of both
// channels and writes the 1152 stereo pairs of pcmBuffer.
void synthesizeFrame(DecoderState& s);

// Truncates toward zero, then clips to 16 bits.
inline int16_t toPcm(double acc) {
    if (acc > 32767.0) return 32767;
    if (acc < -32768.0) return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(acc));
}

}  // namespace quavex
