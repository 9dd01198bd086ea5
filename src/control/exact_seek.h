// Reaching an output sample exactly: from the index's nearest checkpoint
// before it, the frames up to the one that holds the sample are passed with
// the driver's own steps (parse only, every end rule and recovery decision
// as in a decoding from the start, checkpoints kept on the way), and the
// synthesis history is rebuilt from the last frame parsed. The next frame the
// driver decodes is then exactly the one a decoding from the start delivers.
#pragma once

#include <cstdint>

#include "control/sample_index.h"
#include "stream/decoder_state.h"

namespace quavex {

struct ExactLanding {
    uint64_t frameStart;  // output position of the next frame's first sample
    bool ended;           // the stream ends there (the state's endReason says why)
};

// Needs the index's first checkpoint, the stream's start.
ExactLanding seekExactly(DecoderState& s, SampleIndex& index, uint64_t target);

}  // namespace quavex
