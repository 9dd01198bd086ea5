#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

// The frame a position in milliseconds falls in (before limiting to the stream).
int32_t targetFrame(int32_t positionMs);

// Repositions the stream so that the next decodeNext decodes the frame at
// positionMs (negative: the start; past the end: the end). Frames before the
// target are parsed, not synthesised, so that scale-factor references carried
// between frames are right.
void seekToPosition(DecoderState& s, int32_t positionMs);

// The same for a target frame (compared with frameCount as signed numbers;
// negative targets go to the start).
void seekToFrame(DecoderState& s, int32_t targetFrame);

}  // namespace quavex
