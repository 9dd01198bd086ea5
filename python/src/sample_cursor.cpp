#include "sample_cursor.h"

namespace quavex::python {

bool SampleCursor::decodeFrame() {
    frameStart_ = position_;
    frame_ = decoder_.next();
    started_ = true;
    if (frame_.empty()) {
        ended_ = true;
        return false;
    }
    valid_ = decoder_.lastFrameValid();
    return true;
}

bool SampleCursor::skipFrame() {
    frame_ = {};
    started_ = true;
    const uint32_t pairs = decoder_.skip();
    if (pairs == 0) {
        ended_ = true;
        frameStart_ = position_;
        return false;
    }
    valid_ = decoder_.lastFrameValid();
    position_ += pairs;
    frameStart_ = position_;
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

void SampleCursor::restart() {
    frame_ = {};
    frameStart_ = position_ = 0;
    valid_ = true;
    if (!started_) return;  // nothing decoded yet: as new already
    started_ = false;
    ended_ = !reopen_();    // a source that fails now has nothing more to give
}

void SampleCursor::seek(uint64_t sample) {
    if (sample < frameStart_) restart();
    while (sample >= frameEnd()) {
        position_ = frameEnd();
        if (ended_) return;
        // A frame whose next one also ends before the target is only
        // parsed: that next one, decoded, rebuilds the synthesis history.
        const bool skippable = sample - position_ >= 2 * uint64_t{kSamplesPerFrame};
        if (!(skippable ? skipFrame() : decodeFrame())) return;
    }
    position_ = sample;
}

}  // namespace quavex::python
