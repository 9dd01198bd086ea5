// The baseline build of the parse: for any processor of the target.
#include "syntax/parse_frame_pre7.h"

#include "syntax/frame_fields.h"
#include "syntax/pre7_codes.h"

namespace quavex::baseline {
namespace {
#include "syntax/parse_frame_pre7.inc"
}  // namespace

void parseFramePre7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame) {
    parseFrame(in, header, references, frame);
}

}  // namespace quavex::baseline
