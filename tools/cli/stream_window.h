// A stretch of a stream's decoded output, exact to the sample: the output a
// decoding from the start would give between two sample positions, reached
// through a seek when it starts later on.
//
// Positions count the decoder's output samples (stereo pairs) from the start
// of a full decoding. Frame 0 delivers 671 pairs (1152 when it is damaged and
// replaced by silence), every later frame 1152. After a seek to frame r >= 1
// the first frame delivered restarts the synthesis filterbank and differs from
// a full decoding; from the next frame on the output is identical. So a window
// starting in frame g >= 2 seeks to frame g - 1 and drops that frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quavex/parallel_decoder.hpp"

namespace quavex::cli {

struct SampleWindow {
    uint64_t start = 0;
    std::optional<uint64_t> length;  // to the end of the stream when not given
};

class StreamWindow {
public:
    // The decoder must be open and not yet decoded from.
    StreamWindow(ParallelDecoder& decoder, SampleWindow window);

    // The next piece of the window's output (interleaved stereo); empty at
    // the end of the window or of the stream. Valid until the next call.
    std::span<const int16_t> next();

    // Goes through the whole window without making samples (the decoder
    // only parses): returns the pairs that next() would deliver in all, and
    // leaves the rest of this object as next() would at the end. Only on a
    // window not yet read from.
    uint64_t measure();

    // Whether the stream's output has ended, and where (in samples): known
    // when next() has returned empty at the end of the stream rather than of
    // the window.
    bool streamEnded() const { return ended_; }
    uint64_t endOfStream() const { return position_; }
    // Frames of the stream delivered up to the one last decoded: where the
    // stream ended, once it has.
    uint32_t framesDelivered() const { return frames_; }
    // Why the stream's output ended (notEnded while it has not).
    EndReason endReason() const { return ended_ ? decoder_.endReason() : EndReason::notEnded; }

    // Output positions of the damaged frames (delivered as silence) that
    // overlap the window, in order.
    const std::vector<uint64_t>& damagedFrames() const { return damaged_; }

private:
    // Decodes one frame; false at the end of the stream.
    bool decodeFrame();
    // Decodes frame 0 and seeks when the window starts later; true when the
    // frame last decoded belongs to a full decoding and may reach into the window.
    bool seekTowardStart();
    // The part of the frame last decoded that lies inside the window, as
    // pairs from the frame's start.
    std::pair<uint64_t, uint64_t> insideRange() const;
    std::span<const int16_t> insideWindow() const;

    ParallelDecoder& decoder_;
    SampleWindow window_;
    std::span<const int16_t> frame_;  // the frame last decoded (empty when measuring)
    uint64_t frameLength_ = 0;        // its pairs
    bool measuring_ = false;
    uint64_t position_ = 0;           // output position just after frame_
    uint32_t frames_ = 0;             // the stream's frame just after frame_
    bool started_ = false;
    bool ended_ = false;
    std::vector<uint64_t> damaged_;
};

}  // namespace quavex::cli
