// Filling the word ring from the file, and mapping ring positions back to
// positions in the stream.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

// Fills the whole ring from stream word firstWord (positions the file there).
void fillRing(DecoderState& s, int64_t firstWord);

// Refills half h (0 or 1) with the next 32768 words from the file.
void refillHalf(DecoderState& s, int h);

// The refill rule after a frame: when the reader has left the half it was in
// before the frame, that half is refilled.
inline void refillIfHalfChanged(DecoderState& s, int halfBefore) {
    if (s.wordIndex / kHalfWords != halfBefore) refillHalf(s, halfBefore);
}

// Stream bit position (counted from the stream's first bit) of the reader.
int64_t readerStreamBit(const DecoderState& s);

}  // namespace quavex
