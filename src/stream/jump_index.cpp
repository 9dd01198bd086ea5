#include "stream/jump_index.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace quavex {

void resetJumpIndex(DecoderState& s, int64_t firstJumpBit) {
    const uint64_t perBlock = s.framesPerBlock > 0 ? static_cast<uint64_t>(s.framesPerBlock) : 1;
    const uint64_t jumps = (static_cast<uint64_t>(static_cast<uint32_t>(s.frameCount)) + perBlock - 1) / perBlock;
    uint32_t spacing = 1;
    while (jumps / spacing >= kJumpIndexEntries) spacing *= 2;
    s.jumpIndexSpacing = spacing;
    std::fill(std::begin(s.jumpIndex), std::end(s.jumpIndex), int64_t{-1});
    s.jumpIndex[0] = firstJumpBit;
    s.jumpIndexComplete = 0;
    s.onJumpChain = 1;
}

bool isIndexable(const DecoderState& s, int64_t position) {
    return position < s.streamBits && s.tagBytes + (position / 32 + 1) * 4 < s.fileBytes;
}

void noteJump(DecoderState& s, uint64_t number, int64_t position) {
    // The spacing is a power of two: a mask and a shift instead of a division
    // on every hop.
    if ((number & (s.jumpIndexSpacing - 1)) != 0) return;
    const uint64_t entry = number >> std::countr_zero(s.jumpIndexSpacing);
    if (entry >= kJumpIndexEntries || !isIndexable(s, position)) return;
    s.jumpIndex[entry] = position;
}

KnownJump nearestKnownJump(const DecoderState& s, uint64_t n) {
    uint64_t entry = std::min<uint64_t>(n / s.jumpIndexSpacing, kJumpIndexEntries - 1);
    while (entry > 0 && s.jumpIndex[entry] < 0) --entry;
    return {entry * s.jumpIndexSpacing, s.jumpIndex[entry]};
}

}  // namespace quavex
