#include "syntax/parse_frame_pre7.h"

#include "signal/cpu_features.h"

#include "syntax/frame_fields.h"
#include "syntax/pre7_codes.h"

namespace quavex {

namespace baseline {
namespace {
#include "syntax/parse_frame_pre7.inc"
}  // namespace

void parseFramePre7(DecoderState& s) { parseFrame(s); }
}  // namespace baseline

void parseFramePre7(DecoderState& s) {
#ifdef QUAVEX_X86
    if (cpuHasBmi2()) {
        bmi2::parseFramePre7(s);
        return;
    }
#endif
    baseline::parseFramePre7(s);
}

}  // namespace quavex
