// Tags around a stream: ID3v2 (2.2, 2.3 or 2.4) in front, the 128-byte
// ID3v1 at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/encoder_options.h"

namespace quavex::encoder {

// An ID3v2 tag of the options' version with a text frame per given field in
// the options' encoding, then the options' padding of zero bytes. Throws
// EncoderError for an encoding the version does not know.
std::vector<uint8_t> id3v2Tag(const TagOptions& options);

// An ID3v1 tag; texts are converted to Latin-1 ('?' for what it lacks) and
// cut to their field widths; a track number up to 255 makes it ID3v1.1.
std::vector<uint8_t> id3v1Tag(const TagText& text);

}  // namespace quavex::encoder
