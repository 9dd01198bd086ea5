// What one frame codes, decided by the planner and written by a frame
// writer: per band and channel a class, scale factors and sample codes.
#pragma once

#include <array>
#include <cstdint>

#include "encoder/analysis_filterbank.h"

namespace quavex::encoder {

// One frame of subband samples, band-major: [channel][band][slot].
struct SubbandFrame {
    double sample[2][kBands][kSlotsPerFrame];
};

struct BandCoding {
    int cls = 0;                         // quantizer class 0..17
    int scfi = 0;                        // which parts share an index, 0..3
    std::array<int, 3> scf{63, 63, 63};  // scale-factor index of each 12-sample part
    std::array<int32_t, kSlotsPerFrame> codes{};
};

// In a mid/side band channel 0 carries the mid and channel 1 the side
// signal. In an intensity band channel 0 carries the shared samples and
// channel 1 only its own scale factors (its class stays 0).
struct FramePlan {
    BandCoding band[2][kBands];
    std::array<bool, kBands> midSide{};
};

}  // namespace quavex::encoder
