// The kept index of exact positions: at a regular spacing of frames, what
// resuming the stream there needs for its output to be exactly that of a
// decoding from the start.
//
// A checkpoint holds the state between two frames but for what the stream's
// own bytes give back (the ring's words, read again from the source) and for
// the synthesis history, which after any frame depends on that frame's
// subband samples alone: it is rebuilt from the fields of the last frame
// parsed (all zeros at the start and after a recovery that cleared them, which
// rebuild the cleared history). Frames pass in stream order from an exact
// state (decoding, skipping to a target, the parallel decoder's runs); a
// checkpoint is kept whenever one crosses the next multiple of the spacing
// where the ring can be read back. When the table is full the spacing
// doubles and every other checkpoint goes, so the memory stays bounded
// whatever the stream's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "stream/decoder_state.h"

namespace quavex {

struct Checkpoint {
    uint32_t frame;   // frames decoded or passed before it
    uint64_t sample;  // output position of that frame's first sample
    RingReader reader;
    int64_t wordsLoaded;
    int64_t originWord;
    int64_t halfSourceWord[2];
    FramingState framing;
    Validity validity;
    bool onChain;
    uint32_t lostFramesLeft;
    bool recoveryEnded;
    bool recoveryEndedAtDataEnd;
    CarriedReferences references;
    FrameFields lastParsed;  // the fields the synthesis history is rebuilt from
};

class SampleIndex {
public:
    // A table for a stream of `frames` frames (the header's count): at most
    // kMaxCheckpoints, fewer for a short stream.
    void reset(uint32_t frames);
    void clear() { count_ = 0; }

    // Whether the state, exact and between two frames, is due for a
    // checkpoint: the one-compare test decoding makes before every frame.
    bool due(const DecoderState& s) const { return s.framing.framesDecoded >= nextFrame_; }
    // Keeps the state as a checkpoint when it is due, its ring can be read
    // back and the output positions are known (frame 0's length noted).
    // `lastParsed` is the fields the history is rebuilt from (the
    // state's own, or a parallel run's).
    void keep(const DecoderState& s, const FrameFields& lastParsed) {
        keep(s, s.references.scfReference, s.validity.badFrameRun, lastParsed);
    }
    // The same for a state whose references and count of damaged frames in
    // a row were settled apart from it (a parallel run's start).
    void keep(const DecoderState& s, const int32_t (&references)[kChannels][kBands], int32_t badFrameRun,
              const FrameFields& lastParsed);
    // The first frame at which a checkpoint is due.
    uint32_t nextDue() const { return nextFrame_; }

    const Checkpoint* last() const { return count_ > 0 ? &entries_[count_ - 1] : nullptr; }
    // The last checkpoint at or before output sample p.
    const Checkpoint* atOrBeforeSample(uint64_t p) const;

    // Frame 0 delivers 671 pairs, or 1152 of silence when damaged: every
    // later frame's output position follows from it.
    void noteFrame0(uint64_t pairs) { frame0Pairs_ = pairs; }
    bool positionsKnown() const { return frame0Pairs_ != 0; }
    uint64_t sampleOf(uint32_t frame) const;

    uint32_t spacing() const { return spacing_; }
    size_t count() const { return count_; }
    size_t bytes() const { return capacity_ * sizeof(Checkpoint); }

    // 8 MiB of checkpoints at most.
    static constexpr size_t kMaxCheckpoints = (size_t{8} << 20) / sizeof(Checkpoint);

private:
    void thin();

    std::unique_ptr<Checkpoint[]> entries_;
    size_t capacity_ = 0;
    size_t count_ = 0;
    uint32_t spacing_ = 64;
    uint32_t nextFrame_ = 0;
    uint64_t frame0Pairs_ = 0;
};

// Puts the state where the checkpoint was taken: its ring read again from
// the source, the source positioned for the next refill, the synthesis
// history rebuilt. False when the source fails.
bool restoreCheckpoint(DecoderState& s, const Checkpoint& c);

// The synthesis history a frame's fields leave, made in the state.
void rebuildHistory(DecoderState& s, const FrameFields& lastParsed);

}  // namespace quavex
