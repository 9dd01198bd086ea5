// Positions of the decoded output: samples (stereo pairs) counted from the
// start of a full decoding, and GStreamer times.
//
// Frame 0 delivers F samples (671, or 1152 when it is damaged and given as
// silence) and every later frame 1152, so frame n >= 1 starts at sample
// F + (n - 1) x 1152.
#pragma once

#include <gst/gst.h>

#include <cstdint>

#include "quavex/decoder.hpp"

namespace quavex::gst {

inline constexpr uint64_t kNoSample = UINT64_MAX;

// The time at which sample s starts (rounded down to the nanosecond), so
// that consecutive buffers' times and durations add up without gaps.
inline GstClockTime sampleTime(uint64_t s) { return gst_util_uint64_scale_int(s, GST_SECOND, kSampleRate); }

// The sample at a time, to the nearest (half up), as the command-line tool
// turns a start time into a sample; sampleAt(sampleTime(s)) is s.
inline uint64_t sampleAt(GstClockTime t) { return gst_util_uint64_scale_int_round(t, kSampleRate, GST_SECOND); }

// The first sample of frame n, given frame 0's length.
inline uint64_t frameStart(uint64_t firstFrameLength, uint64_t n) {
    return n == 0 ? 0 : firstFrameLength + (n - 1) * kSamplesPerFrame;
}

// The frame holding sample s, given frame 0's length.
inline uint64_t frameOf(uint64_t firstFrameLength, uint64_t s) {
    return s < firstFrameLength ? 0 : 1 + (s - firstFrameLength) / kSamplesPerFrame;
}

}  // namespace quavex::gst
