// The baseline build of the parse: for any processor of the target.
#include "syntax/parse_frame_version7.h"

#include <cstring>

#include "syntax/frame_fields.h"
#include "syntax/version7_codes.h"

namespace quavex::baseline {
namespace {
#include "syntax/parse_frame_version7.inc"
}  // namespace

// The included parse steps sit in the unnamed namespace, so this build's copy stays apart from the
// one compiled for bmi2.
void parseFrameVersion7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame) {
    parseFrame(in, header, references, frame);
}

void parseFramePairVersion7(BitCursor& in, BitCursor& inNext, const StreamHeader& header, CarriedReferences& references,
                            CarriedReferences& referencesNext, FrameFields& frame, FrameFields& next) {
    parseFramePair(in, inNext, header, references, referencesNext, frame, next);
}

}  // namespace quavex::baseline

namespace quavex {

// The function's address identifies the build, so a stream's pair parse uses the same instruction
// set as its single parse.
FramePairParse pairParseOf(FrameParse parse) {
#ifdef QUAVEX_X86
    if (parse == bmi2::parseFrameVersion7) return bmi2::parseFramePairVersion7;
#endif
    if (parse == baseline::parseFrameVersion7) return baseline::parseFramePairVersion7;
    // A version 4 to 6 parse has the same signature and ends here, so callers must test for null
    // before calling the result.
    return nullptr;
}

}  // namespace quavex
