#pragma once

#include "base/cpu_features.h"
#include "stream/bit_cursor.h"
#include "stream/stream_header.h"
#include "syntax/frame_fields.h"

namespace quavex {

// Parses one frame of a version 4, 5 or 6 stream into the same frame fields
// as the version 7 parser, plus scfDeltaCoded. Checks nothing.
// One build per instruction set; a stream runs the one its kernels name
// (control/frame_kernels.h).
namespace baseline {
void parseFramePre7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame);
}
#ifdef QUAVEX_X86
namespace bmi2 {
void parseFramePre7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame);
}
#endif

}  // namespace quavex
