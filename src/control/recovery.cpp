#include "control/recovery.h"

#include <algorithm>
#include <cstring>

#include "control/resync_search.h"
#include "stream/bit_reader.h"
#include "stream/frame_reader.h"
#include "stream/word_ring.h"

namespace quavex {
namespace {

constexpr int kJumpBits = 20;

uint32_t framesPerBlock(const DecoderState& s) { return static_cast<uint32_t>(s.header.framesPerBlock); }

// Whether frame n is the last one its jump information covers.
bool endsBlock(const DecoderState& s, uint32_t n) {
    return (n + 1) % framesPerBlock(s) == 0 || n + 1 == static_cast<uint32_t>(s.header.frameCount);
}


}  // namespace

void setRecoveryWorkspace(DecoderState& s, ResyncWorkspace* workspace) {
    s.recovery.workspace = workspace;
    if (workspace != nullptr) workspace->memo.clear();  // a new stream
    resetRecoveryProgress(s);
}

void resetRecoveryProgress(DecoderState& s) {
    s.recovery.lostFramesLeft = 0;
    s.recovery.ended = false;
    s.recovery.endedAtDataEnd = false;
}

bool recoverAfterFailure(DecoderState& s) {
    const uint32_t count = static_cast<uint32_t>(s.header.frameCount);
    if (s.framing.framesDecoded >= count) return false;  // nothing follows
    const uint32_t failedFrame = s.framing.framesDecoded - 1;
    const uint64_t failedBlock = failedFrame / framesPerBlock(s);
    const FailedBlock failed{s.framing.nextJumpStreamBit - kJumpBits - s.framing.frameBits, static_cast<uint32_t>(s.framing.frameBits),
                             endsBlock(s, failedFrame) ? readerStreamBit(s) : -1, failedBlock};
    ResyncWorkspace& workspace = *s.recovery.workspace;
    ResyncResult found;
    if (const ResyncResult* known = workspace.memo.find(failed)) {
        found = *known;
    } else {
        StateWordSource words(s);
        found = findResyncPoint(words, FrameLayout::of(s), failed, workspace);
        workspace.memo.keep(failed, found);
    }
    if (!found.found) {
        // The frames left in the damaged block are silence, as without
        // recovery, and then the stream ends.
        const uint64_t blockEnd = (failedBlock + 1) * framesPerBlock(s);
        s.recovery.lostFramesLeft = static_cast<uint32_t>(std::min<uint64_t>(blockEnd, count) - s.framing.framesDecoded);
        s.recovery.ended = true;
        s.recovery.endedAtDataEnd = found.reachedDataEnd;
        s.jumps.onChain = false;
        return false;
    }
    // The lost frames run up to the first frame of the block found; the
    // frame count ends them early if the estimate overshoots it.
    const uint64_t resumeFrame = (failedBlock + found.lostBlocks) * framesPerBlock(s);
    s.recovery.lostFramesLeft = static_cast<uint32_t>(std::min<uint64_t>(resumeFrame, count) - s.framing.framesDecoded);
    // The frames after a recovery are read from the file's own words, as
    // the search read them, in a block not yet damaged.
    placeReaderAt(s, found.jumpBit);
    s.framing.blockDamaged = false;
    // When only the failed frame's length was damaged (its parse ended
    // where the intact frames found begin, and nothing else was lost), the
    // frame itself was intact: the next one takes over what its parse
    // carried and its synthesis history, and decodes as in the clean stream.
    // Otherwise the failed frame's fields are noise whose values lean on
    // references from however far back decoding started, which a seek
    // cannot repeat: the frames found start as after a seek, with nothing
    // carried over, and the synthesis from silence rather than from noise.
    const bool onlyLengthDamaged = found.lostBlocks == 1 && found.jumpBit == failed.parseEndBit;
    if (!onlyLengthDamaged) {
        s.frame = {};
        s.references = {};
        std::memset(s.signal.history, 0, sizeof s.signal.history);
    }
    s.jumps.onChain = true;
    return true;
}

void passLostFrame(DecoderState& s) {
    s.recovery.lostFramesLeft -= 1;
    s.framing.framesDecoded += 1;
    s.validity.frameValid = false;
}

}  // namespace quavex
