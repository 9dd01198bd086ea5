// The shape of a frame: 32 subbands of 36 slots in each of two channels,
// 1152 stereo pairs of PCM.
#pragma once

namespace quavex {

inline constexpr int kBands = 32;
inline constexpr int kSlots = 36;
inline constexpr int kChannels = 2;
inline constexpr int kFramePairs = 1152;
inline constexpr int kFrameBytes = kFramePairs * 4;

}  // namespace quavex
