#include "control/chain_walk.h"

#include <algorithm>

#include "stream/bit_reader.h"
#include "stream/frame_reader.h"
#include "stream/word_ring.h"

namespace quavex {

void RefillLog::noteSince(const DecoderState& s, int64_t wordsLoadedBefore) {
    // A refill reads the next half of words: it moves wordsLoaded on.
    if (s.ring.wordsLoaded != wordsLoadedBefore) note(s.framing.ringHalf);
}

RunBoundary boundaryOf(const DecoderState& s, const RefillLog& refills) {
    RunBoundary b;
    b.framesDecoded = s.framing.framesDecoded;
    b.wordIndex = s.reader.wordIndex;
    b.bitPos = s.reader.bitPos;
    b.frameBits = s.framing.frameBits;
    b.frameStartRingBit = s.framing.frameStartRingBit;
    b.blockDamaged = s.framing.blockDamaged;
    b.wordsLoaded = s.ring.wordsLoaded;
    b.originWord = s.ring.originWord;
    b.nextJumpStreamBit = s.framing.nextJumpStreamBit;
    b.sourceFailed = s.input.failed;
    b.refills = refills;
    b.finished = !frameAvailable(s);
    return b;
}

bool atBlockStart(const DecoderState& s) {
    return s.framing.framesDecoded % static_cast<uint32_t>(s.header.framesPerBlock) == 0;
}

RunBoundary walkBlocks(DecoderState& s, uint32_t frames) {
    RefillLog log;
    const uint32_t first = s.framing.framesDecoded;
    const auto count = static_cast<uint32_t>(s.header.frameCount);
    const auto perBlock = static_cast<uint32_t>(s.header.framesPerBlock);
    while (frameAvailable(s)) {
        const uint32_t passed = s.framing.framesDecoded - first;
        if (passed > 0 && passed + perBlock > frames) break;
        const int64_t loaded = s.ring.wordsLoaded;
        // The block's jump information, then straight on to the next one:
        // the frame reader's way past a block whose last frame fails, and
        // where an intact block ends.
        beginFrame(s);
        s.framing.framesDecoded += std::min(perBlock, count - s.framing.framesDecoded) - 1;
        finishFrame(s, true);
        log.noteSince(s, loaded);
    }
    return boundaryOf(s, log);
}

}  // namespace quavex
