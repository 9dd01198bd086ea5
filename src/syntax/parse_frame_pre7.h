#pragma once

#include "stream/decoder_state.h"

namespace quavex {

// Parses one frame of a version 4, 5 or 6 stream into the same frame fields
// as the version 7 parser, plus scfDeltaCoded. Checks nothing.
void parseFramePre7(DecoderState& s);

// The same parse in each instruction set's build.
namespace baseline {
void parseFramePre7(DecoderState& s);
}
#if defined(__x86_64__) || defined(__i386__)
namespace bmi2 {
void parseFramePre7(DecoderState& s);
}
#endif

}  // namespace quavex
