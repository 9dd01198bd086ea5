// What a stream holds, as the JSON object `quavex info --json` gives for a
// file (without "file"), with the file's text tags as "tags".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "quavex/stream_info.h"

namespace quavex::web {

// samples: what a full decoding delivers (in recovery mode, as the tool counts).
std::string streamInfoJson(const StreamInfo& info, uint64_t samples, std::span<const uint8_t> file);

}  // namespace quavex::web
