// Deciding what a frame codes: the noise each channel may take at the
// quality setting, left/right or mid/side per band, intensity stereo, and
// classes the syntax can carry.
#pragma once

#include "encoder/encoder_options.h"
#include "encoder/frame_plan.h"
#include "encoder/stream_layout.h"

namespace quavex::encoder {

// The noise a quality allows in a frame: each channel's noise stays this far
// below its power, but no band is made finer than a floor under which the
// decoder's own rounding dominates.
struct QualityTarget {
    double noiseBelowSignalDb;
    double floor;  // squared 16-bit units
};
QualityTarget qualityTarget(int quality);

FramePlan planFrame(const SubbandFrame& frame, const StreamLayout& layout, const EncoderOptions& options);

}  // namespace quavex::encoder
