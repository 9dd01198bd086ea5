#include "sample_cursor.h"

#include <algorithm>

namespace quavex::python {
namespace {

// Frames a forward seek decodes and drops rather than seeking: the decoder's
// own seek parses the frames before its target again, which costs more
// than decoding a few.
constexpr uint64_t kFramesDecodedForward = 8;

}  // namespace

bool SampleCursor::decodeFrame() {
    frameStart_ = position_;
    frame_ = decoder_.next();
    if (frame_.empty()) {
        ended_ = true;
        return false;
    }
    if (atStart_) {
        firstFrameLength_ = frame_.size() / 2;
        atStart_ = false;
    }
    valid_ = decoder_.lastFrameValid();
    return true;
}

std::span<const int16_t> SampleCursor::next() {
    if (position_ >= frameEnd()) {
        if (ended_ || !decodeFrame()) return {};
    }
    const auto rest = frame_.subspan((position_ - frameStart_) * 2);
    position_ = frameEnd();
    return rest;
}

void SampleCursor::advanceTo(uint64_t sample) {
    while (sample >= frameEnd()) {
        position_ = frameEnd();
        if (ended_ || !decodeFrame()) return;
    }
    position_ = sample;
}

void SampleCursor::restart() {
    decoder_.seekToFrame(0);
    frame_ = {};
    frameStart_ = position_ = 0;
    atStart_ = true;
    ended_ = false;
    valid_ = true;
}

void SampleCursor::seek(uint64_t sample) {
    // Inside the frame at hand, or a little way ahead: no seek needed.
    if (!frame_.empty() && sample >= frameStart_ && sample < frameEnd()) {
        position_ = sample;
        return;
    }
    if (sample >= frameStart_ && firstFrameLength_ != 0 &&
        sample - frameStart_ < kFramesDecodedForward * kSamplesPerFrame) {
        advanceTo(sample);
        return;
    }
    if (!atStart_) restart();
    // Frame 0's length places every later frame.
    if (firstFrameLength_ == 0 && !decodeFrame()) return;
    const uint64_t first = firstFrameLength_;
    if (sample < first + kSamplesPerFrame) {
        advanceTo(sample);
        return;
    }
    const uint64_t frame = 1 + (sample - first) / kSamplesPerFrame;
    const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(frame - 1, UINT32_MAX));
    // Streams whose frames share jump information stop at a block's start,
    // which may be earlier; the frames from there on are decoded and dropped.
    const uint32_t reached = decoder_.seekToFrame(wanted);
    frame_ = {};
    ended_ = false;
    if (reached == 0) {
        frameStart_ = position_ = 0;
        atStart_ = true;
        advanceTo(sample);
        return;
    }
    position_ = first + uint64_t{reached - 1} * kSamplesPerFrame;
    // The priming frame: it restarts the filterbank and is not output.
    if (!decodeFrame()) return;
    position_ = frameEnd();
    frame_ = {};
    frameStart_ = position_;
    advanceTo(sample);
}

}  // namespace quavex::python
