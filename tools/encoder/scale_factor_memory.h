// What the decoder remembers of scale factors from frame to frame, kept in
// step by the frame writers: the reference of each band's next first delta,
// and when each band last carried an absolute index.
#pragma once

#include <cstdint>

#include "encoder/analysis_filterbank.h"

namespace quavex::encoder {

// A seek parses the 33 frames before its target, with references cleared;
// an absolute index at least every 32 frames puts them right in time.
inline constexpr int64_t kAbsoluteIndexIntervalFrames = 32;

struct ScaleFactorMemory {
    int reference[2][kBands] = {};
    int64_t lastAbsolute[2][kBands];

    ScaleFactorMemory() {
        for (auto& channel : lastAbsolute) {
            for (auto& frame : channel) frame = -kAbsoluteIndexIntervalFrames;
        }
    }

    bool absoluteDue(int ch, int band, int64_t frame) const {
        return frame - lastAbsolute[ch][band] >= kAbsoluteIndexIntervalFrames;
    }
};

// The parts whose index a frame codes under each SCFI value, in stream order.
struct CodedParts {
    int count;
    int part[3];
};
inline constexpr CodedParts codedParts[4] = {{3, {0, 1, 2}}, {2, {0, 1, 0}}, {2, {0, 2, 0}}, {1, {0, 0, 0}}};

}  // namespace quavex::encoder
