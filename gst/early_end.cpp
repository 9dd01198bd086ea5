/*
 * Turns the way a decoding ended into a one-sentence warning. earlyEndText asks earlyEndCause
 * first, and a null clause makes the whole text empty, whatever the counts say. Otherwise
 * clockTime renders the end sample, and the frame counts go in front of the clause. No state is
 * kept between calls.
 */
#include "early_end.h"

#include <cstdio>

#include "quavex/stream_info.h"

namespace quavex::gst {

const char* earlyEndCause(EndReason reason) {
    switch (reason) {
        case EndReason::notEnded:
        case EndReason::allFrames: return nullptr;
        case EndReason::damagedRun: return "after 101 damaged frames in a row";
        case EndReason::pastEndOfData: return "the frame lengths lead past the end of the data";
        case EndReason::readFailed: return "the file could not be read further";
        case EndReason::nothingIntactAfterDamage: return "no intact frames within 4 MiB after a damaged frame";
    }
    // Reached only by a value outside the cases above, which then counts as nothing lost.
    return nullptr;
}

namespace {

// H:MM:SS.mmm, or M:SS.mmm under an hour, truncated to the millisecond.
std::string clockTime(uint64_t sample) {
    // Multiplying before dividing keeps the milliseconds: at 44100 Hz, sample 143325 gives 3250
    // ms, shown as 0:03.250.
    const uint64_t ms = sample * 1000 / kSampleRate;
    const uint64_t hours = ms / 3600000, minutes = ms / 60000 % 60, seconds = ms / 1000 % 60, rest = ms % 1000;
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(hours),
                      static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds),
                      static_cast<unsigned long long>(rest));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", static_cast<unsigned long long>(minutes),
                      static_cast<unsigned long long>(seconds), static_cast<unsigned long long>(rest));
    }
    return text;
}

}  // namespace

std::string earlyEndText(EndReason reason, uint64_t end, uint32_t framesDelivered, uint32_t frameCount) {
    const char* why = earlyEndCause(reason);
    if (!why) return {};
    // Both counts are unsigned: without the comparison, more frames delivered than frameCount
    // would wrap to a huge number instead of giving 0.
    const uint32_t missing = frameCount > framesDelivered ? frameCount - framesDelivered : 0;
    return "The stream ends early at " + clockTime(end) + ", frame " + std::to_string(framesDelivered) + " of " +
           std::to_string(frameCount) + ": " + std::to_string(missing) + " frame" + (missing == 1 ? "" : "s") +
           " not decoded (" + why + ").";
}

}  // namespace quavex::gst
