// Recovery mode: what the frame driver and the seek do differently when a
// frame fails and recovery is on.
//
// A failed frame is still a frame of silence. Then, instead of trusting the
// jump information of the damaged block, the stream is searched
// (control/resync_search.h) for the next place where intact frames follow
// one another; the blocks the lost bits held become frames of silence too,
// so that the audio after the damage keeps its time, and decoding goes on
// there. When the search finds nothing the stream ends.
//
// Everything here depends only on the stream's bits from the failed block
// on: decoding from the start and a seek's forward parse take the same
// decisions, and both note the positions found in the jump index.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

inline bool recoveryOn(const DecoderState& s) { return s.recovery.workspace != nullptr; }

// Switches recovery on for an opened stream (off with nullptr). The
// workspace must outlive the stream.
void setRecoveryWorkspace(DecoderState& s, ResyncWorkspace* workspace);

// Clears what a recovery left pending (a seek restarts from a known jump
// information).
void resetRecoveryProgress(DecoderState& s);

// After a frame that failed and has been counted: finds the position to go
// on from and moves the reader there, with the lost frames still due as
// silence; or ends the stream. Nothing is searched when the failed frame was
// the stream's last. Returns whether the reader was moved.
bool recoverAfterFailure(DecoderState& s);

// Whether the next frame is one of the lost ones, due as silence.
inline bool lostFrameDue(const DecoderState& s) { return s.recovery.lostFramesLeft > 0; }

// Passes over one lost frame: counts it, as damaged.
void passLostFrame(DecoderState& s);

}  // namespace quavex
