// Opening and closing a stream: the one place that reads the tags and the
// header, and the one sequence of open, check and release on failure.
#pragma once

#include <memory>

#include "quavex/byte_source.hpp"
#include "quavex/decoder.hpp"
#include "stream/decoder_state.h"

namespace quavex {

// Clears every part that decoding writes: the reader, the header, the
// framing, the validity, the frame, the references and the signal.
void resetDecoderState(DecoderState& s);

// Prepares a state (whose memory may hold anything) for decoding the stream
// the source holds with the given kernels: skips ID3v2 tags, notes an ID3v1
// tag, reads the stream header and leaves the reader on the first frame. The
// state takes the source. On failure the source is closed again, the state
// holds nothing open, and the reason is returned (cannotOpenFile for a null
// source).
OpenError openStream(DecoderState& s, std::unique_ptr<ByteSource> source, const FrameKernels& kernels);

// The same for the file at path, through a FileSource.
OpenError openStream(DecoderState& s, const char* path, const FrameKernels& kernels);

// Derives maxBand and intensityStartBand from the header's band field,
// intensity flag and bitrate.
void setBandLimits(StreamHeader& h);

// Closes the state's source if it has one; the state is closed after it.
void closeStream(DecoderState& s);

// A state allocated on its own, as the plug-in hands out: released with its
// source.
struct StreamRelease {
    void operator()(DecoderState* s) const;
};
using OpenedStream = std::unique_ptr<DecoderState, StreamRelease>;

// Allocates a state (without throwing) and opens the file at path into it,
// to run the given kernels.
// Null on failure, with the reason in `why` (cannotOpenFile too when the
// state cannot be allocated); nothing is left open then.
OpenedStream openNewStream(const char* path, const FrameKernels& kernels, OpenError& why);

// File position of the first frame's jump information: the stream byte of its
// word and the bit inside it.
struct FirstFramePosition {
    int32_t wordByte;
    int32_t bit;
};
FirstFramePosition firstFramePosition(int32_t streamVersion);

}  // namespace quavex
