#pragma once

#include "stream/decoder_state.h"

namespace quavex {

// Parses one frame of a version 4, 5 or 6 stream into the same frame fields
// as the version 7 parser, plus scfDeltaCoded. Checks nothing.
void parseFramePre7(DecoderState& s);

}  // namespace quavex
