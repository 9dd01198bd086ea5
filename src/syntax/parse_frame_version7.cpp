#include "syntax/parse_frame_version7.h"

#include "signal/cpu_features.h"

#include "syntax/frame_fields.h"
#include "syntax/version7_codes.h"

namespace quavex {

namespace baseline {
namespace {
#include "syntax/parse_frame_version7.inc"
}  // namespace

void parseFrameVersion7(DecoderState& s) { parseFrame(s); }
}  // namespace baseline

void parseFrameVersion7(DecoderState& s) {
#ifdef QUAVEX_X86
    if (cpuHasBmi2()) {
        bmi2::parseFrameVersion7(s);
        return;
    }
#endif
    baseline::parseFrameVersion7(s);
}

}  // namespace quavex
