#pragma once

#include "base/cpu_features.h"
#include "stream/bit_cursor.h"
#include "stream/stream_header.h"
#include "syntax/frame_fields.h"

namespace quavex {

// Parses one version 7 frame, from where the cursor stands (just after its
// jump information) into the frame's fields, taking each band's first
// scale-factor delta from the references and leaving its last index there;
// the cursor ends after the frame. Checks nothing: the driver judges the bits
// consumed.
// One build per instruction set; a stream runs the one its kernels name
// (control/frame_kernels.h).
namespace baseline {
void parseFrameVersion7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame);
}
#ifdef QUAVEX_X86
namespace bmi2 {
void parseFrameVersion7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame);
}
#endif

}  // namespace quavex
