/*
 * Keeps a bounded, ascending table of decoder states and puts one back so that decoding can resume
 * from it. While frames pass, keep copies the state once the frame count reaches nextFrame_, and a
 * full table is thinned first. A seek finds an entry through atOrBeforeSample and gives it to
 * restoreCheckpoint, which reloads the ring and rebuilds the synthesis history. Except for frame
 * 0, nothing is stored until the pair count of frame 0 is noted, since later sample positions
 * derive from it.
 */
#include "control/sample_index.h"

#include <algorithm>
#include <cstring>

#include "control/frame_kernels.h"
#include "stream/source_reads.h"
#include "stream/word_ring.h"

namespace quavex {

void SampleIndex::reset(uint32_t frames) {
    // For 1000 frames this gives 1000 / 64 + 2 = 17 slots, enough for the 16 multiples of 64 from
    // 0 to 960.
    const size_t wanted = std::min<size_t>(kMaxCheckpoints, size_t{frames} / 64 + 2);
    if (wanted > capacity_) {
        // Not cleared: a checkpoint is written whole before it is read, and
        // memory a short stream never reaches is never touched.
        entries_ = std::make_unique_for_overwrite<Checkpoint[]>(wanted);
        capacity_ = wanted;
    }
    count_ = 0;
    spacing_ = 64;
    nextFrame_ = 0;
    frame0Pairs_ = 0;
}

// Compacts in place, which works because kept never passes i. Going from spacing 64 to 128, frames
// 0, 64, 128, 192 give quotients 0, 0, 1, 1, so 0 and 128 stay.
void SampleIndex::thin() {
    spacing_ *= 2;
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i) {
        // The first of each stretch of the new spacing stays.
        if (kept == 0 || entries_[i].frame / spacing_ != entries_[kept - 1].frame / spacing_) entries_[kept++] = entries_[i];
    }
    count_ = kept;
}

void SampleIndex::keep(const DecoderState& s, const int32_t (&references)[kChannels][kBands], int32_t badFrameRun,
                       const FrameFields& lastParsed) {
    const uint32_t frame = s.framing.framesDecoded;
    if (frame < nextFrame_ || capacity_ == 0 || s.input.failed || !ringRestorable(s)) return;
    if (frame > 0 && frame0Pairs_ == 0) return;  // positions are not known yet
    if (count_ == capacity_) thin();
    // Computed after any thinning, so it uses the doubled spacing: frame 130 at spacing 64 makes
    // 192 the next one due.
    nextFrame_ = (frame / spacing_ + 1) * spacing_;
    // Frames must strictly ascend, or the binary search in atOrBeforeSample breaks.
    if (count_ > 0 && entries_[count_ - 1].frame >= frame) return;
    Checkpoint& c = entries_[count_++];
    c.frame = frame;
    c.sample = sampleOf(frame);
    c.reader = s.reader;
    c.wordsLoaded = s.ring.wordsLoaded;
    c.originWord = s.ring.originWord;
    c.halfSourceWord[0] = s.ring.halfSourceWord[0];
    c.halfSourceWord[1] = s.ring.halfSourceWord[1];
    c.framing = s.framing;
    c.validity = s.validity;
    c.validity.badFrameRun = badFrameRun;
    c.onChain = s.jumps.onChain;
    c.lostFramesLeft = s.recovery.lostFramesLeft;
    c.recoveryEnded = s.recovery.ended;
    c.recoveryEndedAtDataEnd = s.recovery.endedAtDataEnd;
    std::memcpy(c.references.scfReference, references, sizeof c.references.scfReference);
    c.lastParsed = lastParsed;
}

const Checkpoint* SampleIndex::atOrBeforeSample(uint64_t p) const {
    const Checkpoint* begin = entries_.get();
    const Checkpoint* end = begin + count_;
    // Finds the first entry starting after p, so the one before it covers p; null means the table
    // is empty or starts later.
    const Checkpoint* after = std::upper_bound(begin, end, p, [](uint64_t v, const Checkpoint& c) { return v < c.sample; });
    return after == begin ? nullptr : after - 1;
}

uint64_t SampleIndex::sampleOf(uint32_t frame) const {
    return frame == 0 ? 0 : frame0Pairs_ + uint64_t{frame - 1} * kSamplesPerFrame;
}

void rebuildHistory(DecoderState& s, const FrameFields& lastParsed) {
    const FrameKernels& kernels = *s.kernels;
    SignalState& signal = s.signal;
    std::memset(signal.history, 0, sizeof signal.history);
    kernels.requantize(s.header, lastParsed, signal.bandSamples);
    if (s.header.intensityStereo) kernels.reconstructIntensity(s.header, lastParsed, signal.bandSamples);
    kernels.synthesize(signal.bandSamples, signal.history, signal.pcm);
}

bool restoreCheckpoint(DecoderState& s, const Checkpoint& c) {
    s.reader = c.reader;
    s.ring.wordsLoaded = c.wordsLoaded;
    s.ring.originWord = c.originWord;
    s.ring.halfSourceWord[0] = c.halfSourceWord[0];
    s.ring.halfSourceWord[1] = c.halfSourceWord[1];
    s.framing = c.framing;
    s.validity = c.validity;
    s.jumps.onChain = c.onChain;
    s.recovery.lostFramesLeft = c.lostFramesLeft;
    s.recovery.ended = c.recoveryEnded;
    s.recovery.endedAtDataEnd = c.recoveryEndedAtDataEnd;
    s.references = c.references;
    s.frame = c.lastParsed;
    // A source that failed once may give its bytes now: the checkpoint was
    // taken where it had not failed.
    s.input.failed = false;
    // Needs the ring fields set above. It reads the source too, so the seek to the next word to
    // load comes after it.
    restoreRing(s);
    if (!s.input.failed) seekSource(s, sourceOffsetOfWord(s, s.ring.wordsLoaded));
    rebuildHistory(s, c.lastParsed);
    return !s.input.failed;
}

}  // namespace quavex
