// The duration a host is told: a stream's length in milliseconds in the
// host's 32-bit field.
#pragma once

#include <cstdint>

#include "quavex/report.hpp"

namespace quavex {

// frameCount x 1152 x 1000 / 44100, truncated toward zero; lengths that do
// not fit in 32 bits (above 82208358 frames, about 24.9 days) saturate at
// 2147483647.
inline int32_t hostDurationMs(uint32_t frameCount) {
    const int64_t ms = streamDurationMs(frameCount);
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

}  // namespace quavex
