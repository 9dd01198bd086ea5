#pragma once

#include "stream/decoder_state.h"

namespace quavex {

// Parses one version 7 frame (the reader stands just after its jump
// information) into resolution, msBand, scfi, scfIndex, scfReference and
// quantSamples. Checks nothing: the driver judges the bits consumed.
void parseFrameVersion7(DecoderState& s);

// The same parse in each instruction set's build.
namespace baseline {
void parseFrameVersion7(DecoderState& s);
}
#if defined(__x86_64__) || defined(__i386__)
namespace bmi2 {
void parseFrameVersion7(DecoderState& s);
}
#endif

}  // namespace quavex
