// Times on the command line (--start, --duration) and in messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quavex::cli {

// A time as seconds ("90", "90.25") or minutes and seconds ("1:30",
// "1:30.25", "1:02:03.5" with hours), as a count of samples at 44100 Hz,
// rounded to the nearest sample. Nothing when the text is not such a time.
std::optional<uint64_t> parseTime(const std::string& text);

// A sample position as m:ss.sss (h:mm:ss.sss from an hour on), truncated to
// the millisecond.
std::string formatTime(uint64_t samples);

}  // namespace quavex::cli
