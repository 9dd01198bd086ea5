// The shape of a frame: 32 subbands of 36 slots in each of two channels,
// kSamplesPerFrame (1152) stereo pairs of PCM.
#pragma once

#include "quavex/stream_info.h"

namespace quavex {

inline constexpr int kBands = 32;
inline constexpr int kSlots = 36;
inline constexpr int kChannels = 2;
inline constexpr int kFrameBytes = kSamplesPerFrame * 4;

// Milliseconds per sample, 1 / 44.1, as the double that durations and the
// report texts use.
inline constexpr double kMillisecondsPerSample = 0.022675736961451247;

}  // namespace quavex
