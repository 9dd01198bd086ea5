// Following a stream's chain of jump information without parsing frames, the
// way the frame driver moves through the stream, so that runs of frames can be
// handed to other threads with the state they start from.
//
// The walk works on a whole DecoderState and in ring positions, refilling the
// ring on the driver's schedule: a jump information that sends the reader
// back into the half it started from reads what that half holds, which need
// not be the stream's words at that position. What a run of frames then does
// is compared, as a RunBoundary, with what the walk predicted for it.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

// The refills a stretch of decoding made, in order: with the state they
// started from, the ring's contents after them follow from these alone (each
// refill reads the file on from where the previous one stopped).
struct RefillLog {
    uint64_t halves = 0;  // bit i: the half of refill i
    int32_t count = 0;

    void note(int half) {
        if (count < 64) halves |= uint64_t(half) << count;
        ++count;
    }
    // Notes the refill the frame reader made when it finished a frame or
    // block, if it made one.
    void noteSince(const DecoderState& s, int64_t wordsLoadedBefore);
    bool operator==(const RefillLog&) const = default;
};

// Where a stretch of decoding left the state: everything the decoding of
// later frames depends on, except the values carried in the frame fields
// (scale-factor references, synthesis history) and the count of damaged
// frames in a row, which are settled in stream order.
struct RunBoundary {
    uint32_t framesDecoded = 0;
    uint16_t wordIndex = 0;
    int32_t bitPos = 0;
    int32_t frameBits = 0;
    int32_t frameStartRingBit = 0;
    bool blockDamaged = false;
    int64_t wordsLoaded = 0;
    int64_t originWord = 0;
    int64_t nextJumpStreamBit = 0;
    bool sourceFailed = false;
    RefillLog refills;
    bool finished = false;  // the stream ends here

    bool operator==(const RunBoundary&) const = default;
};

RunBoundary boundaryOf(const DecoderState& s, const RefillLog& refills);

// Whether the reader stands on a jump information (not inside a block).
bool atBlockStart(const DecoderState& s);

// Walks whole blocks (single frames for version 7) from a block start while
// the next block fits within `frames` frames (one block at least) and the
// stream goes on, assuming each block
// leads to the next jump information, as every intact block does and as the
// resynchronisation after a damaged one does. Returns the predicted boundary.
RunBoundary walkBlocks(DecoderState& s, uint32_t frames);

}  // namespace quavex
