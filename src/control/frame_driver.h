// The way of one frame: read it (stream/frame_reader.h), parse, requantize,
// synthesize, deliver.
#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

// Decodes the next frame into dest (room for 4608 bytes): invalid frames
// become silence and the reader resynchronises; more than 100 in a row end
// the stream. Returns the bytes written: 4608, 2684 for the stream's first
// frame (the filterbank's start-up is dropped), 0 when the stream is finished
// (then nothing is written). An intact frame is synthesized straight into
// dest when dest is aligned for 16-bit samples.
int32_t decodeNext(DecoderState& s, uint8_t* dest);

// Parses the next frame without its signal and passes it, as a seek does on
// its way to a target (an invalid frame resynchronises, or in recovery mode
// is searched past; no count of invalid frames ends anything). Returns
// whether the frame was valid.
bool skipFrameWithoutEnd(DecoderState& s);

// As decodeNext, without making any samples: the frame is parsed and judged
// and the reader moves on exactly as decodeNext moves it. Returns the bytes
// decodeNext would have written. The synthesis does not see the frame.
int32_t skipFrame(DecoderState& s);

// decodeNext's parse step on its own, for callers that take the driver's
// steps one by one (the parallel workers). At each frame's start
// takeFrameAhead says whether the frame parsed ahead by the previous step
// stands (the state is the one that step left) and drops it either way; after
// beginFrame, parseBegunFrame parses the frame begun (from that parse when it
// stands; with pairAllowed, in version 7, together with the next where it
// can) and judges it; after finishFrame, keepFrameAhead keeps the next
// frame's parse for the next step, or drops it.
bool takeFrameAhead(DecoderState& s);
bool parseBegunFrame(DecoderState& s, bool fromAhead, bool pairAllowed, bool& pair);
void keepFrameAhead(DecoderState& s, bool pair, bool valid);

inline constexpr int32_t kFirstFrameSkipPairs = 481;
inline constexpr int32_t kFirstFrameBytes = (kSamplesPerFrame - kFirstFrameSkipPairs) * 4;
inline constexpr int32_t kMaxBadFrameRun = 100;

}  // namespace quavex
