#pragma once

#include "stream/decoder_state.h"

namespace quavex {

// Parses one version 7 frame (the reader stands just after its jump
// information) into resolution, msBand, scfi, scfIndex, scfReference and
// quantSamples. Checks nothing: the driver judges the bits consumed.
void parseFrameVersion7(DecoderState& s);

}  // namespace quavex
