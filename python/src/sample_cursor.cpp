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

std::span<const int16_t> SampleCursor::next() {
    if (position_ >= frameEnd()) {
        if (ended_ || !decodeFrame()) return {};
    }
    const auto rest = frame_.subspan((position_ - frameStart_) * 2);
    position_ = frameEnd();
    return rest;
}

void SampleCursor::restart() {
    // The first frame again, decoded as after the open (nothing is carried
    // from frames before frame 0).
    if (started_) decoder_.seekToFrame(0);
    frame_ = {};
    frameStart_ = position_ = 0;
    started_ = ended_ = false;
    valid_ = true;
}

void SampleCursor::seek(uint64_t sample) {
    if (sample < frameStart_) restart();
    while (sample >= frameEnd()) {
        position_ = frameEnd();
        if (ended_ || !decodeFrame()) return;
    }
    position_ = sample;
}

}  // namespace quavex::python
