#include "control/exact_seek.h"

#include "control/frame_driver.h"

namespace quavex {
namespace {

// Whether the next frame holds output sample `target`: frames after the
// first deliver 1152 pairs each, silence or not.
bool nextFrameHolds(const DecoderState& s, const SampleIndex& index, uint64_t frameStart, uint64_t target) {
    if (s.framing.framesDecoded > 0) return target < frameStart + kSamplesPerFrame;
    return index.positionsKnown() && target < index.sampleOf(1);
}

}  // namespace

ExactLanding seekExactly(DecoderState& s, SampleIndex& index, uint64_t target) {
    const Checkpoint* from = index.atOrBeforeSample(target);
    restoreCheckpoint(s, *from);
    uint64_t at = from->sample;
    bool passed = false;
    while (!nextFrameHolds(s, index, at, target)) {
        if (index.due(s)) index.keep(s, s.frame);
        const bool first = s.framing.framesDecoded == 0;
        s.validity.endReason = EndReason::notEnded;
        const uint64_t pairs = static_cast<uint64_t>(skipFrame(s)) / 4;
        if (pairs == 0) return {at, true};
        passed = true;
        if (first && !index.positionsKnown()) {
            // Frame 0's length places every later frame; when the target lies
            // in it, start again before it, now that it is known.
            index.noteFrame0(pairs);
            if (target < pairs) return seekExactly(s, index, target);
        }
        at += pairs;
    }
    if (passed) rebuildHistory(s, s.frame);
    return {at, false};
}

}  // namespace quavex
