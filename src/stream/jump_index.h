// The positions of a stream's jump information, found by the hops of seeks
// and by decoding, so that a later seek need not hop from the stream's start.
//
// Jump information number n (the one in front of frame n x framesPerBlock)
// lies where the chain of jump information from the stream's first one
// leads: each is followed by its 20 bits and then by the bits it counts. Entry
// m of the index holds the stream bit of number m x spacing, or -1.
// Only positions inside the stream's data are kept, and only where the word
// after the position's word is in the file too, so that a hop from an entry
// reads exactly what a hop from the start would have read there.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

// Clears the index for the stream just opened: only the first jump
// information's position (firstJumpBit) is known. The spacing is chosen so
// that the header's frame count fits in the index.
void resetJumpIndex(DecoderState& s, int64_t firstJumpBit);

// Notes that jump information number n lies at stream bit position.
void noteJump(DecoderState& s, uint64_t number, int64_t position);

// The known jump information with the largest number not above n (the first
// one at least is always known).
struct KnownJump {
    uint64_t number;
    int64_t position;
};
KnownJump nearestKnownJump(const DecoderState& s, uint64_t n);

// Whether a jump information at this position may be noted.
bool isIndexable(const DecoderState& s, int64_t position);

}  // namespace quavex
