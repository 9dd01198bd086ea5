/*
 * Keeps a sparse table of jump information positions. A lookup steps down from the wanted number's
 * entry to the nearest one filled. The reset must run first: it sets the spacing that noting and
 * lookup share, and fills entry 0, where the downward search stops at the latest.
 */
#include "stream/jump_index.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace quavex {

void resetJumpIndex(DecoderState& s, int64_t firstJumpBit) {
    const uint64_t perBlock = s.header.framesPerBlock > 0 ? static_cast<uint64_t>(s.header.framesPerBlock) : 1;
    const uint64_t jumps = (static_cast<uint64_t>(static_cast<uint32_t>(s.header.frameCount)) + perBlock - 1) / perBlock;
    // With 5000 jumps the spacing becomes 8: 5000 / 4 = 1250 is still too many, 5000 / 8 = 625
    // fits.
    uint32_t spacing = 1;
    while (jumps / spacing >= kJumpIndexEntries) spacing *= 2;
    s.jumps.spacing = spacing;
    std::fill(std::begin(s.jumps.positions), std::end(s.jumps.positions), int64_t{-1});
    s.jumps.positions[0] = firstJumpBit;
    s.jumps.complete = 0;
    s.jumps.onChain = 1;
}

bool isIndexable(const DecoderState& s, int64_t position) {
    return position < s.input.streamBits && s.input.tagBytes + (position / 32 + 1) * 4 < s.input.sourceBytes;
}

void noteJump(DecoderState& s, uint64_t number, int64_t position) {
    // The spacing is a power of two: a mask and a shift instead of a division
    // on every hop.
    if ((number & (s.jumps.spacing - 1)) != 0) return;
    const uint64_t entry = number >> std::countr_zero(s.jumps.spacing);
    if (entry >= kJumpIndexEntries || !isIndexable(s, position)) return;
    s.jumps.positions[entry] = position;
}

KnownJump nearestKnownJump(const DecoderState& s, uint64_t n) {
    // Numbers beyond the table start the search at its last entry.
    uint64_t entry = std::min<uint64_t>(n / s.jumps.spacing, kJumpIndexEntries - 1);
    while (entry > 0 && s.jumps.positions[entry] < 0) --entry;
    return {entry * s.jumps.spacing, s.jumps.positions[entry]};
}

}  // namespace quavex
