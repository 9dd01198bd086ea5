// The warning for a stream whose output ends before the header's last frame,
// in the words the quavex tool uses.
#pragma once

#include <cstdint>
#include <string>

#include "quavex/end_reason.hpp"

namespace quavex::gst {

// Why the output ended, as a clause ("after 101 damaged frames in a row");
// null for an end that lost nothing (allFrames) or no end yet.
const char* earlyEndCause(EndReason reason);

// "The stream ends early at 0:03.250, frame 140 of 345: 205 frames not
// decoded (after 101 damaged frames in a row)." for an output that ended at
// sample `end` after `framesDelivered` frames; empty when nothing was lost.
std::string earlyEndText(EndReason reason, uint64_t end, uint32_t framesDelivered, uint32_t frameCount);

}  // namespace quavex::gst
