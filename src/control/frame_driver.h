#pragma once

#include <cstdint>

#include "stream/decoder_state.h"

namespace quavex {

// Parses the next frame without synthesis: reads its jump information when
// one is due, then parses the frame, or skips it when an earlier frame of its
// block failed, and judges it into frameValid. Does not count the frame.
// Returns false when the frame was skipped rather than parsed.
bool parseAndJudgeFrame(DecoderState& s);

// After an invalid frame that has been counted: moves the reader to the next
// jump information; frames left in the block are then skipped as damaged.
void resynchronise(DecoderState& s);

// Decodes one frame into pcmBuffer without judging it. Returns the bytes the
// frame delivers: 4608, 2684 for the stream's first frame, or 0 when the
// stream is finished or its source has failed (then nothing changes).
int32_t decodeFrame(DecoderState& s);

// Decodes the next frame: invalid frames become silence and the reader
// resynchronises; more than 100 in a row end the stream; keeps the ring
// filled. Returns the bytes written, 0 when the stream is finished.
int32_t decodeNext(DecoderState& s, uint8_t* dest);

// As decodeNext, without making any samples: the frame is parsed and judged
// and the reader moves on exactly as decodeNext moves it. Returns the bytes
// decodeNext would have written. The synthesis does not see the frame.
int32_t skipNext(DecoderState& s);

inline constexpr int32_t kFirstFrameSkipPairs = 481;
inline constexpr int32_t kFirstFrameBytes = (kFramePairs - kFirstFrameSkipPairs) * 4;
inline constexpr int32_t kMaxBadFrameRun = 100;

}  // namespace quavex
