// Tags around a stream: ID3v2.4 in front, the 128-byte ID3v1 at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/encoder_options.h"

namespace quavex::encoder {

// An ID3v2.4 tag with a UTF-8 text frame per given field, then `padding`
// zero bytes.
std::vector<uint8_t> id3v2Tag(const TagText& text, uint32_t padding);

// An ID3v1 tag; texts are converted to Latin-1 ('?' for what it lacks) and
// cut to their field widths.
std::vector<uint8_t> id3v1Tag(const TagText& text);

}  // namespace quavex::encoder
