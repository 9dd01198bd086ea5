// A decoder's output addressed by sample: from any position, exactly what a
// decoding from the start delivers there.
//
// Positions count output samples (stereo pairs) of a full decoding. The
// cursor gets there by going forward from where it is, or from the start for
// a position behind it: frames well before the target are only parsed (which
// keeps the scale-factor references carried from frame to frame), the last
// one before the target's frame is decoded, which gives the synthesis
// filterbank the history it has in a full decoding, and dropped. It does not
// use the decoder's seek: that seek parses only a bounded run of frames before
// its target, so scale-factor references older than the run (a band silent
// for a while) are not those of a full decoding, and every frame after the
// target can come out different.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "quavex/parallel_decoder.hpp"

namespace quavex::python {

class SampleCursor {
public:
    // The decoder must be open and not yet decoded from. `reopen` opens it
    // again on its source, as new (false when it cannot): the way back to the
    // start, since the decoder's seek to frame 0 keeps fields of the frames
    // parsed before it.
    SampleCursor(ParallelDecoder& decoder, std::function<bool()> reopen) : decoder_(decoder), reopen_(std::move(reopen)) {}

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
    // Moves past the frame at position_ by parsing it alone; false at the end.
    bool skipFrame();
    uint64_t frameEnd() const { return frameStart_ + frame_.size() / 2; }
    // Back to the stream's first frame, as after the open.
    void restart();

    ParallelDecoder& decoder_;
    std::function<bool()> reopen_;
    std::span<const int16_t> frame_;  // the frame decoded last, whole; empty when none
    uint64_t frameStart_ = 0;         // output position of frame_'s first pair
    uint64_t position_ = 0;           // of the next sample next() delivers
    bool started_ = false;            // a frame was decoded since the open or the restart
    bool ended_ = false;
    bool valid_ = true;
};

}  // namespace quavex::python
