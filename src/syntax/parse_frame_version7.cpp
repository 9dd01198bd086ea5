// The baseline build of the parse: for any processor of the target.
#include "syntax/parse_frame_version7.h"

#include "syntax/frame_fields.h"
#include "syntax/version7_codes.h"

namespace quavex::baseline {
namespace {
#include "syntax/parse_frame_version7.inc"
}  // namespace

void parseFrameVersion7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame) {
    parseFrame(in, header, references, frame);
}

}  // namespace quavex::baseline
