#pragma once

#include "base/cpu_features.h"
#include "stream/decoder_state.h"

namespace quavex {

// Parses one version 7 frame (the reader stands just after its jump
// information) into resolution, msBand, scfi, scfIndex, scfReference and
// quantSamples. Checks nothing: the driver judges the bits consumed.
// One build per instruction set; a stream runs the one its kernels name
// (control/frame_kernels.h).
namespace baseline {
void parseFrameVersion7(DecoderState& s);
}
#ifdef QUAVEX_X86
namespace bmi2 {
void parseFrameVersion7(DecoderState& s);
}
#endif

}  // namespace quavex
