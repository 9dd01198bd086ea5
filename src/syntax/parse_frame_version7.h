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
// parseFramePairVersion7 parses frame and the frame after it (inNext on its
// first bit, after its jump information) as two calls would, the second's
// sample codes in one loop with the first's: frame, references and in end as
// the first call leaves them; next receives what the second frame codes
// (adoptParsedFields puts it over the first's fields), referencesNext the
// references after it.
// One build per instruction set; a stream runs the one its kernels name
// (control/frame_kernels.h).
namespace baseline {
void parseFrameVersion7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame);
void parseFramePairVersion7(BitCursor& in, BitCursor& inNext, const StreamHeader& header, CarriedReferences& references,
                            CarriedReferences& referencesNext, FrameFields& frame, FrameFields& next);
}
#ifdef QUAVEX_X86
namespace bmi2 {
void parseFrameVersion7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame);
void parseFramePairVersion7(BitCursor& in, BitCursor& inNext, const StreamHeader& header, CarriedReferences& references,
                            CarriedReferences& referencesNext, FrameFields& frame, FrameFields& next);
}
#endif

using FrameParse = void (*)(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame);
using FramePairParse = void (*)(BitCursor& in, BitCursor& inNext, const StreamHeader& header, CarriedReferences& references,
                                CarriedReferences& referencesNext, FrameFields& frame, FrameFields& next);

// The pair parse of the same build as parse, a version 7 parse above; nullptr
// for another.
FramePairParse pairParseOf(FrameParse parse);

}  // namespace quavex
