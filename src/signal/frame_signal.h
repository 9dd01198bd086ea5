// What the signal stages make of a frame and keep from one frame to the
// next.
#pragma once

#include <cstdint>

#include "base/frame_shape.h"

namespace quavex {

inline constexpr int kFifoLength = 1024;

// The frame's subband samples band by band: [ch][b][j] is slot j of band b,
// as requantization makes them and the synthesis, running over slots, takes
// them.
using SubbandSamples = float[kChannels][kBands][kSlots];

// The synthesis filterbank's history of each channel, carried from frame to
// frame.
using SynthesisHistory = float[kChannels][kFifoLength];

// The frame's PCM: stereo pairs, left first.
using FramePcm = int16_t[kSamplesPerFrame][kChannels];

}  // namespace quavex
