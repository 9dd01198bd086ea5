#pragma once

#include "stream/decoder_state.h"

namespace quavex {

// Clears the reader, counters, flags and frame arrays.
void resetDecoderState(DecoderState& s);

// Prepares a state (whose memory may hold anything) for decoding the file at
// path with the given kernels: skips ID3v2 tags, notes an ID3v1 tag, reads
// the stream header and leaves the reader on the first frame. isOpen is 1 on
// success; on failure file is null or an open file the caller closes
// (closeStream).
void openStream(DecoderState& s, const char* path, const FrameKernels& kernels);

// Derives maxBand and intensityStartBand from the header's band field,
// intensity flag and bitrate.
void setBandLimits(DecoderState& s);

// Closes the state's file if it has one.
void closeStream(DecoderState& s);

// File position of the first frame's jump information: the stream byte of its
// word and the bit inside it.
struct FirstFramePosition {
    int32_t wordByte;
    int32_t bit;
};
FirstFramePosition firstFramePosition(int32_t streamVersion);

}  // namespace quavex
