// A decoder's output addressed by sample: from any position, exactly what a
// decoding from the start delivers there, reached through the decoder's
// frame seek.
//
// Positions count output samples (stereo pairs) of a full decoding. Frame 0
// delivers 671 pairs (1152 when it is damaged and given as silence), every
// later frame 1152. After a seek to frame r >= 1 the first frame delivered
// restarts the synthesis filterbank and differs from a full decoding; from
// the next one on the output is the same. So a position in frame g >= 2 is
// reached by seeking to frame g - 1 and dropping that frame.
#pragma once

#include <cstdint>
#include <span>

#include "quavex/decoder.hpp"

namespace quavex::python {

class SampleCursor {
public:
    // The decoder must be open and not yet decoded from.
    explicit SampleCursor(Decoder& decoder) : decoder_(decoder) {}

    // The output from the current position to the end of its frame
    // (interleaved stereo), and the position moves past it. Empty at the end
    // of the stream. Valid until the next call of next() or seek().
    std::span<const int16_t> next();

    // Moves to a sample position; at or past the end, to the end of the
    // stream (where position() tells the end).
    void seek(uint64_t sample);

    uint64_t position() const { return position_; }
    // Whether the frame that next() last took its samples from was intact.
    bool lastFrameValid() const { return valid_; }

private:
    // Decodes the frame at position_; false at the end of the stream.
    bool decodeFrame();
    uint64_t frameEnd() const { return frameStart_ + frame_.size() / 2; }
    // Decodes forward until the frame holding the sample, dropping what lies before it.
    void advanceTo(uint64_t sample);
    // Back to the stream's first frame, as after the open.
    void restart();

    Decoder& decoder_;
    std::span<const int16_t> frame_;  // the frame decoded last, whole; empty when none
    uint64_t frameStart_ = 0;         // output position of frame_'s first pair
    uint64_t position_ = 0;           // of the next sample next() delivers
    uint64_t firstFrameLength_ = 0;   // frame 0's pairs; 0 until it is decoded
    bool atStart_ = true;             // the next frame decoded is frame 0
    bool ended_ = false;
    bool valid_ = true;
};

}  // namespace quavex::python
