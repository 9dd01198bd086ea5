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

inline constexpr int32_t kFirstFrameSkipPairs = 481;
inline constexpr int32_t kFirstFrameBytes = (kSamplesPerFrame - kFirstFrameSkipPairs) * 4;
inline constexpr int32_t kMaxBadFrameRun = 100;

}  // namespace quavex
