#include "cli/stream_window.h"

#include <algorithm>

#include "cli/interruption.h"

namespace quavex::cli {

StreamWindow::StreamWindow(ParallelDecoder& decoder, SampleWindow window) : decoder_(decoder), window_(window) {}

bool StreamWindow::decodeFrame() {
    if (measuring_) {
        frameLength_ = decoder_.skip();
    } else {
        frame_ = decoder_.next();
        frameLength_ = frame_.size() / 2;
    }
    if (frameLength_ == 0) {
        ended_ = true;
        return false;
    }
    const uint64_t at = position_;
    position_ += frameLength_;
    frames_ += 1;
    const auto [from, to] = insideRange();
    if (!decoder_.lastFrameValid() && from < to) damaged_.push_back(at);
    return true;
}

std::pair<uint64_t, uint64_t> StreamWindow::insideRange() const {
    const uint64_t at = position_ - frameLength_;
    const uint64_t end = window_.length ? window_.start + *window_.length : UINT64_MAX;
    const uint64_t from = std::max(at, window_.start);
    const uint64_t to = std::min(position_, end);
    if (from >= to) return {0, 0};
    return {from - at, to - at};
}

std::span<const int16_t> StreamWindow::insideWindow() const {
    const auto [from, to] = insideRange();
    if (from >= to) return {};
    return frame_.subspan(from * 2, (to - from) * 2);
}

uint64_t StreamWindow::measure() {
    measuring_ = true;
    started_ = true;
    uint64_t pairs = 0;
    const auto inside = [&] {
        const auto [from, to] = insideRange();
        return to - from;
    };
    if (seekTowardStart()) pairs += inside();
    const uint64_t end = window_.length ? window_.start + *window_.length : UINT64_MAX;
    while (!ended_ && position_ < end && decodeFrame()) {
        stopIfInterrupted();
        pairs += inside();
    }
    measuring_ = false;
    return pairs;
}

// Frame 0 is decoded first: its length (671 pairs, or 1152 when damaged)
// places every later frame. Frames wholly before the one ahead of the window
// are then only parsed (Decoder::skip): their scale-factor references, and
// the count of damaged frames that may end the stream, come out exactly as
// in a decoding from the start, which the decoder's seek (a jump near the
// target and a few frames parsed back) does not promise. The frame ahead of
// the window is decoded in full and its output dropped: the synthesis
// history comes from that frame alone.
bool StreamWindow::seekTowardStart() {
    if (!decodeFrame()) return false;
    if (position_ + 2 * kSamplesPerFrame > window_.start) return true;
    const bool measuring = measuring_;
    measuring_ = true;
    while (position_ + 2 * kSamplesPerFrame <= window_.start) {
        stopIfInterrupted();
        if (!decodeFrame()) break;
    }
    measuring_ = measuring;
    frame_ = {};
    frameLength_ = 0;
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
