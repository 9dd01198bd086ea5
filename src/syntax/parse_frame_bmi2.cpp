// Both frame parsers built with three-operand shifts (shlx, shrx): the
// reader's shifts by a count from a table then need no moves into the count
// register. The parse steps are inlined into the two functions below, which
// carry the target.
#include "syntax/parse_frame_pre7.h"
#include "syntax/parse_frame_version7.h"

#include <cstring>

#include "base/cpu_features.h"

#include "syntax/frame_fields.h"
#include "syntax/pre7_codes.h"
#include "syntax/version7_codes.h"

#ifdef QUAVEX_X86
namespace quavex {
namespace {
namespace version7 {
#include "syntax/parse_frame_version7.inc"
}  // namespace version7

namespace pre7 {
#include "syntax/parse_frame_pre7.inc"
}  // namespace pre7
}  // namespace

namespace bmi2 {
__attribute__((target("bmi2"))) void parseFrameVersion7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame) {
    version7::parseFrame(in, header, references, frame);
}
__attribute__((target("bmi2"))) void parseFramePairVersion7(BitCursor& in, BitCursor& inNext, const StreamHeader& header,
                                                            CarriedReferences& references, CarriedReferences& referencesNext,
                                                            FrameFields& frame, FrameFields& next) {
    version7::parseFramePair(in, inNext, header, references, referencesNext, frame, next);
}
__attribute__((target("bmi2"))) void parseFramePre7(BitCursor& in, const StreamHeader& header, CarriedReferences& references, FrameFields& frame) {
    pre7::parseFrame(in, header, references, frame);
}
}  // namespace bmi2

}  // namespace quavex
#endif
