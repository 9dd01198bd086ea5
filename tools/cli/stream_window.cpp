#include "cli/stream_window.h"

#include <algorithm>

namespace quavex::cli {

StreamWindow::StreamWindow(Decoder& decoder, SampleWindow window) : decoder_(decoder), window_(window) {}

bool StreamWindow::decodeFrame() {
    frame_ = decoder_.next();
    if (frame_.empty()) {
        ended_ = true;
        return false;
    }
    const uint64_t at = position_;
    position_ += frame_.size() / 2;
    frames_ += 1;
    if (!decoder_.lastFrameValid() && !insideWindow().empty()) damaged_.push_back(at);
    return true;
}

std::span<const int16_t> StreamWindow::insideWindow() const {
    const uint64_t at = position_ - frame_.size() / 2;
    const uint64_t end = window_.length ? window_.start + *window_.length : UINT64_MAX;
    const uint64_t from = std::max(at, window_.start);
    const uint64_t to = std::min(position_, end);
    if (from >= to) return {};
    return frame_.subspan((from - at) * 2, (to - from) * 2);
}

// Frame 0 is decoded first: its length (671 pairs, or 1152 when damaged)
// places every later frame. A window starting in frame g >= 2 then seeks to
// frame g - 1, whose output only primes the filterbank and is dropped.
bool StreamWindow::seekTowardStart() {
    if (!decodeFrame()) return false;
    const uint64_t firstFrameLength = position_;
    if (window_.start < firstFrameLength + kSamplesPerFrame) return true;
    const uint64_t frame = 1 + (window_.start - firstFrameLength) / kSamplesPerFrame;
    const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(frame - 1, UINT32_MAX));
    // Streams whose frames share jump information stop at a block's start,
    // which may be earlier; frames from there to the window are decoded and
    // dropped.
    const uint32_t reached = decoder_.seekToFrame(wanted);
    frame_ = {};
    frames_ = reached;
    if (reached == 0) {
        position_ = 0;  // back at the start: decoding goes on as from the open
        return false;
    }
    position_ = firstFrameLength + uint64_t{reached - 1} * kSamplesPerFrame;
    decodeFrame();  // the priming frame, wholly before the window
    return false;
}

std::span<const int16_t> StreamWindow::next() {
    if (!started_) {
        started_ = true;
        if (seekTowardStart()) {
            if (const auto part = insideWindow(); !part.empty()) return part;
        }
    }
    const uint64_t end = window_.length ? window_.start + *window_.length : UINT64_MAX;
    while (!ended_ && position_ < end) {
        if (!decodeFrame()) break;
        if (const auto part = insideWindow(); !part.empty()) return part;
    }
    return {};
}

}  // namespace quavex::cli
