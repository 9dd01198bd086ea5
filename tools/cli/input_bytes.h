// Inputs that cannot be read by position: standard input ("-"), a pipe, a
// FIFO, process substitution (/dev/fd/N), a character device. The decoder
// needs the stream's length before its first frame (the end rules, the
// ID3v1 tag behind the stream), so such an input is read whole into memory
// once, and every decoder of it in this process decodes from that copy.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "quavex/stream_info.h"
#include "quavex/tags.hpp"

namespace quavex::cli {

// Whether the input is read whole first: "-" and anything that is not a
// regular file or a directory.
bool readWhole(const std::string& input);

// The input's bytes, read on the first call (from standard input for "-");
// throws CommandError "INPUT: cannot read: REASON". The bytes stay until the
// process ends.
std::span<const uint8_t> wholeInput(const std::string& input);

// The tags of an opened input: from its bytes in memory, or from the file's
// two tag ranges alone.
StreamTags inputTags(const std::string& input, const StreamInfo& info);

}  // namespace quavex::cli
